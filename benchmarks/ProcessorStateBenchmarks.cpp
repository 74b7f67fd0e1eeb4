// Restoring the largest states the processor reads (16 MiB), in the forms that cost its reader
// the most; the target is under 100 ms for each.

#include "processor/PluginProcessor.h"
#include "processor/StateReader.h"
#include "support/StateBytes.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
/** An XML text of the given size (or one byte less) in one of the costliest forms. */
std::string costlyText (int kind, size_t size)
{
    const std::string open = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MYPLUGINSETTINGS ";
    std::string text = open;

    auto fill = [&] (const std::string& unit, const std::string& close)
    {
        while (text.size() + unit.size() + close.size() <= size)
            text += unit;

        text += close;
    };

    switch (kind)
    {
        case 0: // one value of ours, sixteen million digits long
            text += "dbTrim=\"0.";
            fill ("0", "25\"/>");
            break;
        case 1: // another attribute's value, made of character references
            text += "other=\"";
            fill ("&#x30;", "\"/>");
            break;
        case 2: // millions of attributes, every one of them ours
            fill ("dbOut=\"0.5\" ", "/>");
            break;
        case 3: // text and comments in the element's content
            text += ">";
            fill ("some text &amp; <!-- a comment --> ", "</MYPLUGINSETTINGS>");
            break;
        default: // all of it well-formed up to a damaged last byte
            text += "dbTrim=\"";
            fill ("1", "\"/>\xff");
            break;
    }

    return text;
}

void StateRestoreLargest (benchmark::State& state)
{
    const auto data = quilven::test::stateBytes (costlyText ((int) state.range (0), quilven::maxStateSize - 9));
    QuilvenAudioProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (data.getData(), (int) data.getSize());

    state.SetBytesProcessed (state.iterations() * (int64_t) data.getSize());
}
} // namespace

BENCHMARK (StateRestoreLargest)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);
