// quilven-render on batches, in the editor's units, measuring loudness, refusing bad requests
// and interrupted: the built executable over generated files with the built bundle.

#include "render/RenderToolSupport.h"
#include "render/ToolProcesses.h"

#include "SystemFiles.h"
#include "editor/PluginEditor.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

using namespace render_test;

namespace
{
// Parses the whole file with JUCE's JSON parser, which does not throw on bad text; the count and
// size checks on the values read from it are what catch a report that fails to parse.
juce::var readJson (const juce::File& file)
{
    return juce::JSON::parse (file.loadFileAsString());
}

/** A 997 Hz sine of peak amplitude `level` in the chosen channels of a stereo buffer. */
juce::AudioBuffer<float> sine (double level, bool left, bool right, double seconds, double sampleRate)
{
    // The length is seconds times rate, cut to a whole number: 3.0 s at 48000 Hz gives 144000
    // frames, always in two channels, even when one stays silent.
    juce::AudioBuffer<float> buffer (2, (int) (seconds * sampleRate));
    buffer.clear();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // The phase is worked out in double from the sample index. A level of 0.1 gives a peak of
        // 20·log10(0.1) = -20 dBFS, the figure the loudness test expects.
        const auto v = (float) (level * std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / sampleRate));
        // A channel that is not chosen gets zeros, so a left-only file carries half the power of
        // one with both channels, which reads as 3 dB less loudness.
        buffer.setSample (0, i, left ? v : 0.0f);
        buffer.setSample (1, i, right ? v : 0.0f);
    }

    return buffer;
}

/** What the editor's display with this unit draws for a number: whole numbers cut toward zero,
    Out to one decimal, and a minus where the display has one. */
juce::String editorDisplayText (size_t display, double value)
{
    // Display 4 is Out, the only display drawn with one decimal.
    const bool oneDecimal = display == 4;
    // Only Trim (0) and Out (4) draw a minus; Amount, Wide and Bass show the magnitude alone.
    const bool hasMinus = display == 0 || display == 4;
    // snprintf cuts its text to fit these 16 bytes, terminator included.
    char text[16] = {};

    // The magnitude is formatted and the sign added apart from it. For Trim, -2.7 gives "2" from
    // the int cast, cut toward zero rather than rounded; the minus then makes it "-2". For Out,
    // %.1f rounds -0.46 to "0.5", and the minus makes it "-0.5".
    if (oneDecimal)
        std::snprintf (text, sizeof (text), "%.1f", std::abs (value));
    else
        std::snprintf (text, sizeof (text), "%d", (int) std::abs (value));

    return (value < 0.0 && hasMinus ? "-" : "") + juce::String (text);
}

// The fixture for these tests: RenderTool supplies the files and the built tool, and run adds the
// bundle option to every call.
class RenderBatch : public RenderTool
{
protected:
    /** Runs the tool with the built bundle and these arguments ({dir} is the test directory). */
    render_test::Run run (std::vector<juce::String> arguments) const
    {
        // The bundle option always comes first. Unlike the interruption test's command, the
        // executable's path is not part of this list.
        juce::StringArray command { "--bundle", builtBundle.getFullPathName() };

        // Every argument goes through inDirectory, so {dir} works inside an option's value as well
        // as in a whole path.
        for (const auto& argument : arguments)
            command.add (inDirectory (argument));

        return runRender (command);
    }
};
} // namespace

