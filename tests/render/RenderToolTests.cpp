// quilven-render run as a user runs it: the built executable, as a child process, over WAV
// files written here, with the built bundle.

#include "render/RenderToolSupport.h"

#include <array>
#include <filesystem>
#include <set>

using namespace render_test;

// Each case renders a file with the tool, reads the input and output files back, and compares the
// output with processedByTheObject run over the decoded input with the same settings and block
// size.
TEST_F (RenderTool, OutputIsWhatTheProcessorObjectMakesOfTheSameInput)
{
    struct Case
    {
        const char* name;
        int channels;
        double sampleRate;
        // Bit depth of the input file the test writes. 24 rounds busSignal to that file's step
        // before either side sees it.
        int inputBits;
        // True adds --float and requires bit-identical output. False keeps the default output and
        // allows one 24-bit step of difference.
        bool floatOutput;
        // A block of 512 is left off the command line, so the tool's default block must be 512 for
        // the object to match.
        int block;
        std::vector<Setting> settings;
    };

    // The first case covers stereo, float files and a non-default block. The second covers mono at
    // 44.1 kHz with the default block.
    const Case cases[] = {
        { "stereo, float in and out, block 256", 2, 48000.0, 32, true, 256,
          { { "dbTrim", "0.7" }, { "dbAmount", "0.8" }, { "dbWide", "0.6" }, { "dbBass", "0.4" }, { "dbOut", "0.35" } } },
        { "mono, 24-bit in and out, default block", 1, 44100.0, 24, false, 512, { { "dbAmount", "1" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The names carry the channel count, so the two cases never share a file.
        const auto in = file (juce::String (c.channels) + "-in.wav"), out = file (juce::String (c.channels) + "-out.wav");
        writeAudio (in, busSignal (c.channels, 1.5, c.sampleRate), c.sampleRate, c.inputBits);

        // The settings come before the file paths and --float and --block come after them, so the
        // tool has to accept options on both sides of INPUT and OUTPUT.
        auto arguments = settingArguments (c.settings);
        arguments.addArray ({ in.getFullPathName(), out.getFullPathName() });

        if (c.floatOutput)
            arguments.add ("--float");

        if (c.block != 512)
            arguments.addArray ({ "--block", juce::String (c.block) });

        render (arguments);

        // The input is read back from the file rather than taken from busSignal, so the object
        // processes the same quantised samples the tool decoded.
        const auto input = readWav (in);
        const auto output = readWav (out);
        ASSERT_EQ (output.sampleRate, c.sampleRate);
        ASSERT_EQ (output.samples.getNumChannels(), c.channels);
        ASSERT_EQ (output.samples.getNumSamples(), input.samples.getNumSamples());

        // The object is built fresh for each case, with the input's channel layout, rate and
        // block, before the settings are applied.
        const auto expected = processedByTheObject (input, c.settings, c.block);

        if (c.floatOutput)
        {
            EXPECT_TRUE (bitIdentical (output.samples, expected));
            continue;
        }

        // A 24-bit file holds the result clipped to full scale and rounded to its step.
        const float step = 1.0f / 8388607.0f;
        // The largest absolute error over every channel and sample. An expected 1.3 is clipped to
        // 1.0 first, so a full-scale sample in the file counts as exact.
        float worst = 0.0f;

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (output.samples.getSample (ch, i)
                                                   - juce::jlimit (-1.0f, 1.0f, expected.getSample (ch, i))));

        // An error of up to one step of 1/8388607 (about 1.2e-7) is allowed.
        EXPECT_LE (worst, step);
    }
}

// Enable off must pass the input through bit for bit, even with the other settings turned up.
TEST_F (RenderTool, EnableOffGivesTheInputBackBitForBit)
{
    auto samples = busSignal (2, 1.0, 48000.0);
    samples.applyGain (1.6f); // over full scale, which a float file keeps
    // 1e-40 is below float's smallest normal value. The pass-through must keep this subnormal
    // sample instead of flushing it to zero.
    samples.setSample (1, 100, 1.0e-40f);
    writeAudio (file ("in.wav"), samples, 48000.0, 32);

    // Amount and output are at 1 next to enable 0, so a bit-identical result shows they are not
    // applied while disabled.
    render ({ "--set", "dbEnable=0", "--set", "dbAmount=1", "--set", "dbOut=1", "--float",
              file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName() });

    EXPECT_TRUE (bitIdentical (readWav (file ("out.wav")).samples, readWav (file ("in.wav")).samples));
}

// Cut to half its bytes, a file whose header promises 2 s: what is missing is never invented.
TEST_F (RenderTool, AFileCutShortIsRenderedAsWhatIsPresentWithAWarning)
{
    constexpr double rate = 48000.0;

    // WAV, AIFF and FLAC are each written at 24 bits for 2 s, then truncated.
    for (const juce::String name : { "cut.wav", "cut.aiff", "cut.flac" })
    {
        SCOPED_TRACE (name);
        writeAudio (file (name), busSignal (2, 2.0, rate), rate, 24);
        // Halving the byte count leaves about 1 s of samples while the header still says 2 s.
        std::filesystem::resize_file (file (name).getFullPathName().toRawUTF8(), (std::uintmax_t) file (name).getSize() / 2);

        // runRender is used here instead of render so the warning text can be checked along with
        // the exit code.
        const auto result = runRender ({ "--bundle", builtBundle.getFullPathName(), file (name).getFullPathName(),
                                         file ("out.wav").getFullPathName() });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        // Only the start of the warning is fixed, because the length found after "only" depends on
        // each format's header size.
        EXPECT_TRUE (result.output.contains ("the file is cut short: its header gives 2.00 s, only ")) << result.output;

        // About half of it is there, and the output has no silence made up at its end.
        const auto output = readWav (file ("out.wav")).samples;
        // At 48 kHz the output must hold between 38400 and 57600 samples.
        EXPECT_GT (output.getNumSamples(), (int) (0.8 * rate));
        EXPECT_LT (output.getNumSamples(), (int) (1.2 * rate));
        // The last 256 samples must reach a peak above 0.01, so the output ends in signal and not
        // in padded zeros.
        EXPECT_GT (output.getMagnitude (output.getNumSamples() - 256, 256), 0.01f);
    }
}

// The first render saves its state, the second restores only from that state, and the third uses
// the defaults. All three use the same input.
TEST_F (RenderTool, SavedStateRestoresTheSameSound)
{
    writeAudio (file ("in.wav"), busSignal (2, 1.0, 48000.0), 48000.0, 32);
    const auto in = file ("in.wav").getFullPathName();

    render ({ "--set", "dbAmount=0.9", "--set", "dbBass=0.5", "--set", "dbOut=0.3", "--float",
              "--state-out", file ("glue.state").getFullPathName(), in, file ("set.wav").getFullPathName() });
    render ({ "--state-in", file ("glue.state").getFullPathName(), "--float", in, file ("restored.wav").getFullPathName() });
    render ({ "--float", in, file ("default.wav").getFullPathName() });

    const auto set = readWav (file ("set.wav")).samples;
    EXPECT_TRUE (bitIdentical (readWav (file ("restored.wav")).samples, set));
    // Guards the first check: if the settings had no effect, the restored render would match the
    // set one trivially.
    EXPECT_FALSE (bitIdentical (readWav (file ("default.wav")).samples, set)) << "the settings made no difference";
}

TEST_F (RenderTool, PlotIsAPictureOfTheDocumentedSize)
{
    writeAudio (file ("in.wav"), busSignal (2, 3.0, 48000.0), 48000.0, 24);
    render ({ "--set", "dbAmount=0.8", file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName(),
              "--plot", file ("levels.png").getFullPathName() });

    // --plot adds exactly levels.png next to the input and output.
    EXPECT_EQ (filesInDirectory(), "in.wav levels.png out.wav");

    juce::FileInputStream stream (file ("levels.png"));
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.canUnderstand (stream));
    // canUnderstand reads from the stream, so the stream is rewound before decoding.
    stream.setPosition (0);
    const auto image = png.decodeImage (stream);
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 500);

    // Traces, text and grid, not a blank canvas.
    std::set<juce::uint32> colours;

    // Every second pixel in each direction is sampled, 600 × 250 = 150000 pixels, and the distinct
    // ARGB values are counted.
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());

    EXPECT_GT (colours.size(), 20u);
}

