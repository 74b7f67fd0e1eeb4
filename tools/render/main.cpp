// quilven-render: runs the built plug-in bundle, through the VST3 API, over an audio file
// (or a generated demo mix) and reports what it did.

#include "BundleHost.h"
#include "DemoMix.h"
#include "LevelPlot.h"
#include "LevelReport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
const char* const usage = R"(usage: quilven-render [options] INPUT OUTPUT
       quilven-render --make-demo OUTPUT

Runs the Quilven plug-in bundle over INPUT (WAV, AIFF or FLAC; mono or stereo) and writes
OUTPUT as WAV with the same sample rate and channel count.

options:
  --bundle PATH       the Quilven.vst3 bundle (default: the installed one, Linux:
                      ~/.vst3/Quilven.vst3, Windows: %CommonProgramFiles%\VST3\Quilven.vst3)
  --set ID=VALUE      set a parameter by its ID to a plain value in 0..1, for example
                      --set dbAmount=0.7 (IDs: dbEnable dbTrim dbAmount dbWide dbBass dbOut)
  --state-in FILE     load a plug-in state saved with --state-out before any --set
  --state-out FILE    save the plug-in state after rendering
  --block N           block size in samples (default 512)
  --float             write 32-bit float samples (default: 24-bit integer)
  --plot FILE         also write a 1200x500 PNG picture of the input and output levels (RMS
                      over 20 ms, dBFS) and the gain reduction (dB) over time
  --make-demo OUTPUT  write a generated 8-second stereo demo mix as 24-bit WAV and exit
  --help              show this text
)";

struct Options
{
    juce::File bundle = BundleHost::installedBundle();
    juce::StringPairArray settings;
    juce::StringArray settingOrder;
    juce::File stateIn, stateOut, plot, input, output, demo;
    int blockSize = 512;
    bool floatOutput = false;
};

/** A bad command line or input: reported on one line, exit code 1. */
struct Failure
{
    juce::String message;
};

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

Options parse (const juce::StringArray& args)
{
    Options options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto value = [&]
        {
            if (i + 1 >= args.size())
                throw Failure { arg + " needs a value" };

            return args[++i];
        };

        if (arg == "--help")
        {
            std::cout << usage;
            std::exit (0);
        }
        else if (arg == "--bundle")       options.bundle = fileArgument (value());
        else if (arg == "--state-in")     options.stateIn = fileArgument (value());
        else if (arg == "--state-out")    options.stateOut = fileArgument (value());
        else if (arg == "--plot")         options.plot = fileArgument (value());
        else if (arg == "--make-demo")    options.demo = fileArgument (value());
        else if (arg == "--float")        options.floatOutput = true;
        else if (arg == "--block")
        {
            const auto text = value();
            options.blockSize = text.getIntValue();

            if (! text.containsOnly ("0123456789") || options.blockSize < 1 || options.blockSize > 65536)
                throw Failure { "block size must be a whole number from 1 to 65536, not " + text };
        }
        else if (arg == "--set")
        {
            const auto assignment = value();
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false);
            const auto number = assignment.fromFirstOccurrenceOf ("=", false, false).trim();

            if (! assignment.contains ("=") || id.isEmpty())
                throw Failure { "--set needs ID=VALUE, not " + assignment };

            const double v = number.getDoubleValue();

            if (number.isEmpty() || ! number.containsOnly ("0123456789.eE+-") || ! (v >= 0.0 && v <= 1.0))
                throw Failure { "value for " + id + " must be a number from 0 to 1, not " + number };

            options.settings.set (id, number);
            options.settingOrder.addIfNotAlreadyThere (id);
        }
        else if (arg.startsWith ("--"))
            throw Failure { "unknown option " + arg + " (see --help)" };
        else
            positional.add (arg);
    }

    if (options.demo != juce::File())
    {
        if (! positional.isEmpty())
            throw Failure { "--make-demo takes no INPUT or OUTPUT" };

        return options;
    }

    if (positional.size() != 2)
        throw Failure { "need INPUT and OUTPUT (see --help)" };

    options.input = fileArgument (positional[0]);
    options.output = fileArgument (positional[1]);
    return options;
}

/** Has `write` fill a temporary file beside the target and renames it only once complete, so a
    failure never leaves a partial file. */
template <typename Write>
void writeReplacing (const juce::File& target, Write&& write)
{
    juce::TemporaryFile temporary (target);

    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

        if (! stream->openedOk())
            throw Failure { "cannot write " + target.getFullPathName() };

        write (std::move (stream));
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        throw Failure { "cannot move the result to " + target.getFullPathName() };
}

void writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat)
{
    writeReplacing (target, [&] (std::unique_ptr<juce::FileOutputStream> stream)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(),
                                 asFloat ? 32 : 24, {}, 0));

        if (writer == nullptr)
            throw Failure { "cannot write WAV at " + juce::String (sampleRate) + " Hz" };

        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            throw Failure { "writing " + target.getFullPathName() + " failed" };
    });
}

