/*
 * Narrows the host's parameter changes to what the framework's wrapper should act on for one piece
 * of a block. ChangesView::show records the host's changes and the piece, and each
 * getParameterData call re-aims the one QueueView at the requested host queue. That view holds at
 * most one point: the last point in the piece whose value acceptedValue keeps. Switches are
 * recognised by hashing each table ID the way the framework does.
 */
#include "vst3/HostValues.h"

#include "host/HostRules.h"
#include "processor/ParameterTable.h"

#include <algorithm>

namespace quilven::vst3
{
using namespace Steinberg;

namespace
{
/** Host IDs of the two-state parameters: the framework's bypass and the plug-in's switches, whose
    IDs the framework derives from their parameter IDs as 31 * h + c over the characters, top
    bit cleared. */
constexpr Vst::ParamID frameworkBypassId = 0x62797073; // "byps"

constexpr Vst::ParamID hostIdFor (const char* parameterId)
{
    uint32 h = 0;

    // Example: "ab" gives 31 * 97 + 98 = 3105.
    for (; *parameterId != 0; ++parameterId)
        h = 31 * h + (uint32) (unsigned char) *parameterId;

    return h & 0x7fffffff;
}

bool isSwitch (Vst::ParamID id)
{
    if (id == frameworkBypassId)
        return true;

    for (const auto& row : quilven::parameterTable)
        if (row.isSwitch && hostIdFor (row.id) == id)
            return true;

    return false;
}

/** The index of the last point before `end`, or -1; a point the queue will not give counts as
    lying after every offset. */
int32 lastIndexBefore (Vst::IParamValueQueue& queue, int32 count, int32 end)
{
    int32 low = 0, high = count;

    // Indices below low hold readable points before end; those from high on count as at or after
    // end, including any the queue fails to give.
    while (low < high)
    {
        const int32 middle = low + (high - low) / 2;
        int32 offset = 0;
        Vst::ParamValue value = 0.0;

        if (queue.getPoint (middle, offset, value) == kResultTrue && offset < end)
            low = middle + 1;
        else
            high = middle;
    }

    return low - 1;
}
} // namespace

std::optional<Vst::ParamValue> acceptedValue (Vst::ParamID id, Vst::ParamValue value)
{
    return host::acceptedValue (isSwitch (id), value);
}

//==============================================================================
void QueueView::show (Vst::IParamValueQueue& queue, const Piece& piece)
{
    id = queue.getParameterId();
    shown = lastAcceptedPoint (queue, piece);
}

std::optional<QueueView::Point> QueueView::lastAcceptedPoint (Vst::IParamValueQueue& queue, const Piece& piece) const
{
    const int32 count = queue.getPointCount();

    if (count <= 0)
        return std::nullopt;

    // The last piece also owns points past the block, so the search starts from the queue's final
    // point.
    int32 index = piece.isLast ? count - 1 : lastIndexBefore (queue, count, piece.start + piece.length);

    // At most length + 1 points are read, e.g. 65 for a 64-sample piece, whatever count the host
    // reports.
    for (int32 looked = 0; index >= 0 && looked <= piece.length; --index, ++looked)
    {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;

        // A point before a later piece's start belongs to an earlier piece, so the search ends
        // there.
        if (queue.getPoint (index, offset, value) != kResultTrue || piece.startsAfter (offset))
            return std::nullopt;

        if (const auto accepted = acceptedValue (id, value))
            return Point { std::clamp (offset - piece.start, 0, std::max (0, piece.length - 1)), *accepted };
    }

    return std::nullopt;
}

tresult PLUGIN_API QueueView::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index != 0 || ! shown)
        return kResultFalse;

    sampleOffset = shown->offset;
    value = shown->value;
    return kResultTrue;
}

//==============================================================================
Vst::IParameterChanges* ChangesView::show (Vst::IParameterChanges* changes, const Piece& shownPiece)
{
    host = changes;
    piece = shownPiece;
    // Returning null when the host sent no changes lets the wrapper skip them.
    return changes != nullptr ? this : nullptr;
}

int32 PLUGIN_API ChangesView::getParameterCount()
{
    return std::max (host->getParameterCount(), 0);
}

Vst::IParamValueQueue* PLUGIN_API ChangesView::getParameterData (int32 index)
{
    auto* hostQueue = index >= 0 ? host->getParameterData (index) : nullptr;

    if (hostQueue == nullptr)
        return nullptr;

    queue.show (*hostQueue, piece);
    return &queue;
}
} // namespace quilven::vst3
