// The guard in front of the framework's VST3 component and edit controller.
//
// The framework's wrapper trusts what hosts hand it. A saved state is unwrapped from its
// VST2-compatible envelope and the wrapper's private trailer by reading the sizes and offsets
// stored in it, unchecked; a block longer than the prepared maximum overruns the wrapper's
// scratch buffers; a negative sample count becomes a huge copy length; a NaN normalised value
// is stored and reported back. The guard forwards every call and intercepts only those whose
// arguments it has to check, so that the framework never sees what it cannot handle. A state
// the framework could not read safely is refused as damaged data: nothing changes.

#include "vst3/HostBoundaryGuard.h"

#include "vst3/RefCounted.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/iupdatehandler.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using namespace Steinberg;
using quilven::vst3::RefCounted;

//==============================================================================
// Saved state: what the framework's wrapper can read without leaving its buffer or looping.
//
// The wrapper's reading, modelled step by step (juce_VST3_Wrapper.cpp, loadStateData and the
// functions it calls): a "VstW" block, a "CcnK" bank or a "VST3" preset file is unwrapped to the
// chunk inside it; anything else is a chunk itself. A chunk may end in the private trailer
// (a 64-bit zero, a value tree, the tree's 64-bit size and "JUCEPrivateData"); what precedes the
// trailer is the processor's own bytes, which the processor checks itself.

constexpr size_t largestState = 16u << 20;
constexpr size_t bankHeaderSize = 160; // an fxBank up to its chunk
constexpr size_t presetHeaderSize = 48;
constexpr size_t presetEntrySize = 20;
constexpr char trailerId[] = "JUCEPrivateData";
constexpr size_t trailerIdSize = sizeof (trailerId) - 1;

// The framework writes a private tree of one property; these bounds leave room for far more
// while keeping the framework's quadratic property lookup and its recursion small.
constexpr int largestTreeEntryCount = 256;
constexpr int deepestTreeNesting = 16;

struct Bytes
{
    const unsigned char* data;
    size_t size;

    Bytes from (size_t offset) const { return { data + offset, size - offset }; }
    Bytes first (size_t count) const { return { data, count }; }
};

uint32 bigEndian32 (const unsigned char* p)
{
    return (uint32) p[0] << 24 | (uint32) p[1] << 16 | (uint32) p[2] << 8 | (uint32) p[3];
}

uint32 littleEndian32 (const unsigned char* p)
{
    return (uint32) p[3] << 24 | (uint32) p[2] << 16 | (uint32) p[1] << 8 | (uint32) p[0];
}

uint64 littleEndian64 (const unsigned char* p)
{
    return (uint64) littleEndian32 (p + 4) << 32 | littleEndian32 (p);
}

constexpr uint32 fourCC (const char (&text)[5])
{
    return (uint32) (unsigned char) text[0] << 24 | (uint32) (unsigned char) text[1] << 16
         | (uint32) (unsigned char) text[2] << 8 | (uint32) (unsigned char) text[3];
}

/** Walks a value tree in the framework's binary form as ValueTree::readFromStream reads it, and
    accepts it only when every count, size and string lies within the bytes. Past the end the
    framework reads zeros, so an oversized count loops on nothing for minutes; a child count
    reserves storage unchecked; nesting recurses without limit. */
class PrivateTreeCheck
{
public:
    explicit PrivateTreeCheck (Bytes bytesToCheck) : bytes (bytesToCheck) {}

    bool treeIsReadable() { return tree (0); }

private:
    bool tree (int depth)
    {
        bool typeIsEmpty = true;

        if (! string (typeIsEmpty))
            return false;

        if (typeIsEmpty)
            return depth == 0; // the framework stops at once; an empty child is damage

        int propertyCount = 0;

        if (! count (propertyCount))
            return false;

        for (int i = 0; i < propertyCount; ++i)
        {
            bool nameIsEmpty = true;

            if (! string (nameIsEmpty) || nameIsEmpty || ! value (depth))
                return false;
        }

        int childCount = 0;

        if (! count (childCount))
            return false;

        for (int i = 0; i < childCount; ++i)
            if (depth + 1 > deepestTreeNesting || ! tree (depth + 1))
                return false;

        return true;
    }