// A failed file must not stop the batch: the exit code is still 1, but every readable file is
// rendered and reported.
TEST_F (RenderBatch, OneBadFileAmongGoodOnesFailsAloneAndTheOthersAreRendered)
{
    // The same values as the --set options below; the reference rendering uses them to process in
    // blocks of 512.
    const std::vector<Setting> settings { { "dbAmount", "0.8" }, { "dbBass", "0.4" } };
    ASSERT_TRUE (file ("in").createDirectory());
    // The three files mix channel counts, sample rates and lengths, so one worker instance is
    // reused across differing formats.
    writeAudio (file ("in/a stereo.wav"), busSignal (2, 1.0, 48000.0), 48000.0, 32);
    writeAudio (file ("in/b mono.wav"), busSignal (1, 1.5, 44100.0), 44100.0, 32);
    writeAudio (file ("in/c stereo.wav"), busSignal (2, 0.5, 48000.0), 48000.0, 32);
    // Text under a .wav name: the folder scan picks it up, but it cannot be read as audio.
    ASSERT_TRUE (file ("in/broken.wav").replaceWithText ("not audio\n"));

    // Two workers over four files: an instance renders a second file after a first.
    const auto result = run ({ "--set", "dbAmount=0.8", "--set", "dbBass=0.4", "--float", "--jobs", "2",
                               "{dir}/in", "-o", "{dir}/out", "--report", "{dir}/report.json" });

    // Exit code 1 marks that at least one file failed, even though three outputs were written.
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("FAILED   broken.wav: unsupported or unreadable audio file")) << result.output;
    EXPECT_TRUE (result.output.contains ("4 files: 3 rendered, 1 failed")) << result.output;
    // Output here is not a terminal, so no carriage return from a live progress line may appear;
    // the terminal test expects one.
    EXPECT_FALSE (result.output.containsChar ('\r')) << "a progress line off a terminal";
    // The whole tree after the run: no output for broken.wav and no temporary file left in out.
    EXPECT_EQ (filesInDirectory(), "in in/a stereo.wav in/b mono.wav in/broken.wav in/c stereo.wav out "
                                   "out/a stereo.wav out/b mono.wav out/c stereo.wav report.json");

    for (const auto* name : { "a stereo", "b mono", "c stereo" })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (result.output.contains (juce::String ("rendered ") + name + ".wav -> ")) << result.output;
        const auto input = readWav (file (juce::String ("in/") + name + ".wav"));
        // With --float the output keeps float samples, so it must match in-process processing with
        // the same settings exactly, not just closely.
        EXPECT_TRUE (bitIdentical (readWav (file (juce::String ("out/") + name + ".wav")).samples,
                                   processedByTheObject (input, settings, 512)));
    }

    // Counts must agree with the summary line printed above.
    const auto report = readJson (file ("report.json"));
    EXPECT_EQ ((int) report["rendered"], 3);
    EXPECT_EQ ((int) report["failed"], 1);
    ASSERT_EQ (report["files"].size(), 4);
    // Entries are in name order (a stereo, b mono, broken, c stereo), so index 2 is broken.wav.
    EXPECT_FALSE ((bool) report["files"][2]["rendered"]);
    EXPECT_TRUE (report["files"][2]["error"].toString().contains ("unreadable"));
    // Even the first rendered file, written while a second worker runs, gets measured output
    // levels.
    EXPECT_TRUE (report["files"][0]["outputLevels"]["integratedLufs"].isDouble());
}