void writePng (const juce::File& target, const juce::Image& image)
{
    writeReplacing (target, [&] (std::unique_ptr<juce::FileOutputStream> stream)
    {
        juce::PNGImageFormat png;

        const bool written = png.writeImageToStream (image, *stream);
        stream->flush();

        if (! written || stream->getStatus().failed())
            throw Failure { "writing " + target.getFullPathName() + " failed" };
    });
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    if (! file.existsAsFile())
        throw Failure { "input not found: " + file.getFullPathName() };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        throw Failure { "unsupported or unreadable audio file: " + file.getFullPathName() };

    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw Failure { "only mono or stereo input is supported, " + file.getFileName() + " has "
                        + juce::String (reader->numChannels) + " channels" };

    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        throw Failure { "input too long: " + file.getFullPathName() };

    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** Gain the plug-in applies to material it does not compress, from its parameter values. */
double uncompressedGainDb (BundleHost& host)
{
    auto value = [&host] (const char* id) { return (double) host.findParameter (id)->getValue(); };

    if (value ("dbEnable") < 0.5 || host.getPlugin().getBypassParameter()->getValue() >= 0.5f)
        return 0.0;

    return -12.0 * (1.0 - value ("dbTrim")) + 10.0 * value ("dbAmount") + 12.0 * value ("dbOut") - 6.0;
}

void showProgress (int done, int total)
{
    constexpr int width = 40;
    const int filled = total > 0 ? (int) ((int64_t) done * width / total) : width;
    std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), ' ')
              << "] " << (total > 0 ? (int) ((int64_t) done * 100 / total) : 100) << "%" << std::flush;
}

int render (const Options& options)
{
    double sampleRate = 0.0;
    const auto input = readAudio (options.input, sampleRate);

    juce::String error;
    BundleHost host (options.bundle, sampleRate, options.blockSize, input.getNumChannels(), error);

    if (! host.isLoaded())
        throw Failure { error };

    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock state;

        if (! options.stateIn.loadFileAsData (state) || state.isEmpty())
            throw Failure { "cannot read state file " + options.stateIn.getFullPathName() };

        host.getPlugin().setStateInformation (state.getData(), (int) state.getSize());
    }

    for (const auto& id : options.settingOrder)
    {
        auto* parameter = host.findParameter (id);

        if (parameter == nullptr)
            throw Failure { "unknown parameter ID " + id };

        parameter->setValueNotifyingHost ((float) options.settings[id].getDoubleValue());
    }

    auto output = input;
    const int total = output.getNumSamples();
    const int chunk = std::max (options.blockSize, (int) sampleRate); // progress about once per second of audio
    const bool longFile = total > sampleRate * 30.0;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (int done = 0; done < total; done += chunk)
    {
        host.process (output, done, std::min (chunk, total - done));

        if (longFile)
            showProgress (std::min (done + chunk, total), total);
    }

    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    if (longFile)
        std::cerr << "\n";

    const auto report = LevelReport::measure (input, output, sampleRate, uncompressedGainDb (host));

    // Everything is in memory before the first file is written.
    juce::MemoryBlock state;
    host.getPlugin().getStateInformation (state);

    writeWav (options.output, output, sampleRate, options.floatOutput);

    if (options.plot != juce::File())
    {
        const auto title = options.input.getFileName() + juce::String::fromUTF8 (" \u2192 ") + options.output.getFileName();
        writePng (options.plot, drawLevelPlot (report, title));
    }

    if (options.stateOut != juce::File())
        writeReplacing (options.stateOut, [&] (std::unique_ptr<juce::FileOutputStream> stream)
        {
            const bool written = stream->write (state.getData(), state.getSize());
            stream->flush();

            if (! written || stream->getStatus().failed())
                throw Failure { "cannot write state file " + options.stateOut.getFullPathName() };
        });

    std::cout << "rendered " << options.input.getFileName() << " -> " << options.output.getFullPathName() << "\n"
              << juce::String (total / sampleRate, 2) << " s, " << input.getNumChannels() << " channel(s) at "
              << sampleRate << " Hz through " << options.bundle.getFullPathName() << "\n"
              << report.describe() << "\n"
              << (options.plot != juce::File() ? "plot " + options.plot.getFullPathName() + "\n" : juce::String())
              << (report.outputPeakDb > 0.0 && ! options.floatOutput
                      ? "note: the output peaks above 0 dBFS and is clipped in the 24-bit file; --float keeps it\n"
                      : "")
              << "real-time factor " << juce::String (seconds > 0.0 ? total / sampleRate / seconds : 0.0, 1) << "x\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    try
    {
        juce::StringArray args;

        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));

        const auto options = parse (args);

        if (options.demo != juce::File())
        {
            writeWav (options.demo, makeDemoMix (48000.0, 8.0), 48000.0, false);
            std::cout << "wrote demo mix " << options.demo.getFullPathName() << "\n";
            return 0;
        }

        return render (options);
    }
    catch (const Failure& failure)
    {
        std::cerr << "quilven-render: " << failure.message << "\n";
        return 1;
    }
}