    /** A var as var::readFromStream reads it: its size, a type marker and what that type reads. */
    bool value (int depth)
    {
        int size = 0;

        if (! compressedInt (size))
            return false;

        if (size <= 0)
            return true; // the framework reads a void var and nothing more

        unsigned char marker = 0;

        if (! byte (marker))
            return false;

        enum Marker { intMarker = 1, boolTrue, boolFalse, doubleMarker, stringMarker, int64Marker, arrayMarker };

        switch (marker)
        {
            case intMarker:    return skip (4);
            case boolTrue:
            case boolFalse:    return true;
            case doubleMarker:
            case int64Marker:  return skip (8);
            case arrayMarker:
            {
                int elementCount = 0;

                if (! count (elementCount) || depth + 1 > deepestTreeNesting)
                    return false;

                for (int i = 0; i < elementCount; ++i)
                    if (! value (depth + 1))
                        return false;

                return true;
            }
            default:           return skip ((size_t) size - 1); // strings, binary data, unknown types
        }
    }

    /** A count of entries that follow; every entry takes at least one byte. */
    bool count (int& result)
    {
        if (! compressedInt (result) || result < 0 || (size_t) result > bytes.size - position)
            return false;

        entries += result;
        return entries <= largestTreeEntryCount;
    }

    /** The framework's compressed int: a length byte (sign in the top bit) and up to four
        little-endian bytes. A magnitude beyond int's range overflows the framework's negation. */
    bool compressedInt (int& result)
    {
        unsigned char head = 0;

        if (! byte (head))
            return false;

        const size_t length = head & 0x7f;

        if (length > 4 || length > bytes.size - position)
            return false;

        uint32 magnitude = 0;

        for (size_t i = 0; i < length; ++i)
            magnitude |= (uint32) bytes.data[position + i] << (8 * i);

        position += length;

        if (magnitude > (uint32) std::numeric_limits<int>::max())
            return false;

        result = (head & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
        return true;
    }

    bool string (bool& isEmpty)
    {
        const auto* start = bytes.data + position;
        const auto* end = static_cast<const unsigned char*> (std::memchr (start, 0, bytes.size - position));

        if (end == nullptr)
            return false;

        isEmpty = end == start;
        position += (size_t) (end - start) + 1;
        return true;
    }

    bool byte (unsigned char& result)
    {
        if (position >= bytes.size)
            return false;

        result = bytes.data[position++];
        return true;
    }

    bool skip (size_t count)
    {
        if (count > bytes.size - position)
            return false;

        position += count;
        return true;
    }

    Bytes bytes;
    size_t position = 0;
    int entries = 0;
};

/** A chunk as the wrapper's setStateInformation reads it: it looks for the private trailer at
    the end, takes the tree's size from in front of the identifier, reads the tree and hands the
    rest to the processor. A size that leaves no room for the tree and the leading zero makes the
    wrapper read before the chunk and hand the processor a length beyond it. */
bool chunkIsReadable (Bytes chunk)
{
    constexpr size_t sizeField = 8, leadingZero = 8;

    if (chunk.size < trailerIdSize + sizeField
        || std::memcmp (chunk.data + chunk.size - trailerIdSize, trailerId, trailerIdSize) != 0)
        return true;

    const size_t fixedPart = trailerIdSize + sizeField + leadingZero;
    const uint64 treeSize = littleEndian64 (chunk.data + chunk.size - trailerIdSize - sizeField);

    if (chunk.size < fixedPart || treeSize > chunk.size - fixedPart)
        return false;

    const size_t treeStart = chunk.size - trailerIdSize - sizeField - (size_t) treeSize;
    return treeSize == 0 || PrivateTreeCheck (chunk.from (treeStart).first ((size_t) treeSize)).treeIsReadable();
}

/** A "CcnK" / "FBCh" bank: the wrapper reads the 160-byte header and takes the chunk size from
    it, cut to the bytes there are; a negative size passes the cut and becomes a huge length. */
bool bankIsReadable (Bytes bank)
{
    if (bank.size < bankHeaderSize
        || bigEndian32 (bank.data) != fourCC ("CcnK")
        || bigEndian32 (bank.data + 8) != fourCC ("FBCh"))
        return false;

    const auto chunkSize = (int32) bigEndian32 (bank.data + bankHeaderSize - 4);

    if (chunkSize < 0)
        return false;

    return chunkIsReadable (bank.from (bankHeaderSize).first (std::min (bank.size - bankHeaderSize, (size_t) chunkSize)));
}

/** A "VstW" block: magic, header length, version and bypass flag, then the bank at the offset
    the header length gives, which the wrapper does not check against the data. */
bool vstWBlockIsReadable (Bytes block)
{
    constexpr size_t magicAndLength = 8;

    if (block.size < magicAndLength + 4 || bigEndian32 (block.data) != fourCC ("VstW"))
        return false;

    const uint32 headerLength = bigEndian32 (block.data + 4);

    if (headerLength > block.size - magicAndLength)
        return false;

    return bankIsReadable (block.from (magicAndLength + headerLength));
}

/** A whole .vstpreset file (some hosts hand one over): the wrapper follows the chunk list's
    offset and every "Comp" entry's offset and size, and loads each "Comp" chunk as a "VstW"
    block. Offsets outside the file, a list running past it and repeated "Comp" entries (each one
    a full restore: thousands fit in a few megabytes) are refused. */
bool presetFileIsReadable (Bytes file)
{
    if (file.size < presetHeaderSize)
        return chunkIsReadable (file);

    const uint32 listOffset = littleEndian32 (file.data + 40);

    if (listOffset > file.size - 8 || std::memcmp (file.data + listOffset, "List", 4) != 0)
        return false;

    const auto entryCount = (int32) littleEndian32 (file.data + listOffset + 4);
    int componentChunks = 0;

    for (int32 i = 0; i < entryCount; ++i)
    {
        const size_t entry = listOffset + 8 + presetEntrySize * (size_t) i;

        if (entry + presetEntrySize > file.size)
            return false;

        if (std::memcmp (file.data + entry, "Comp", 4) != 0)
            continue;

        const uint64 offset = littleEndian64 (file.data + entry + 4);
        const uint64 size = littleEndian64 (file.data + entry + 12);

        if (offset > file.size || size > file.size - offset || ++componentChunks > 1
            || ! vstWBlockIsReadable (file.from ((size_t) offset).first ((size_t) size)))
            return false;
    }

    return true;
}

bool frameworkCanRead (Bytes state)
{
    if (state.size > largestState)
        return false;

    if (state.size < 4)
        return chunkIsReadable (state);

    if (std::memcmp (state.data, "VST3", 4) == 0)
        return presetFileIsReadable (state);

    switch (bigEndian32 (state.data))
    {
        case fourCC ("VstW"): return vstWBlockIsReadable (state);
        case fourCC ("CcnK"): return bankIsReadable (state);
        default:              return chunkIsReadable (state);
    }
}

/** Everything in the host's stream from its start, or nothing when it cannot be rewound (the
    framework refuses such a stream too) or holds more than any state can. */
std::optional<std::vector<unsigned char>> readWholeStream (IBStream& stream)
{
    if (stream.seek (0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
        return std::nullopt;

    std::vector<unsigned char> bytes;
    constexpr int32 step = 1 << 16;

    for (;;)
    {
        const size_t used = bytes.size();
        bytes.resize (used + step);
        int32 read = 0;
        const auto result = stream.read (bytes.data() + used, step, &read);
        read = std::clamp (read, 0, step);
        bytes.resize (used + (size_t) read);

        if (bytes.size() > largestState)
            return std::nullopt;

        if (read == 0 || result != kResultTrue)
            return bytes;
    }
}

/** Hands `apply` a copy of the host's state when the framework can read it; refuses it otherwise. */
template <typename Apply>
tresult withReadableState (IBStream* state, Apply&& apply)
{
    if (state == nullptr)
        return kInvalidArgument;

    auto bytes = readWholeStream (*state);

    if (! bytes || ! frameworkCanRead ({ bytes->data(), bytes->size() }))
        return kResultFalse;

    MemoryStream copy (bytes->data(), (TSize) bytes->size());
    return apply (&copy);
}

//==============================================================================
// Normalised values from the host.

/** Host IDs of the two-state parameters: the framework's bypass and the power switch, whose ID
    the framework derives from its parameter ID as 31 * h + c over the characters, top bit
    cleared. */
constexpr Vst::ParamID frameworkBypassId = 0x62797073; // "byps"

constexpr Vst::ParamID hostIdFor (const char* parameterId)
{
    uint32 h = 0;

    for (; *parameterId != 0; ++parameterId)
        h = 31 * h + (uint32) (unsigned char) *parameterId;

    return h & 0x7fffffff;
}

constexpr Vst::ParamID powerSwitchId = hostIdFor ("dbEnable");

bool isSwitch (Vst::ParamID id)
{
    return id == frameworkBypassId || id == powerSwitchId;
}

/** A normalised value as the plug-in takes it: within 0..1; NaN is the range's start for a knob,
    as a NaN knob value already is inside the processor, and no change at all for a switch. */
std::optional<Vst::ParamValue> acceptedValue (Vst::ParamID id, Vst::ParamValue value)
{
    if (std::isnan (value))
        return isSwitch (id) ? std::nullopt : std::optional<Vst::ParamValue> (0.0);

    return std::clamp (value, 0.0, 1.0);
}

/** A COM object owned by its guard, which outlives every use the framework makes of it. */
template <typename Interface>
class Owned : public Interface
{
public:
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (queried, FUnknown::iid) || FUnknownPrivate::iidEqual (queried, Interface::iid))
        {
            *obj = static_cast<Interface*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

/** The samples of the host's block that one call to the framework covers. Points of a parameter
    queue belong to the piece their offset falls in; the first piece also takes points before
    the block, the last those after it. */
struct Piece
{
    int32 start = 0, length = 0;
    bool isFirst = true, isLast = true;

    bool holds (int32 offset) const
    {
        return (isFirst || offset >= start) && (isLast || offset < start + length);
    }

    int32 toPiece (int32 offset) const { return std::clamp (offset - start, 0, std::max (0, length - 1)); }
};

/** One host queue as the framework sees it: the points in the piece, values accepted as above. */
class QueueView final : public Owned<Vst::IParamValueQueue>
{
public:
    void show (Vst::IParamValueQueue* queue, const Piece& shownPiece)
    {
        host = queue;
        id = queue->getParameterId();
        piece = shownPiece;
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }

    int32 PLUGIN_API getPointCount() override
    {
        int32 shown = 0;
        forEachShownPoint ([&] (int32, Vst::ParamValue) { ++shown; return false; });
        return shown;
    }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        int32 shown = 0;

        const bool found = forEachShownPoint ([&] (int32 offset, Vst::ParamValue accepted)
        {
            if (shown++ != index)
                return false;

            sampleOffset = piece.toPiece (offset);
            value = accepted;
            return true;
        });

        return found ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    /** Calls `visit` (offset, accepted value) for each shown point until it returns true. */
    template <typename Visit>
    bool forEachShownPoint (Visit&& visit)
    {
        const int32 count = host->getPointCount();

        for (int32 i = 0; i < count; ++i)
        {
            int32 offset = 0;
            Vst::ParamValue value = 0.0;

            if (host->getPoint (i, offset, value) != kResultTrue || ! piece.holds (offset))
                continue;

            if (const auto accepted = acceptedValue (id, value))
                if (visit (offset, *accepted))
                    return true;
        }

        return false;
    }

    Vst::IParamValueQueue* host = nullptr;
    Vst::ParamID id = 0;
    Piece piece;
};

/** The host's parameter changes as the framework sees them for one piece of a block. Views are
    kept for as many queues as a host could sensibly send for this plug-in's seven parameters;
    queues beyond them are not shown. */
class ChangesView final : public Owned<Vst::IParameterChanges>
{
public:
    Vst::IParameterChanges* show (Vst::IParameterChanges* changes, const Piece& shownPiece)
    {
        host = changes;
        piece = shownPiece;
        return changes != nullptr ? this : nullptr;
    }

    int32 PLUGIN_API getParameterCount() override
    {
        return std::clamp (host->getParameterCount(), 0, (int32) queues.size());
    }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        if (index < 0 || index >= getParameterCount())
            return nullptr;

        auto* queue = host->getParameterData (index);

        if (queue == nullptr)
            return nullptr;

        queues[(size_t) index].show (queue, piece);
        return &queues[(size_t) index];
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

private:
    Vst::IParameterChanges* host = nullptr;
    Piece piece;
    std::array<QueueView, 64> queues;
};

//==============================================================================
// Forwarding shared by the two guards.

/** Answers `queried` with `answer` when it names Interface and the framework's object has the
    interface the answer forwards to. */
template <typename Interface, typename FrameworkInterface>
bool offer (const TUID queried, const FUnknownPtr<FrameworkInterface>& framework, Interface* answer, void** obj)
{
    if (! FUnknownPrivate::iidEqual (queried, Interface::iid) || framework == nullptr)
        return false;

    answer->addRef();
    *obj = answer;
    return true;
}

/** What a guard tells the other guard when the host connects the two directly: the framework's
    object behind it, so that the framework's component and controller find each other. */
class IGuardedConnection : public FUnknown
{
public:
    virtual Vst::IConnectionPoint* PLUGIN_API frameworkConnection() = 0;
    static const FUID iid;
};

DECLARE_CLASS_IID (IGuardedConnection, 0x5B1E2C7A, 0x0F6D4E93, 0x9A41C8D2, 0x7E35B06F)
DEF_CLASS_IID (IGuardedConnection)

/** The framework's own private interface, through which hosts built on the same framework reach
    its processor object: answered by the framework, as without the guard. */
const TUID frameworkProcessorIid = INLINE_UID (0x0101ABAB, 0xABCDEF01, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

class ConnectionForwarding : public Vst::IConnectionPoint, public IGuardedConnection
{
public:
    explicit ConnectionForwarding (FUnknown* framework) : connection (framework) {}

    tresult PLUGIN_API connect (IConnectionPoint* other) override { return connection->connect (frameworkSide (other)); }
    tresult PLUGIN_API disconnect (IConnectionPoint* other) override { return connection->disconnect (frameworkSide (other)); }
    tresult PLUGIN_API notify (Vst::IMessage* message) override { return connection->notify (message); }

    Vst::IConnectionPoint* PLUGIN_API frameworkConnection() override { return connection; }

protected:
    FUnknownPtr<Vst::IConnectionPoint> connection;

private:
    static IConnectionPoint* frameworkSide (IConnectionPoint* other)
    {
        if (other == nullptr)
            return nullptr;

        FUnknownPtr<IGuardedConnection> guard (other);
        return guard != nullptr ? guard->frameworkConnection() : other;
    }
};

class UnitInfoForwarding : public Vst::IUnitInfo
{
public:
    explicit UnitInfoForwarding (FUnknown* framework) : units (framework) {}

    int32 PLUGIN_API getUnitCount() override { return units->getUnitCount(); }
    tresult PLUGIN_API getUnitInfo (int32 index, Vst::UnitInfo& info) override { return units->getUnitInfo (index, info); }
    int32 PLUGIN_API getProgramListCount() override { return units->getProgramListCount(); }
    tresult PLUGIN_API getProgramListInfo (int32 index, Vst::ProgramListInfo& info) override { return units->getProgramListInfo (index, info); }
    tresult PLUGIN_API getProgramName (Vst::ProgramListID list, int32 index, Vst::String128 name) override { return units->getProgramName (list, index, name); }

    tresult PLUGIN_API getProgramInfo (Vst::ProgramListID list, int32 index, Vst::CString attribute, Vst::String128 value) override
    {
        return units->getProgramInfo (list, index, attribute, value);
    }

    tresult PLUGIN_API hasProgramPitchNames (Vst::ProgramListID list, int32 index) override { return units->hasProgramPitchNames (list, index); }

    tresult PLUGIN_API getProgramPitchName (Vst::ProgramListID list, int32 index, int16 pitch, Vst::String128 name) override
    {
        return units->getProgramPitchName (list, index, pitch, name);
    }

    Vst::UnitID PLUGIN_API getSelectedUnit() override { return units->getSelectedUnit(); }
    tresult PLUGIN_API selectUnit (Vst::UnitID unit) override { return units->selectUnit (unit); }

    tresult PLUGIN_API getUnitByBus (Vst::MediaType type, Vst::BusDirection direction, int32 bus, int32 channel, Vst::UnitID& unit) override
    {
        return units->getUnitByBus (type, direction, bus, channel, unit);
    }

    tresult PLUGIN_API setUnitProgramData (int32 listOrUnit, int32 index, IBStream* data) override
    {
        return units->setUnitProgramData (listOrUnit, index, data);
    }

protected:
    FUnknownPtr<Vst::IUnitInfo> units;
};

/** What both guards hold and answer alike: the framework's object, its unit information and
    connection point, and the framework's private processor interface, which the framework
    answers itself. */
class SharedForwarding : public UnitInfoForwarding, public ConnectionForwarding
{
protected:
    explicit SharedForwarding (FUnknown* created)
        : UnitInfoForwarding (created), ConnectionForwarding (created), framework (created)
    {
    }

    // The interface pointers above hold references of their own.
    ~SharedForwarding() { framework->release(); }

    tresult querySharedInterface (FUnknown* main, const TUID queried, void** obj)
    {
        if (FUnknownPrivate::iidEqual (queried, FUnknown::iid) || FUnknownPrivate::iidEqual (queried, IPluginBase::iid))
        {
            main->addRef();
            *obj = main;
            return kResultOk;
        }

        if (offer<Vst::IUnitInfo> (queried, units, this, obj)
            || offer<Vst::IConnectionPoint> (queried, connection, this, obj)
            || offer<IGuardedConnection> (queried, connection, this, obj))
            return kResultOk;

        if (FUnknownPrivate::iidEqual (queried, frameworkProcessorIid))
            return framework->queryInterface (queried, obj);

        *obj = nullptr;
        return kNoInterface;
    }

    FUnknown* framework;
};

//==============================================================================
/** The framework's audio component behind the guard. */
class GuardedComponent final : public Vst::IComponent,
                               public Vst::IAudioProcessor,
                               public Vst::IProcessContextRequirements,
                               public SharedForwarding,
                               public RefCounted<GuardedComponent>
{
public:
    explicit GuardedComponent (FUnknown* created)
        : SharedForwarding (created), component (created), processor (created), contextRequirements (created)
    {
    }

    uint32 PLUGIN_API addRef() override { return addRefImpl(); }
    uint32 PLUGIN_API release() override { return releaseImpl(); }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (offer<Vst::IComponent> (queried, component, this, obj)
            || offer<Vst::IAudioProcessor> (queried, processor, this, obj)
            || offer<Vst::IProcessContextRequirements> (queried, contextRequirements, this, obj))
            return kResultOk;

        return querySharedInterface (static_cast<Vst::IComponent*> (this), queried, obj);
    }

    // IComponent
    tresult PLUGIN_API initialize (FUnknown* context) override { return component->initialize (context); }
    tresult PLUGIN_API terminate() override { return component->terminate(); }
    tresult PLUGIN_API getControllerClassId (TUID classId) override { return component->getControllerClassId (classId); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return component->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection direction) override { return component->getBusCount (type, direction); }

    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection direction, int32 index, Vst::BusInfo& bus) override
    {
        return component->getBusInfo (type, direction, index, bus);
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override { return component->getRoutingInfo (in, out); }

    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection direction, int32 index, TBool state) override
    {
        return component->activateBus (type, direction, index, state);
    }

    tresult PLUGIN_API setActive (TBool state) override { return component->setActive (state); }

    tresult PLUGIN_API setState (IBStream* state) override
    {
        return withReadableState (state, [this] (IBStream* checked) { return component->setState (checked); });
    }

    tresult PLUGIN_API getState (IBStream* state) override { return component->getState (state); }

    // IAudioProcessor
    /** The framework reads as many arrangements as the host counts, from wherever it points. */
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                           Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
            return kInvalidArgument;

        return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection direction, int32 index, Vst::SpeakerArrangement& arrangement) override
    {
        return processor->getBusArrangement (direction, index, arrangement);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return processor->canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }

    /** Refuses rates no audio runs at (below 1 kHz the engine's 90 Hz band split is near or past
        Nyquist, where its low-pass turns unstable) and empty blocks. Longer blocks than the
        framework needs to prepare for are cut into pieces in process. */
    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        if (! (std::isfinite (setup.sampleRate) && setup.sampleRate >= lowestSampleRate) || setup.maxSamplesPerBlock <= 0)
            return kResultFalse;

        auto prepared = setup;
        prepared.maxSamplesPerBlock = std::min (setup.maxSamplesPerBlock, largestPreparedBlock);
        const auto result = processor->setupProcessing (prepared);

        if (result == kResultTrue)
        {
            preparedBlock = prepared.maxSamplesPerBlock;
            bytesPerSample = setup.symbolicSampleSize == Vst::kSample64 ? sizeof (Vst::Sample64) : sizeof (Vst::Sample32);
        }

        return result;
    }

    tresult PLUGIN_API setProcessing (TBool state) override { return processor->setProcessing (state); }

    /** Hands the framework blocks it was prepared for, never counts or layouts it would read
        past the host's buffers with, and the host's parameter changes with their values
        accepted as the controller accepts them. */
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (data.numSamples < 0 || ! busesAreWellFormed (data.inputs, data.numInputs)
            || ! busesAreWellFormed (data.outputs, data.numOutputs))
            return kInvalidArgument;

        const int32 prepared = preparedBlock;

        if (data.numSamples <= prepared)
            return processPiece (data, Piece { 0, data.numSamples });

        if (! fitsPieceStorage (data.inputs, data.numInputs) || ! fitsPieceStorage (data.outputs, data.numOutputs))
            return kResultFalse;

        auto result = kResultTrue;

        for (int32 start = 0; start < data.numSamples; start += prepared)
        {
            const Piece piece { start, std::min (prepared, data.numSamples - start), start == 0, data.numSamples - start <= prepared };

            if (processPiece (data, piece) != kResultTrue)
                result = kResultFalse;
        }

        return result;
    }

    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override { return contextRequirements->getProcessContextRequirements(); }

private:
    static constexpr double lowestSampleRate = 1000.0;
    static constexpr int32 largestPreparedBlock = 1 << 16;
    static constexpr size_t pieceBusCount = 8, pieceChannelCount = 64;