// Each setting, given in the units the editor shows, must read back through --list as the editor
// would draw it. The plain value listed, set on a real processor, must make the editor draw the
// same text.
TEST_F (RenderBatch, SettingsInTheEditorsUnitsReadBackAsTheEditorShowsThem)
{
    struct Case
    {
        const char* assignment;
        // Indexes both the ids below and editorDisplayText's choice of display; the processor's
        // parameter index is this plus one.
        size_t display; // Trim, Amount, Wide, Bass, Out
        const char* shown;
    };

    // Names and units are matched without regard to case, and a space before % is accepted. For
    // the plain dbTrim case, the sample line shows -3 dB as 0.749, so 0.75 lies just above -3 dB,
    // and cutting toward zero shows -2.
    const Case cases[] = {
        { "trim=-3dB", 0, "-3" },     { "TRIM=-12dB", 0, "-12" }, { "trim=-1dB", 0, "-1" },   { "Trim=0dB", 0, "0" },
        { "amount=62%", 1, "62" },    { "amount=0%", 1, "0" },    { "AMOUNT=100 %", 1, "100" },
        { "wide=45%", 2, "45" },      { "wide=29%", 2, "29" },    { "bass=30%", 3, "30" },    { "bass=57%", 3, "57" },
        { "out=+0.5dB", 4, "0.5" },   { "out=-6.0dB", 4, "-6.0" }, { "Out=6dB", 4, "6.0" },   { "out=-0.1db", 4, "-0.1" },
        { "out=3.3dB", 4, "3.3" },
        // Plain values read as the editor shows what the plug-in keeps of them.
        { "dbTrim=0.75", 0, "-2" },   { "dbamount=0.12345", 1, "12" }, { "dbOut=0.458", 4, "-0.5" },
    };

    const juce::StringArray ids { "dbTrim", "dbAmount", "dbWide", "dbBass", "dbOut" };
    QuilvenAudioProcessor processor;
    // The editor is declared after the processor, so it is destroyed first. The dynamic_cast
    // reaches displayValues and timerCallback, which the base editor type does not offer.
    std::unique_ptr<QuilvenAudioProcessorEditor> editor (dynamic_cast<QuilvenAudioProcessorEditor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.assignment);
        // --list with --set prints the parameter table with the assigned value in the last column.
        const auto result = run ({ "--list", "--set", c.assignment });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        // "dbTrim    -12 .. 0 dB (0..1)        0 dB (1.000)      -3 dB (0.749)"
        juce::String line;

        // If several lines start with the id and a space, the last one wins; the trailing space
        // keeps one id from matching a longer one.
        for (const auto& l : juce::StringArray::fromLines (result.output))
            if (l.startsWith (ids[(int) c.display] + " "))
                line = l;

        // The current value is the text after the last double space, e.g. "-3 dB (0.749)".
        const auto current = line.fromLastOccurrenceOf ("  ", false, false).trim();
        const auto unit = c.display == 0 || c.display == 4 ? " dB" : " %";
        // The part before " (" must be the shown text plus the display's unit, e.g. "-3 dB".
        EXPECT_EQ (current.upToFirstOccurrenceOf (" (", false, false), c.shown + juce::String (unit)) << line;

        // The plain value the tool reports, set on the processor, shows the same in the editor.
        const float plain = current.fromFirstOccurrenceOf ("(", false, false).getFloatValue();
        // Parameter 0 is not one of the five displays, hence the plus one; the report test
        // likewise finds dbAmount at index 2. setValueNotifyingHost takes the 0..1 value in
        // parentheses.
        processor.getParameters()[(int) c.display + 1]->setValueNotifyingHost (plain);
        // Called by hand, so the editor takes up the new value without a running message loop.
        editor->timerCallback();
        EXPECT_EQ (editorDisplayText (c.display, editor->displayValues[c.display]), c.shown)
            << "editor value " << editor->displayValues[c.display];
    }

    // The switch reads back as off with plain value 0.000, against its starting on (1.000).
    const auto result = run ({ "--list", "--set", "enable=off" });
    EXPECT_TRUE (result.output.contains ("dbEnable  off / on (0..1)           on (1.000)        off (0.000)")) << result.output;
}

