/*
 * Turns the command-line arguments into an Options value and throws a Failure on any refusal,
 * before anything is rendered or written. parseOptions walks the arguments once. Options that take
 * a value consume the next argument through the value lambda, flags set booleans, and any other
 * argument not starting with "-" is kept as positional. After the loop, cross-option checks and
 * the number of positionals decide the mode: demo or list, one INPUT with one OUTPUT, or several
 * inputs into an output folder.
 */
#include "Options.h"

#include "Failure.h"

#include <iostream>

namespace
{
// Printed verbatim by --help; the option spellings in it must match those tested in parseOptions.
const char* const usage = R"(usage: quilven-render [options] INPUT OUTPUT
       quilven-render [options] INPUT... -o FOLDER
       quilven-render [options] --list
       quilven-render --make-demo OUTPUT

Runs the Quilven plug-in bundle over audio files (WAV, AIFF or FLAC; mono or stereo) and writes
WAV files with the same sample rate and channel count. One INPUT gives one OUTPUT file; with -o,
every INPUT file, and every audio file directly inside an INPUT folder, is rendered into FOLDER
under its own base name (song.flac -> FOLDER/song.wav), on all cores with the same settings.
A file that cannot be read is reported on its own line, the others are still rendered, and the
exit code is 1. Nothing is written when the command line is refused, and an interrupted run
(Ctrl-C) leaves no unfinished file behind.

options:
  -o, --output FOLDER render every INPUT into FOLDER (created if needed)
  --jobs N            render N files at a time, one plug-in instance each (default: one per core)
  --bundle PATH       the Quilven.vst3 bundle (default: the installed one, Linux:
                      ~/.vst3/Quilven.vst3, else /usr/lib/vst3/Quilven.vst3,
                      Windows: %CommonProgramFiles%\VST3\Quilven.vst3)
  --set NAME=VALUE    set a parameter in the units the editor shows, names in any case:
                        enable=on|off  trim=-12..0dB  amount=0..100%  wide=0..100%
                        bass=0..100%   out=-6.0..6.0dB
                      with the display's rounding (whole dB and percent, Out to 0.1 dB),
                      or by ID with a plain value from 0 to 1: --set dbAmount=0.7
                      (IDs: dbEnable dbTrim dbAmount dbWide dbBass dbOut)
  --preset NAME|FILE  start from a factory preset, by name in any case (--list shows them), or
                      from a VST3 preset file (.vstpreset); after --state-in, before any --set
  --list              print every parameter: ID, range, default and current value, plain and
                      in the editor's units (after --state-in, --preset and --set), and the
                      factory presets, then exit
  --state-in FILE     load a plug-in state saved with --state-out before any --set
  --state-out FILE    save the plug-in state (also with --list, without rendering)
  --block N           block size in samples (default 512)
  --float             write 32-bit float samples (default: integers of the input's 16 or 24 bits,
                      24 for other inputs)
  --match-loudness    scale each output so that its integrated loudness (LUFS) equals its
                      input's, to compare the glue and not the level. Where that would put the
                      true peak over the ceiling, the file gets only as much gain as leaves its
                      measured true peak at the ceiling, and a warning says how far it falls short
  --ceiling DBTP      the highest true peak --match-loudness gives a file, in dBTP, from -20
                      to 0 (default -1.0), met by the file as written
  --plot PATH         also draw the input and output levels (RMS over 20 ms, dBFS) with their
                      integrated loudness, and the gain reduction over time, into a 1200x500
                      PNG: the file PATH, or with -o one PNG per file in the folder PATH
  --report FILE       write the settings and every file's loudness (integrated LUFS, range LU),
                      sample and true peaks, clipped samples and gain reduction, input and
                      output as written, as JSON
  --make-demo OUTPUT  write a generated 8-second stereo demo mix as 24-bit WAV and exit
  --help              show this text

Loudness is measured after EBU R 128 with libebur128, the loudness range from short-term
loudness 10 times a second (EBU Tech 3342), the true peak 16 times oversampled (ITU-R BS.1770);
a mono file counts as played over both loudspeakers. Output levels describe the file written.
)";

