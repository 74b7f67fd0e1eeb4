#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>

namespace quilven::vst3
{
/** Reference counting for the module's own COM objects: born with one reference, deleted when
    the last one goes. */
template <typename Derived>
class RefCounted
{
public:
    Steinberg::uint32 addRefImpl() { return ++refCount; }

    Steinberg::uint32 releaseImpl()
    {
        const auto remaining = --refCount;

        if (remaining == 0)
            delete static_cast<Derived*> (this);

        return remaining;
    }

private:
    std::atomic<Steinberg::uint32> refCount { 1 };
};
} // namespace quilven::vst3