    using ChannelPointers = std::array<void*, pieceChannelCount>;
    using PieceBuses = std::array<Vst::AudioBusBuffers, pieceBusCount>;

    static bool busesAreWellFormed (const Vst::AudioBusBuffers* buses, int32 count)
    {
        if (count < 0 || (count > 0 && buses == nullptr))
            return false;

        return std::all_of (buses, buses + count, [] (const auto& bus) { return bus.numChannels >= 0; });
    }

    static bool fitsPieceStorage (const Vst::AudioBusBuffers* buses, int32 count)
    {
        if ((size_t) count > pieceBusCount)
            return false;

        size_t channels = 0;

        for (int32 i = 0; i < count; ++i)
            channels += (size_t) buses[i].numChannels;

        return channels <= pieceChannelCount;
    }

    tresult processPiece (Vst::ProcessData& data, const Piece& piece)
    {
        auto call = data;
        call.inputParameterChanges = changes.show (data.inputParameterChanges, piece);

        if (piece.isFirst && piece.isLast)
            return processor->process (call);

        call.numSamples = piece.length;
        call.inputs = offsetBuses (data.inputs, data.numInputs, piece, inputBuses, inputChannels);
        call.outputs = offsetBuses (data.outputs, data.numOutputs, piece, outputBuses, outputChannels);
        call.inputEvents = piece.isFirst ? data.inputEvents : nullptr;
        call.outputEvents = piece.isLast ? data.outputEvents : nullptr;
        // What the framework reports back it collects until the last piece.
        call.outputParameterChanges = piece.isLast ? data.outputParameterChanges : nullptr;

        if (data.processContext != nullptr)
        {
            pieceContext = *data.processContext;
            advance (pieceContext, piece.start);
            call.processContext = &pieceContext;
        }

        return processor->process (call);
    }