juce::File fileArgument (const juce::String& path)
{
    // Relative paths resolve against the current working directory; absolute paths stay as given.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

double ceilingValue (const juce::String& text)
{
    // Drops a trailing "dBTP" in any case, so "-1.5 dBTP", "-1.5dbtp" and "-1.5" all leave "-1.5".
    const auto number = text.trim().upToLastOccurrenceOf ("dBTP", false, true).trim();
    const double value = number.getDoubleValue();

    // getDoubleValue reads only a leading number, so the character check refuses text like
    // "-0.5x". The negated range test also refuses NaN.
    if (number.isEmpty() || ! number.containsOnly ("+-0123456789.") || ! (value >= -20.0 && value <= 0.0))
        throw Failure { "--ceiling must be a true peak from -20 to 0 dBTP (--ceiling -1.0), not " + text };

    return value;
}

int wholeNumber (const juce::String& text, int low, int high, const juce::String& what)
{
    const int value = text.getIntValue();

    // Digits only, so signs and decimals are refused. At most six digits keeps getIntValue from
    // overflowing before the range check; "0512" is accepted as 512.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 6 || value < low || value > high)
        throw Failure { what + " must be a whole number from " + juce::String (low) + " to " + juce::String (high) + ", not " + text };

    return value;
}
} // namespace

Options parseOptions (const juce::StringArray& args)
{
    Options options;
    juce::StringArray positional;
    bool ceilingGiven = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Advances i past the value it returns, so that value is never read again as an option or
        // a positional; throws when the option is the last argument.
        auto value = [&]
        {
            if (i + 1 >= args.size())
                throw Failure { arg + " needs a value" };

            return args[++i];
        };

        if (arg == "--help")
        {
            std::cout << usage;
            // Exits at once, so no argument after --help is checked.
            std::exit (0);
        }
        else if (arg == "--bundle")                 options.bundle = fileArgument (value());
        else if (arg == "--state-in")               options.stateIn = fileArgument (value());
        else if (arg == "--state-out")              options.stateOut = fileArgument (value());
        else if (arg == "--preset")                 options.preset = value();
        else if (arg == "--plot")                   options.plot = fileArgument (value());
        else if (arg == "--report")                 options.report = fileArgument (value());
        else if (arg == "-o" || arg == "--output")  options.outputFolder = fileArgument (value());
        else if (arg == "--make-demo")              options.demo = fileArgument (value());
        else if (arg == "--float")                  options.floatOutput = true;
        else if (arg == "--match-loudness")         options.matchLoudness = true;
        else if (arg == "--list")                   options.list = true;
        else if (arg == "--block")                  options.blockSize = wholeNumber (value(), 1, 65536, "block size");
        else if (arg == "--jobs")                   options.jobs = wholeNumber (value(), 1, 64, "--jobs");
        else if (arg == "--ceiling")
        {
            options.ceilingDbtp = ceilingValue (value());
            ceilingGiven = true;
        }
        else if (arg == "--set")
        {
            // parseSetting returns the canonical ID, so "amount=50%" and "dbAmount=0.5" count as
            // the same parameter here.
            const auto setting = parseSetting (value());

            for (const auto& earlier : options.settings)
                if (earlier.id == setting.id)
                    throw Failure { "--set " + setting.id + " is given twice; give each parameter once" };

            options.settings.push_back (setting);
        }
        else if (arg.startsWith ("-") && arg != "-")
            throw Failure { "unknown option " + arg + " (see --help)" };
        else
            positional.add (arg);
    }

    // Checked after the loop, so the order of --ceiling and --match-loudness does not matter.
    if (ceilingGiven && ! options.matchLoudness)
        throw Failure { "--ceiling limits --match-loudness, which is not given" };

    // --make-demo and --list need no inputs and return early. If both are given, the message names
    // --list.
    if (options.demo != juce::File() || options.list)
    {
        if (! positional.isEmpty() || options.outputFolder != juce::File())
            throw Failure { juce::String (options.list ? "--list" : "--make-demo") + " takes no INPUT or OUTPUT" };

        return options;
    }

    // Without -o, exactly two positionals are needed, and the second one is the output.
    if (options.outputFolder == juce::File())
    {
        if (positional.size() > 2)
            throw Failure { "several inputs need an output folder: INPUT... -o FOLDER (see --help)" };

        if (positional.size() != 2)
            throw Failure { "need INPUT and OUTPUT (see --help)" };

        options.output = fileArgument (positional[1]);
        // Removing the output leaves the single input as the only positional.
        positional.remove (1);
    }
    else if (positional.isEmpty())
    {
        // With -o, every positional is an input, and at least one is required.
        throw Failure { "need at least one INPUT to render into " + options.outputFolder.getFullPathName() };
    }

    for (const auto& path : positional)
        options.inputs.add (fileArgument (path));

    return options;
}