TEST_F (RenderTool, EveryBadInputFailsWithOneLineAndWritesNothing)
{
    writeAudio (file ("stereo.wav"), busSignal (2, 0.2, 48000.0), 48000.0, 24);
    // Three channels are refused by the "three channels" case.
    writeAudio (file ("three.wav"), busSignal (3, 0.2, 48000.0), 48000.0, 24);
    // Text under a .wav name, used as both audio input and state or preset file.
    ASSERT_TRUE (file ("text.wav").replaceWithText ("not audio at all\n"));
    // A valid WAV header with no samples.
    writeAudio (file ("empty.wav"), juce::AudioBuffer<float> (2, 0), 48000.0, 24);
    // The "one sample" case expects the tool to see one sample in this file.
    writeAudio (file ("one sample.wav"), busSignal (2, 1.0 / 48000.0, 48000.0), 48000.0, 24);
    juce::MemoryBlock bytes;

    // 4096 bytes made by a fixed formula, used as a state file that is not a Quilven state.
    for (int i = 0; i < 4096; ++i)
        bytes.append (std::array<char, 1> { (char) (i * 131 + 7) }.data(), 1);

    ASSERT_TRUE (file ("bytes.state").replaceWithData (bytes.getData(), bytes.getSize()));
    const auto bogusBundle = file ("Bogus.vst3");
    // A bundle folder laid out as a VST3 whose library file holds text, so it exists but cannot be
    // loaded.
    ASSERT_TRUE (bogusBundle.getChildFile ("Contents/x86_64-linux").createDirectory());
    ASSERT_TRUE (bogusBundle.getChildFile ("Contents/x86_64-linux/Bogus.so").replaceWithText ("no code here"));
    // A snapshot of the directory before the failing runs. Each case must leave it exactly as it
    // was.
    const auto before = filesInDirectory();

    struct Case
    {
        const char* name;
        std::vector<juce::String> arguments; // {dir} stands for the test directory
        const char* message;
    };

    // Each message is matched as a substring of the output after {dir} is expanded.
    const Case cases[] = {
        { "no arguments", {}, "need INPUT and OUTPUT" },
        { "missing input", { "{dir}/absent.wav", "{dir}/out.wav" }, "input not found" },
        { "text named .wav", { "{dir}/text.wav", "{dir}/out.wav" }, "unsupported or unreadable audio file" },
        { "three channels", { "{dir}/three.wav", "{dir}/out.wav" }, "only mono or stereo input is supported" },
        { "unknown parameter", { "--set", "dbNope=0.5", "{dir}/stereo.wav", "{dir}/out.wav" }, "unknown parameter ID dbNope" },
        { "value above 1", { "--set", "dbAmount=1.5", "{dir}/stereo.wav", "{dir}/out.wav" }, "must be a number from 0 to 1" },
        { "value below 0", { "--set", "dbAmount=-0.1", "{dir}/stereo.wav", "{dir}/out.wav" }, "must be a number from 0 to 1" },
        { "value not a number", { "--set", "dbAmount=loud", "{dir}/stereo.wav", "{dir}/out.wav" }, "must be a number from 0 to 1" },
        { "bundle not found", { "--bundle", "/nonexistent/Quilven.vst3", "{dir}/stereo.wav", "{dir}/out.wav" }, "plug-in bundle not found" },
        { "bundle not loadable", { "--bundle", "{dir}/Bogus.vst3", "{dir}/stereo.wav", "{dir}/out.wav" }, "no VST3 effect could be loaded" },
        { "block of 0", { "--block", "0", "{dir}/stereo.wav", "{dir}/out.wav" }, "block size must be" },
        { "block not a number", { "--block", "12x", "{dir}/stereo.wav", "{dir}/out.wav" }, "block size must be" },
        { "missing state file", { "--state-in", "{dir}/absent.state", "{dir}/stereo.wav", "{dir}/out.wav" }, "cannot read state file" },
        { "state file of text", { "--state-in", "{dir}/text.wav", "{dir}/stereo.wav", "{dir}/out.wav" }, "text.wav is not a Quilven state saved with --state-out" },
        { "state file of bytes", { "--state-in", "{dir}/bytes.state", "{dir}/stereo.wav", "{dir}/out.wav" }, "bytes.state is not a Quilven state" },
        { "state file that is a WAV", { "--state-in", "{dir}/stereo.wav", "{dir}/stereo.wav", "{dir}/out.wav" }, "stereo.wav is not a Quilven state" },
        { "no samples", { "{dir}/empty.wav", "{dir}/out.wav" }, "no audio in {dir}/empty.wav" },
        { "one sample", { "{dir}/one sample.wav", "{dir}/out.wav" }, "only 1 sample(s), too short to measure" },
        { "report in a missing folder", { "{dir}/stereo.wav", "{dir}/out.wav", "--report", "{dir}/absent/report.json" }, "cannot write {dir}/absent/report.json" },
        { "saved state onto a folder", { "{dir}/stereo.wav", "{dir}/out.wav", "--state-out", "{dir}/Bogus.vst3" }, "it is a folder" },
        { "a parameter set twice", { "--set", "amount=50%", "--set", "dbAmount=0.3", "{dir}/stereo.wav", "{dir}/out.wav" }, "--set dbAmount is given twice" },
        { "decimal comma", { "--set", "out=1,5dB", "{dir}/stereo.wav", "{dir}/out.wav" }, "a decimal comma; write the decimal point (1.5dB)" },
        { "ceiling without matching", { "--ceiling", "-2.0", "{dir}/stereo.wav", "{dir}/out.wav" }, "--ceiling limits --match-loudness" },
        { "ceiling above 0 dBTP", { "--match-loudness", "--ceiling", "0.5", "{dir}/stereo.wav", "{dir}/out.wav" }, "--ceiling must be a true peak from -20 to 0 dBTP" },
        { "unknown option", { "--louder", "{dir}/stereo.wav", "{dir}/out.wav" }, "unknown option --louder" },
        { "unknown preset", { "--preset", "Loud Bus", "{dir}/stereo.wav", "{dir}/out.wav" }, "no factory preset or preset file \"Loud Bus\"" },
        { "preset file of text", { "--preset", "{dir}/text.wav", "{dir}/stereo.wav", "{dir}/out.wav" }, "text.wav is not a VST3 preset file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray arguments;

        // Every case except "no arguments" also gets the built bundle and --plot, so a failed run
        // must not leave a plot behind either.
        if (! c.arguments.empty())
            arguments.addArray ({ "--bundle", builtBundle.getFullPathName(), "--plot", "{dir}/out.png" });

        for (const auto& argument : c.arguments)
            arguments.add (argument);

        // Expansion runs after the fixed arguments are added, so the --plot path is expanded too.
        for (auto& argument : arguments)
            argument = inDirectory (argument);

        const auto run = runRender (arguments);
        EXPECT_NE (run.exitCode, 0);
        // Every error starts with the tool's name.
        EXPECT_TRUE (run.output.startsWith ("quilven-render: ")) << run.output;
        EXPECT_TRUE (run.output.contains (inDirectory (c.message))) << run.output;
        // trimEnd lets one trailing newline pass. Any other newline means the error took more than
        // one line.
        EXPECT_FALSE (run.output.trimEnd().containsChar ('\n')) << run.output;
        // Compared with the snapshot, any output, plot, report or state file written on failure
        // counts as a leftover.
        EXPECT_EQ (filesInDirectory(), before) << "files left behind";

        // Keeps one case's leftovers from failing the next.
        file ("out.wav").deleteFile();
        file ("out.png").deleteFile();
    }
}

TEST_F (RenderTool, PlotTitlesDrawNamesInOtherScripts)
{
    // The same audio under two Chinese names: titles drawn as empty boxes would come out alike.
    ASSERT_TRUE (file ("in").createDirectory());

    // Two file names in a non-Latin script, given as UTF-8 bytes, with the same audio in each
    // file.
    for (const auto* name : { "\xe6\x97\xa5\xe6\x9c\xac.wav", "\xe4\xb8\xad\xe6\x96\x87.wav" })
        writeAudio (file ("in").getChildFile (juce::String::fromUTF8 (name)), busSignal (2, 1.0, 48000.0), 48000.0, 24);

    // Here the input and the -o and --plot paths are folders. The test expects one PNG in plots
    // named after each input.
    render ({ file ("in").getFullPathName(), "-o", file ("out").getFullPathName(), "--plot", file ("plots").getFullPathName() });

    auto titleOf = [this] (const char* name)
    {
        const auto image = juce::ImageFileFormat::loadFrom (file ("plots").getChildFile (juce::String::fromUTF8 (name)));
        // The title is read from the region 300 by 24 pixels at (84, 12). The copy is independent
        // of the full image.
        return image.getClippedImage ({ 84, 12, 300, 24 }).createCopy();
    };

    const auto first = titleOf ("\xe6\x97\xa5\xe6\x9c\xac.png"), second = titleOf ("\xe4\xb8\xad\xe6\x96\x87.png");
    ASSERT_TRUE (first.isValid() && second.isValid());
    // Counts the pixels that differ between the two title regions. More than 50 means the two
    // names were drawn differently.
    int differing = 0;

    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            differing += first.getPixelAt (x, y) != second.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (differing, 50) << "the names are drawn alike";
}