    Vst::AudioBusBuffers* offsetBuses (Vst::AudioBusBuffers* host, int32 count, const Piece& piece,
                                       PieceBuses& buses, ChannelPointers& channels) const
    {
        size_t used = 0;

        for (int32 i = 0; i < count; ++i)
        {
            auto& bus = buses[(size_t) i];
            bus = host[i];

            if (host[i].channelBuffers32 == nullptr)
                continue;

            auto** hostChannels = reinterpret_cast<void**> (host[i].channelBuffers32);
            auto** pieceChannels = channels.data() + used;

            for (int32 c = 0; c < host[i].numChannels; ++c)
                pieceChannels[c] = hostChannels[c] == nullptr ? nullptr
                                                              : static_cast<char*> (hostChannels[c]) + (size_t) piece.start * bytesPerSample;

            bus.channelBuffers32 = reinterpret_cast<Vst::Sample32**> (pieceChannels);
            used += (size_t) host[i].numChannels;
        }

        return count > 0 ? buses.data() : host;
    }

    /** The transport as it stands at the start of a piece. */
    static void advance (Vst::ProcessContext& context, int32 samples)
    {
        context.projectTimeSamples += samples;
        context.continousTimeSamples += samples;

        if ((context.state & Vst::ProcessContext::kProjectTimeMusicValid) != 0
            && (context.state & Vst::ProcessContext::kTempoValid) != 0 && context.sampleRate > 0.0)
            context.projectTimeMusic += samples / context.sampleRate * context.tempo / 60.0;
    }

