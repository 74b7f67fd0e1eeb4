#pragma once

// Counting of every heap allocation and mutex lock of this process on one thread, for the
// real-time tests of the built plug-ins. The hooks (CountingHooks.cpp) replace the C library's
// allocator and mutex entry points (glibc's) for the whole process, modules it loads included;
// the sanitizers intercept those themselves, so the hooks are for the plain Linux build only.

#include <array>
#include <cstddef>

namespace quilven::test
{
/** What the hooks saw on the thread that is currently counting. */
struct Counts
{
    long allocations = 0;
    long locks = 0;
    std::array<const void*, 16> mutexes {};
    int distinctMutexes = 0;

    void lockTaken (const void* mutex)
    {
        ++locks;

        for (int i = 0; i < distinctMutexes; ++i)
            if (mutexes[(std::size_t) i] == mutex)
                return;

        if (distinctMutexes < (int) mutexes.size())
            mutexes[(std::size_t) distinctMutexes++] = mutex;
    }
};

/** Counts on this thread while it lives. */
struct Counting
{
    explicit Counting (Counts& c);
    ~Counting();
};
} // namespace quilven::test
