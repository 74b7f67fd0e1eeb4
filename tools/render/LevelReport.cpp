/*
 * Measures a rendering in 20 ms windows. Each window's input and output sums of squares and peaks
 * give one plotted entry (RMS levels and gain reduction) and are added to running totals, which
 * become the whole-file peak and RMS at the end. A window's gain reduction is how far its
 * output-to-input power ratio falls below uncompressedGainDb, and it counts only when the input
 * window is above -60 dBFS.
 */
#include "LevelReport.h"

#include <cmath>

namespace
{
double toDb (double linear)
{
    // Silence maps to a finite -200 dB, so the report and plot never hold minus infinity.
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -200.0;
}

struct Sums
{
    double peak = 0.0, squares = 0.0;

    // Reads the output over the input's channel and sample range, so the output buffer must be at
    // least that large.
    void add (const juce::AudioBuffer<float>& audio, int start, int n)
    {
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = start; i < start + n; ++i)
            {
                const double v = audio.getSample (ch, i);
                peak = std::max (peak, std::abs (v));
                squares += v * v;
            }
    }
};
} // namespace

LevelReport LevelReport::measure (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                                  double sampleRate, double uncompressedGainDb)
{
    LevelReport report;
    // At 48000 Hz the window is 960 samples, and at 44100 Hz it is 882; the window is never below
    // one sample.
    const int window = std::max (1, (int) (sampleRate * 0.02));
    report.windowSeconds = window / sampleRate;
    const int total = input.getNumSamples();
    report.seconds = total / sampleRate;
    // At least 1, so an empty buffer gives RMS sqrt(0/1) = 0, that is -200 dB, instead of dividing
    // by zero.
    const double count = std::max (1.0, (double) total * input.getNumChannels());
    Sums in, out;
    double reductionSum = 0.0;
    int activeWindows = 0;

    for (int start = 0; start < total; start += window)
    {
        const int n = std::min (window, total - start);
        Sums inWindow, outWindow;
        inWindow.add (input, start, n);
        outWindow.add (output, start, n);
        in.peak = std::max (in.peak, inWindow.peak);
        in.squares += inWindow.squares;
        out.peak = std::max (out.peak, outWindow.peak);
        out.squares += outWindow.squares;

        const double samplesInWindow = (double) n * input.getNumChannels();
        const double inputRmsDb = toDb (std::sqrt (inWindow.squares / samplesInWindow));
        const double outputRmsDb = toDb (std::sqrt (outWindow.squares / samplesInWindow));
        float reduction = 0.0f;

        // Quiet windows say nothing about the compressor.
        if (inputRmsDb > -60.0)
        {
            // The 1e-30 floor keeps the logarithm finite for silent output; the input sum is
            // positive inside this branch. With uncompressedGainDb 0 and output power a quarter of
            // the input, gainDb is about -6.02 and the reduction is 6.02 dB.
            const double gainDb = 10.0 * std::log10 (std::max (outWindow.squares, 1e-30) / inWindow.squares);
            reduction = (float) std::max (0.0, uncompressedGainDb - gainDb);
            reductionSum += reduction;
            ++activeWindows;
        }

        report.windows.add ({ (float) inputRmsDb, (float) outputRmsDb, reduction });
        report.maxReductionDb = std::max (report.maxReductionDb, (double) reduction);
    }

    report.inputPeakDb = toDb (in.peak);
    report.inputRmsDb = toDb (std::sqrt (in.squares / count));
    report.outputPeakDb = toDb (out.peak);
    report.outputRmsDb = toDb (std::sqrt (out.squares / count));
    // Averaged over the counted windows only, and 0 when none passed the -60 dBFS gate.
    report.averageReductionDb = activeWindows > 0 ? reductionSum / activeWindows : 0.0;
    return report;
}

juce::String LevelReport::describe() const
{
    auto db = [] (double v) { return juce::String (v, 1) + " dBFS"; };
    return "input   peak " + db (inputPeakDb) + ", RMS " + db (inputRmsDb) + "\n"
         + "output  peak " + db (outputPeakDb) + ", RMS " + db (outputRmsDb) + "\n"
         + "gain reduction  largest " + juce::String (maxReductionDb, 1) + " dB, average "
         + juce::String (averageReductionDb, 1) + " dB";
}