    FUnknownPtr<Vst::IComponent> component;
    FUnknownPtr<Vst::IAudioProcessor> processor;
    FUnknownPtr<Vst::IProcessContextRequirements> contextRequirements;

    // The framework prepares for 1024 samples until the host's first set-up.
    std::atomic<int32> preparedBlock { 1024 };
    std::atomic<size_t> bytesPerSample { sizeof (Vst::Sample32) };

    ChangesView changes;
    PieceBuses inputBuses {}, outputBuses {};
    ChannelPointers inputChannels {}, outputChannels {};
    Vst::ProcessContext pieceContext {};
};

//==============================================================================
/** The framework's edit controller behind the guard. */
class GuardedController final : public Vst::IEditController,
                                public Vst::IEditController2,
                                public Vst::IMidiMapping,
                                public Vst::ChannelContext::IInfoListener,
                                public IDependent,
                                public SharedForwarding,
                                public RefCounted<GuardedController>
{
public:
    explicit GuardedController (FUnknown* created)
        : SharedForwarding (created), controller (created), controller2 (created), midiMapping (created),
          channelContext (created), dependent (created)
    {
    }

    uint32 PLUGIN_API addRef() override { return addRefImpl(); }
    uint32 PLUGIN_API release() override { return releaseImpl(); }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (offer<Vst::IEditController> (queried, controller, this, obj)
            || offer<Vst::IEditController2> (queried, controller2, this, obj)
            || offer<Vst::IMidiMapping> (queried, midiMapping, this, obj)
            || offer<Vst::ChannelContext::IInfoListener> (queried, channelContext, this, obj)
            || offer<IDependent> (queried, dependent, this, obj))
            return kResultOk;

        return querySharedInterface (static_cast<Vst::IEditController*> (this), queried, obj);
    }

    // IEditController
    tresult PLUGIN_API initialize (FUnknown* context) override { return controller->initialize (context); }
    tresult PLUGIN_API terminate() override { return controller->terminate(); }

    /** The same bytes the component was handed: refused as they were refused there, so the
        controller keeps reporting what the processor holds. */
    tresult PLUGIN_API setComponentState (IBStream* state) override
    {
        return withReadableState (state, [this] (IBStream* checked) { return controller->setComponentState (checked); });
    }

    // The framework's controller keeps no state of its own and reads nothing from these.
    tresult PLUGIN_API setState (IBStream* state) override { return controller->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return controller->getState (state); }

    int32 PLUGIN_API getParameterCount() override { return controller->getParameterCount(); }

    /** The SDK's controller looks the index up with std::vector::at, whose exception for an index
        out of range would leave through the host's call. */
    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override
    {
        if (index < 0 || index >= controller->getParameterCount())
            return kInvalidArgument;

        return controller->getParameterInfo (index, info);
    }

    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override
    {
        return controller->getParamStringByValue (id, value, text);
    }

    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override
    {
        return controller->getParamValueByString (id, text, value);
    }

    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue value) override { return controller->normalizedParamToPlain (id, value); }
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue value) override { return controller->plainParamToNormalized (id, value); }
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override { return controller->getParamNormalized (id); }

    /** The framework stores and forwards any value, NaN included; a switch left alone by a NaN
        reports that nothing was set. */
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        const auto accepted = acceptedValue (id, value);
        return accepted ? controller->setParamNormalized (id, *accepted) : kResultFalse;
    }

    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override { return controller->setComponentHandler (handler); }
    IPlugView* PLUGIN_API createView (FIDString name) override { return controller->createView (name); }

    // IEditController2
    tresult PLUGIN_API setKnobMode (Vst::KnobMode mode) override { return controller2->setKnobMode (mode); }
    tresult PLUGIN_API openHelp (TBool onlyCheck) override { return controller2->openHelp (onlyCheck); }
    tresult PLUGIN_API openAboutBox (TBool onlyCheck) override { return controller2->openAboutBox (onlyCheck); }

    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment (int32 bus, int16 channel, Vst::CtrlNumber number, Vst::ParamID& id) override
    {
        return midiMapping->getMidiControllerAssignment (bus, channel, number, id);
    }

    // IInfoListener
    tresult PLUGIN_API setChannelContextInfos (Vst::IAttributeList* list) override { return channelContext->setChannelContextInfos (list); }

    // IDependent
    void PLUGIN_API update (FUnknown* changed, int32 message) override { dependent->update (changed, message); }

private:
    FUnknownPtr<Vst::IEditController> controller;
    FUnknownPtr<Vst::IEditController2> controller2;
    FUnknownPtr<Vst::IMidiMapping> midiMapping;
    FUnknownPtr<Vst::ChannelContext::IInfoListener> channelContext;
    FUnknownPtr<IDependent> dependent;
};
} // namespace

namespace quilven::vst3
{
FUnknown* guardFrameworkObject (FUnknown* created)
{
    if (FUnknownPtr<Vst::IComponent> (created) != nullptr)
        return static_cast<Vst::IComponent*> (new GuardedComponent (created));

    if (FUnknownPtr<Vst::IEditController> (created) != nullptr)
        return static_cast<Vst::IEditController*> (new GuardedController (created));

    return created;
}
} // namespace quilven::vst3
