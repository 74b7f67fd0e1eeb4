// Restoring the worst saved states found for the envelope around the processor's bytes, each
// 16 MB (the largest state the module accepts), through IComponent::setState of the built
// bundle: the boundary guard's check plus whatever the framework then does with the state.
// Target: each under 100 ms.

#include "support/RawBundle.h"

#include <public.sdk/source/common/memorystream.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
using namespace Steinberg;
using Bytes = std::vector<unsigned char>;

constexpr size_t largestState = 16u << 20;

void appendLittle (Bytes& to, uint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        to.push_back ((unsigned char) (value >> (8 * i)));
}

void append (Bytes& to, const char* text) { to.insert (to.end(), text, text + std::strlen (text)); }

Bytes stateOf (quilven::test::RawPlugin& plugin)
{
    MemoryStream stream;
    plugin.component->getState (&stream);
    const auto* data = reinterpret_cast<const unsigned char*> (stream.getData());
    return Bytes (data, data + stream.getSize());
}

/** A preset file holding the plug-in's state, its chunk list filled to 16 MB with entries the
    framework walks past one by one. */
Bytes presetWithLongestList (const Bytes& state)
{
    Bytes file;
    append (file, "VST3");
    appendLittle (file, 1, 4);
    file.insert (file.end(), 32, '0');
    appendLittle (file, 48 + state.size(), 8);
    file.insert (file.end(), state.begin(), state.end());
    append (file, "List");
    const auto entries = (largestState - file.size() - 4) / 20;
    appendLittle (file, entries, 4);
    append (file, "Comp");
    appendLittle (file, 48, 8);
    appendLittle (file, state.size(), 8);

    for (size_t i = 1; i < entries; ++i)
    {
        append (file, "Info");
        appendLittle (file, 0, 16);
    }

    return file;
}

/** The plug-in's state with its bank chunk grown to 16 MB: the processor's bytes, then a
    private tree carrying a binary value as large as fits. */
Bytes stateWithLargestPrivateTree (const Bytes& state)
{
    constexpr size_t chunkStart = 16 + 160;
    const auto treeSize = (size_t) juce::ByteOrder::littleEndianInt64 (state.data() + state.size() - 23);
    const auto processorBytes = state.size() - chunkStart - 8 - treeSize - 8 - 15;

    Bytes tree;
    append (tree, "JUCEPrivateData");
    tree.push_back (0);
    appendLittle (tree, 0x0101, 2); // one property
    append (tree, "Bypass");
    tree.push_back (0);
    const auto payload = largestState - state.size() - 64;
    tree.push_back (4);
    appendLittle (tree, payload + 1, 4);
    tree.push_back (8); // binary data
    tree.insert (tree.end(), payload, 0);
    tree.push_back (0); // no children

    Bytes result (state.begin(), state.begin() + (long) (chunkStart + processorBytes));
    appendLittle (result, 0, 8);
    result.insert (result.end(), tree.begin(), tree.end());
    appendLittle (result, tree.size(), 8);
    append (result, "JUCEPrivateData");

    const auto chunkSize = (uint32) (result.size() - chunkStart);

    for (int i = 0; i < 4; ++i)
        result[16 + 156 + (size_t) i] = (unsigned char) (chunkSize >> (24 - 8 * i));

    return result;
}

/** 16 MB whose private tree, at the very end, claims billions of properties. */
Bytes billionsOfProperties()
{
    Bytes tree;
    append (tree, "JUCEPrivateData");
    tree.push_back (0);
    appendLittle (tree, 0x7fffffff04, 5);

    Bytes state (largestState - 8 - tree.size() - 8 - 15, 0);
    appendLittle (state, 0, 8);
    state.insert (state.end(), tree.begin(), tree.end());
    appendLittle (state, tree.size(), 8);
    append (state, "JUCEPrivateData");
    return state;
}

void BundleSetStateWorstCase (benchmark::State& benchmarkState)
{
    quilven::test::Module module;
    quilven::test::RawPlugin plugin { module };

    if (! plugin.isComplete())
    {
        benchmarkState.SkipWithError ("the bundle did not load");
        return;
    }

    const auto saved = stateOf (plugin);
    Bytes state;

    switch (benchmarkState.range (0))
    {
        case 0:  state = presetWithLongestList (saved); benchmarkState.SetLabel ("preset file, longest chunk list"); break;
        case 1:  state = stateWithLargestPrivateTree (saved); benchmarkState.SetLabel ("largest private tree"); break;
        case 2:  state = billionsOfProperties(); benchmarkState.SetLabel ("tree claiming billions of properties"); break;
        case 3:  state = Bytes (largestState + 1, 'x'); benchmarkState.SetLabel ("one byte over the limit"); break;
        default: state = stateWithLargestPrivateTree (saved); benchmarkState.SetLabel ("largest private tree, one byte per read"); break;
    }

    const bool trickled = benchmarkState.range (0) == 4;

    for (auto _ : benchmarkState)
    {
        if (trickled)
        {
            quilven::test::TrickleStream stream (state);
            benchmark::DoNotOptimize (plugin.component->setState (&stream));
        }
        else
        {
            MemoryStream stream (state.data(), (TSize) state.size());
            benchmark::DoNotOptimize (plugin.component->setState (&stream));
        }
    }

    benchmarkState.SetBytesProcessed ((int64_t) benchmarkState.iterations() * (int64_t) state.size());
}
} // namespace

BENCHMARK (BundleSetStateWorstCase)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);