TEST_F (RenderBatch, LoudnessOfASineIsWhatTheStandardSays)
{
    // Peak -20 dBFS, 997 Hz: -20.0 LUFS in both channels of a stereo file, 3 dB less in one.
    writeAudio (file ("both.wav"), sine (0.1, true, true, 3.0, 48000.0), 48000.0, 24);
    writeAudio (file ("left.wav"), sine (0.1, true, false, 3.0, 48000.0), 48000.0, 24);

    // With enable=off the output is the input, so input and output levels must both meet the same
    // figures.
    const auto result = run ({ "--set", "enable=off", "{dir}/both.wav", "{dir}/left.wav", "-o", "{dir}/out",
                               "--report", "{dir}/report.json" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto files = readJson (file ("report.json"))["files"];
    ASSERT_EQ (files.size(), 2);

    // Index 0 is both.wav and index 1 is left.wav, in the order given: -20 - 3 = -23 LUFS for the
    // one-channel file.
    for (const auto& [index, lufs] : { std::pair { 0, -20.0 }, std::pair { 1, -23.0 } })
    {
        SCOPED_TRACE (files[index]["input"].toString());

        for (const auto* side : { "inputLevels", "outputLevels" })
        {
            const auto levels = files[index][side];
            EXPECT_NEAR ((double) levels["integratedLufs"], lufs, 0.1);
            // The peaks do not depend on channel count, since one channel alone reaches 0.1.
            EXPECT_NEAR ((double) levels["truePeakDbtp"], -20.0, 0.1);
            EXPECT_NEAR ((double) levels["samplePeakDbfs"], -20.0, 0.1);
            // A steady tone has no loudness range.
            EXPECT_NEAR ((double) levels["loudnessRangeLu"], 0.0, 0.1);
        }
    }
}

// Each bad request must fail on one line, before anything is created or changed in any folder.
TEST_F (RenderBatch, EveryRefusalLeavesTheFoldersAsTheyWere)
{
    writeAudio (file ("a.wav"), busSignal (2, 0.2, 48000.0), 48000.0, 24);
    writeAudio (file ("b.wav"), busSignal (2, 0.2, 48000.0), 48000.0, 24);
    ASSERT_TRUE (file ("more").createDirectory());
    writeAudio (file ("more/a.wav"), busSignal (1, 0.2, 48000.0), 48000.0, 24);
    ASSERT_TRUE (file ("out").createDirectory());
    writeAudio (file ("out/kept.wav"), busSignal (1, 0.2, 48000.0), 48000.0, 24);
    // A snapshot of the tree and of the existing output's bytes, checked after every case.
    const auto before = filesInDirectory();
    const auto kept = file ("out/kept.wav").loadFileAsString();

    struct Case
    {
        const char* name;
        std::vector<juce::String> arguments;
        std::vector<const char*> message; // all of these, on the one line
    };

    // The cases cover outputs, plots and reports that would clash with inputs or with each other,
    // values the parameters refuse, missing output folders, and reports in folders that are
    // missing. Case 14 names out/kept.wav as its output, and the check at 247 proves the file was
    // not touched.
    const Case cases[] = {
        { "output replaces the input", { "{dir}/a.wav", "{dir}/a.wav" }, { "would replace the input {dir}/a.wav" } },
        { "output folder is the input folder", { "{dir}", "-o", "{dir}" }, { "would replace the input {dir}/a.wav" } },
        { "plot replaces the input", { "{dir}/a.wav", "{dir}/new.wav", "--plot", "{dir}/a.wav" }, { "the plot of a.wav would replace the input" } },
        { "report replaces an output", { "{dir}/a.wav", "-o", "{dir}/new", "--report", "{dir}/new/a.wav" }, { "would both be written to" } },
        { "two inputs, one output name", { "{dir}/a.wav", "{dir}/more/a.wav", "-o", "{dir}/new" },
          { "{dir}/a.wav and {dir}/more/a.wav would both be written to {dir}/new/a.wav" } },
        { "unknown name", { "--set", "loudness=3dB", "{dir}/a.wav", "-o", "{dir}/new" }, { "unknown parameter ID loudness", "accepted: " } },
        { "missing unit", { "--set", "trim=-3", "{dir}/a.wav", "-o", "{dir}/new" }, { "the unit is required", "accepted: " } },
        { "wrong unit", { "--set", "amount=62dB", "{dir}/a.wav", "-o", "{dir}/new" }, { "unknown unit", "accepted: " } },
        { "out of range", { "--set", "out=+7.0dB", "{dir}/a.wav", "-o", "{dir}/new" }, { "outside -6.0..6.0dB", "accepted: " } },
        { "finer than the display", { "--set", "amount=62.5%", "{dir}/a.wav", "-o", "{dir}/new" }, { "whole numbers", "accepted: " } },
        { "switch neither on nor off", { "--set", "enable=maybe", "{dir}/a.wav", "-o", "{dir}/new" }, { "on or off", "accepted: " } },
        { "folder without -o", { "{dir}/more", "{dir}/new.wav" }, { "needs an output folder" } },
        { "several inputs without -o", { "{dir}/a.wav", "{dir}/b.wav", "{dir}/new.wav" }, { "need an output folder" } },
        { "report in a missing folder, output there already", { "{dir}/a.wav", "{dir}/out/kept.wav", "--report", "{dir}/absent/r.json" },
          { "cannot write {dir}/absent/r.json", "nothing written" } },
        { "plot folder is a file", { "{dir}/a.wav", "{dir}/b.wav", "-o", "{dir}/out", "--plot", "{dir}/a.wav" }, { "--plot needs a folder" } },
        { "report in a missing folder, batch into a new folder", { "{dir}/a.wav", "{dir}/b.wav", "-o", "{dir}/new", "--report", "{dir}/absent/r.json" },
          { "cannot write {dir}/absent/r.json" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = run (c.arguments);
        // Exit code 1 for every refusal.
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.output.startsWith ("quilven-render: ")) << result.output;
        // Trailing newlines are trimmed first, so only a second line fails this.
        EXPECT_FALSE (result.output.trimEnd().containsChar ('\n')) << result.output;

        // Message parts also pass through inDirectory, so {dir} in them matches the real paths
        // printed.
        for (const auto* part : c.message)
            EXPECT_TRUE (result.output.contains (inDirectory (part))) << result.output;

        // Not even an empty new folder or a temporary file may be left.
        EXPECT_EQ (filesInDirectory(), before);
        EXPECT_EQ (file ("out/kept.wav").loadFileAsString(), kept);
    }
}

// An interrupted run may leave no temporary file behind, and the file being written must keep its
// earlier content.
TEST_F (RenderBatch, InterruptionLeavesNoUnfinishedFileAndReplacesNothing)
{
    // One long file onto an output that exists, and a batch of three one at a time into a folder
    // where the outputs exist. The run is interrupted while a file is on its way: its temporary
    // file exists from before rendering until it is complete and renamed. The long file leaves a
    // couple of seconds between the two even under Wine.
    struct Case
    {
        const char* name;
        std::vector<const char*> inputs;
        double seconds;
        std::vector<juce::String> arguments;
    };

    const Case cases[] = {
        { "one file", { "long" }, 60.0, { "{dir}/long.wav", "{dir}/out/long.wav" } },
        { "a batch", { "one", "two", "three" }, 20.0, { "--jobs", "1", "{dir}/one.wav", "{dir}/two.wav", "{dir}/three.wav", "-o", "{dir}/out" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // out is made afresh for each case and deleted at the end of it.
        ASSERT_TRUE (file ("out").createDirectory());
        // The bytes of each existing output, keyed by file name.
        std::map<juce::String, juce::MemoryBlock> before;

        for (const auto* name : c.inputs)
        {
            writeAudio (file (juce::String (name) + ".wav"), busSignal (2, c.seconds, 48000.0), 48000.0, 24);
            const auto output = file ("out").getChildFile (juce::String (name) + ".wav");
            // Existing outputs have a different rate, length and depth, so any replacement shows
            // in their content.
            writeAudio (output, busSignal (2, 0.5, 44100.0), 44100.0, 16);
            // operator[] creates the map entry, and loadFileAsData fills it.
            ASSERT_TRUE (output.loadFileAsData (before[output.getFileName()]));
        }

        // BackgroundRun takes the executable as the command's first element, unlike run.
        juce::StringArray command { renderTool.getFullPathName(), "--bundle", builtBundle.getFullPathName() };

        for (const auto& argument : c.arguments)
            command.add (inDirectory (argument));

        // Gives the name of the first *.partial file in out, or an empty string; the loop returns
        // on its first entry.
        auto unfinished = [&]
        {
            for (const auto& entry : juce::RangedDirectoryIterator (file ("out"), false, "*.partial", juce::File::findFiles))
                return entry.getFile().getFileName();

            return juce::String();
        };

        BackgroundRun run (command);
        ASSERT_TRUE (run.started());
        juce::String seen;

        // Polls every 5 ms, at most 6000 times: at least 30 s of waiting for a temporary file to
        // appear.
        for (int i = 0; i < 6000 && seen.isEmpty(); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            seen = unfinished();
        }

        ASSERT_TRUE (seen.isNotEmpty()) << "no file was under way";
        // Interrupts while the temporary file is known to exist.
        run.interrupt();
        // Holds a description only when the process ended some way other than by the interrupt.
        const auto ending = run.endingOtherThanInterrupted();
        EXPECT_FALSE (ending.has_value()) << ending.value_or ("");

        // Neither any temporary file nor the one seen may remain.
        EXPECT_EQ (unfinished(), "") << "left behind";
        EXPECT_FALSE (file ("out").getChildFile (seen).exists());

        // The file under way still holds what it held; one finished before is whole.
        const auto underWay = seen.substring (1).upToLastOccurrenceOf (".", false, false).upToLastOccurrenceOf (".", false, false);

        for (const auto& [name, bytes] : before)
        {
            SCOPED_TRACE (name);
            juce::MemoryBlock now;
            ASSERT_TRUE (file ("out").getChildFile (name).loadFileAsData (now));

            // The file being written when the run stopped must be byte for byte what it was.
            if (name == underWay)
                EXPECT_TRUE (now == bytes) << "replaced";
            else
                EXPECT_TRUE (now == bytes || readWav (file ("out").getChildFile (name)).samples.getNumSamples() == (int) (c.seconds * 48000));
        }

        ASSERT_TRUE (file ("out").deleteRecursively());
    }
}

TEST_F (RenderBatch, OnATerminalOneLiveProgressLineRunsUnderTheResultLines)
{
    for (const auto* name : { "one", "two" })
        writeAudio (file (juce::String (name) + ".wav"), busSignal (2, 2.0, 48000.0), 48000.0, 24);

    const auto run = runOnTerminal ({ renderTool.getFullPathName(), "--bundle", builtBundle.getFullPathName(),
                                      file ("one.wav").getFullPathName(), file ("two.wav").getFullPathName(), "-o",
                                      file ("out").getFullPathName() });

    // runOnTerminal gives no result where a terminal cannot be read back, and the test skips.
    if (! run)
        GTEST_SKIP() << "this system gives the test no terminal to read back";

    EXPECT_EQ (run->exitCode, 0) << run->seen;

    // Drawn over and over in place, cleared before each result line and at the end.
    const juce::String text (run->seen);
    // Each redraw starts with a carriage return and ESC [K, which clear the line. The first draw
    // shows 0/2 files.
    EXPECT_TRUE (text.contains ("\r\033[K0/2 files, ")) << run->seen;
    EXPECT_TRUE (text.contains ("% of the audio, ")) << run->seen;
    // The files may finish in either order, but each result line clears the progress line before
    // it is printed.
    EXPECT_TRUE (text.contains ("\r\033[Krendered one.wav -> ") || text.contains ("\r\033[Krendered two.wav -> ")) << run->seen;
    // The summary line clears the last progress line too.
    EXPECT_TRUE (text.contains ("\r\033[K2 files: 2 rendered, 0 failed")) << run->seen;
}

TEST_F (RenderBatch, AFolderOfOddFilesIsReportedFileByFileInValidJson)
{
    // The test skips where the file system cannot make names from arbitrary bytes.
    if (! fileNamesAreBytes)
        GTEST_SKIP() << "the odd names (control characters, quotes, backslashes, bytes that are not UTF-8) cannot be made here";

    // Files in the report: the five named ones, cut short, empty, one sample and the non-UTF-8
    // name, which make 9. Six are rendered and three fail.
    ASSERT_TRUE (file ("in").createDirectory());
    const auto good = busSignal (2, 1.0, 48000.0);

    // Names a report must escape, an extension in capitals, files to leave alone.
    for (const auto* name : { "UPPER.WAV", "bell \a.wav", "quote \" and back\\slash.wav", "\xe6\x97\xa5\xe6\x9c\xac.flac.wav", "tab\t.Aiff.wav" })
        writeAudio (file ("in").getChildFile (juce::String::fromUTF8 (name)), good, 48000.0, 24);

    writeAudio (file ("in/.hidden.wav"), good, 48000.0, 24);
    // A file that is not audio is left out, unlike broken.wav in the first test, which has a .wav
    // name.
    ASSERT_TRUE (file ("in/notes.txt").replaceWithText ("not audio\n"));

    // Cut short: the header says 1 s, 0.5 s is there.
    writeAudio (file ("in/cut short.wav"), good, 48000.0, 24);
    // 24000 frames × 2 channels × 3 bytes is 144000 bytes, half the 48000 frames, while the header
    // still gives 1 s.
    const auto whole = file ("in/cut short.wav").getSize();
    std::filesystem::resize_file (file ("in/cut short.wav").getFullPathName().toRawUTF8(), (std::uintmax_t) whole - 24000 * 6);

    // A buffer with no frames, so the file has a header and no audio.
    writeAudio (file ("in/empty.wav"), juce::AudioBuffer<float> (2, 0), 48000.0, 24);
    // 1/48000 s at 48000 Hz is one frame, which fails as too short to measure.
    writeAudio (file ("in/one sample.wav"), busSignal (2, 1.0 / 48000.0, 48000.0), 48000.0, 24);

    // A name that is not UTF-8 (Latin-1 "cafe" with an acute e).
    ASSERT_TRUE (std::ofstream (file ("in").getFullPathName().toStdString() + "/caf\xe9.wav").is_open());

    const auto result = run ({ "{dir}/in", "-o", "{dir}/out", "--report", "{dir}/report.json" });
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("9 files: 6 rendered, 3 failed")) << result.output;
    EXPECT_TRUE (result.output.contains ("FAILED   caf\\xE9.wav: the file name is not valid UTF-8")) << result.output;
    EXPECT_TRUE (result.output.contains ("FAILED   empty.wav: no audio in")) << result.output;
    EXPECT_TRUE (result.output.contains ("FAILED   one sample.wav: only 1 sample(s), too short to measure")) << result.output;
    EXPECT_TRUE (result.output.contains ("warning: cut short.wav: the file is cut short: its header gives 1.00 s, only 0.50 s are present"))
        << result.output;
    // The output holds only the 24000 frames present in the input.
    EXPECT_EQ (readWav (file ("out/cut short.wav")).samples.getNumSamples(), 24000);
    EXPECT_FALSE (file ("out/.hidden.wav").exists());

    const auto text = file ("report.json").loadFileAsString();
    // The report is written without carriage returns.
    EXPECT_FALSE (text.containsChar ('\r'));
    nlohmann::json report;
    // nlohmann throws on text that is not valid JSON, such as a control character in a name
    // written without escaping.
    ASSERT_NO_THROW (report = nlohmann::json::parse (text.toStdString())) << text;

    EXPECT_EQ (report["tool"]["name"], "quilven-render");
    EXPECT_EQ (report["plugin"]["version"], report["tool"]["version"]);
    EXPECT_TRUE (juce::Time::fromISO8601 (report["date"].get<std::string>()).toMilliseconds() > 0) << report["date"];
    // Six parameters; with no --set given, dbAmount is reported at 0.5, shown as "50 %".
    ASSERT_EQ (report["settings"]["parameters"].size(), 6u);
    EXPECT_EQ (report["settings"]["parameters"][2], (nlohmann::json { { "id", "dbAmount" }, { "value", 0.5 }, { "shown", "50 %" } }));
    EXPECT_EQ (report["rendered"], 6);
    EXPECT_EQ (report["failed"], 3);

    std::set<std::string> inputs;

    for (const auto& entry : report["files"])
    {
        const auto input = juce::String::fromUTF8 (entry["input"].get<std::string>().c_str());
        SCOPED_TRACE (input);
        inputs.insert (juce::File (input).getFileName().toStdString());

        // A failed entry must carry no outputLevels.
        if (! entry["rendered"].get<bool>())
        {
            EXPECT_FALSE (entry.contains ("outputLevels")) << "a failure reported like a result";
            continue;
        }

        // Levels to the hundredth of a decibel that they mean.
        for (const auto* side : { "inputLevels", "outputLevels" })
            for (const auto& [key, value] : entry[side].items())
                EXPECT_NEAR (value.get<double>() * 100.0, std::round (value.get<double>() * 100.0), 1.0e-6) << key;
    }

    // Every counted input appears, failures included; the set ignores the report's order.
    EXPECT_EQ (inputs, (std::set<std::string> { "UPPER.WAV", "bell \a.wav", "quote \" and back\\slash.wav", "\xe6\x97\xa5\xe6\x9c\xac.flac.wav",
                                                "tab\t.Aiff.wav", "cut short.wav", "empty.wav", "caf\\xE9.wav", "one sample.wav" }))
        << "every file is in the report";
}

// Temporary files left by ended processes are removed, while those of a process still running are
// kept.
TEST_F (RenderBatch, PartialFilesOfRunsThatAreGoneAreRemoved)
{
    writeAudio (file ("a.wav"), busSignal (2, 1.0, 48000.0), 48000.0, 24);
    ASSERT_TRUE (file ("out").createDirectory());

    // A process that has ended, and this one, which runs.
    const EndedProcess gone;
    ASSERT_GT (gone.id(), 0);
    // Temporary file names carry the writer's process id before "-0.partial"; this one belongs to
    // the ended process.
    const auto stale = file ("out/.old.wav." + juce::String (gone.id()) + "-0.partial");
    // This one carries the test's own process id, which is still running.
    const auto live = file ("out/.other.wav." + juce::String (processId()) + "-0.partial");
    ASSERT_TRUE (stale.replaceWithText ("unfinished"));
    ASSERT_TRUE (live.replaceWithText ("still being written"));

    const auto result = run ({ "{dir}/a.wav", "-o", "{dir}/out" });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    // The stale file is gone after a run that succeeds.
    EXPECT_FALSE (stale.exists());
    // The live one is still there, because its process has not ended.
    EXPECT_TRUE (live.exists());
}
