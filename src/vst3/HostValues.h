#pragma once

// Parameter values as the host sends them: the one rule by which the plug-in takes a normalised
// value, and the host's parameter changes as the framework's wrapper sees them for one piece of
// a block.

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <optional>

namespace quilven::vst3
{
/** A normalised value as the plug-in takes it: within 0..1; NaN is the range's start for a knob,
    as a NaN knob value already is inside the processor, and no change at all for a switch (the
    power switch and the framework's bypass). */
std::optional<Steinberg::Vst::ParamValue> acceptedValue (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);

/** The samples of the host's block that one call to the framework covers. Points of a parameter
    queue belong to the piece their offset falls in; the first piece also takes points before
    the block, the last those after it. */
struct Piece
{
    Steinberg::int32 start = 0, length = 0;
    bool isFirst = true, isLast = true;

    bool startsAfter (Steinberg::int32 offset) const { return ! isFirst && offset < start; }
};

/** A COM object owned by the guard, which outlives every use the framework makes of it. */
template <typename Interface>
class Owned : public Interface
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
    {
        using namespace Steinberg;

        if (FUnknownPrivate::iidEqual (queried, FUnknown::iid) || FUnknownPrivate::iidEqual (queried, Interface::iid))
        {
            *obj = static_cast<Interface*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

/** One host queue reduced to what the framework acts on. The wrapper reads only the last point
    of each queue (processParameterChanges), so the view shows one point: the last point of the
    piece whose value the plug-in accepts. Points are ordered by offset, so the piece's last
    point is found by bisection; a refused value (NaN for a switch) gives way to the point before
    it, looking back no further than the piece has samples. The work is bounded by the block,
    never by the number of points a host claims to hold. */
class QueueView final : public Owned<Steinberg::Vst::IParamValueQueue>
{
public:
    void show (Steinberg::Vst::IParamValueQueue& queue, const Piece& piece);

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return shown ? 1 : 0; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

private:
    struct Point
    {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };

    std::optional<Point> lastAcceptedPoint (Steinberg::Vst::IParamValueQueue& queue, const Piece& piece) const;

    Steinberg::Vst::ParamID id = 0;
    std::optional<Point> shown;
};

/** The host's parameter changes as the framework sees them for one piece of a block: every queue
    the host sends, each through the one view, since the wrapper is done with a queue before it
    asks for the next. */
class ChangesView final : public Owned<Steinberg::Vst::IParameterChanges>
{
public:
    /** This view of `changes` for `piece`, or nothing when the host sent none. */
    Steinberg::Vst::IParameterChanges* show (Steinberg::Vst::IParameterChanges* changes, const Piece& piece);

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

private:
    Steinberg::Vst::IParameterChanges* host = nullptr;
    Piece piece;
    QueueView queue;
};
} // namespace quilven::vst3
