// The engine's block-wise entry against its frame-by-frame one, and its vector passes for the
// widest instruction set the machine has against those for the x86-64 baseline: the same bits.

#include "dsp/BandSplit.h"
#include "dsp/DSP.h"
#include "dsp/VectorPasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Compares the stored bytes, not the values, so a NaN matches a NaN with the same payload and +0
// differs from -0, where == would fail on the NaN the material plants.
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

/** Music-like material with a NaN now and then, loud enough to drive every band into reduction
    and with quiet stretches where they release. */
std::vector<double> material (int samples, double rate, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<double> x ((size_t) samples);

    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        // Loud and quiet halves alternate in each 0.6 s period: t = 0.1 gives fmod 0.1 and level
        // 1.2, while t = 0.45 gives 0.45 and level 0.02.
        const double level = std::fmod (t, 0.6) < 0.3 ? 1.2 : 0.02;
        // A 50 Hz sine at 0.6 plus noise up to 0.3, both scaled by the level, so loud samples
        // reach at most 1.2 × 0.9 = 1.08.
        x[(size_t) i] = level * (0.6 * std::sin (6.283185307179586 * 50.0 * t) + 0.3 * noise (random));
    }

    x[1234] = std::numeric_limits<double>::quiet_NaN();
    return x;
}
} // namespace

TEST (BlockPath, GivesTheBitsOfFrameByFrameProcessingForAnyBlockSize)
{
    constexpr double rate = 44100.0;
    const int length = 44100;
    const auto left = material (length, rate, 1), right = material (length, rate, 2);
    const CDSP::Controls controls[] = { { 1.0, 0.5, 0.3, 0.0, 0.5 }, { 0.4, 1.0, 0.0, 1.0, 1.0 }, { 0.0, 0.0, 1.0, 0.5, 0.0 } };

    // Over 44100 frames, sizes 1, 3 and 100 divide evenly, while 64 leaves a last block of 4 (689
    // × 64 = 44096) and 512 one of 68 (86 × 512 = 44032), which the min below handles.
    for (const bool mono : { false, true })
        for (const int blockSize : { 1, 3, 64, 100, 512 })
            for (const auto& c : controls)
            {
                CDSP frames, blocks;
                frames.prepare (rate);
                blocks.prepare (rate);
                quilven::dsp::setBandSplit (frames, rate);
                quilven::dsp::setBandSplit (blocks, rate);

                // The block engine works in place on these copies, while the frame engine reads
                // the untouched left and right, so both get the same input.
                std::vector<double> blockL = left, blockR = right;

                for (int start = 0; start < length; start += blockSize)
                {
                    const int n = std::min (blockSize, length - start);
                    // In mono both input pointers point into blockL, so the right buffer is never
                    // handed over; the check after the blocks relies on this.
                    blocks.process (blockL.data() + start, mono ? blockL.data() + start : blockR.data() + start, n, rate, c, mono);

                    for (int i = start; i < start + n; ++i)
                    {
                        double outL = 0.0, outR = 0.0;
                        frames.DoProcess (left[(size_t) i], mono ? left[(size_t) i] : right[(size_t) i], &outL, &outR, rate,
                                          c.trim, c.amount, c.wide, c.bass, c.out, mono);
                        ASSERT_TRUE (sameBits (blockL[(size_t) i], outL)) << "block " << blockSize << " frame " << i;

                        if (! mono)
                            ASSERT_TRUE (sameBits (blockR[(size_t) i], outR)) << "block " << blockSize << " frame " << i;
                    }

                    // Zeroing both after every block makes each comparison cover only that block's
                    // frames, so a difference is reported at the block where it first appears.
                    ASSERT_TRUE (sameBits (blocks.maxReduction, frames.maxReduction)) << "block " << blockSize;
                    blocks.maxReduction = frames.maxReduction = 0.0;
                }

                if (mono)
                    EXPECT_EQ (std::memcmp (blockR.data(), right.data(), sizeof (double) * right.size()), 0)
                        << "the right channel is left alone in mono";
            }
}

TEST (BlockPath, WidestVectorPassesGiveTheBaselinesBits)
{
    using namespace quilven::dsp;

    // The passes are compared by address: if the widest set is the baseline object itself, the
    // test would only compare it with itself.
    if (&widestVectorPasses() == &baselinePasses)
        GTEST_SKIP() << "this machine runs the baseline passes only";

    std::mt19937 random (5);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    const ChunkSettings settings { { 0.0, 15.0, 0.17 }, { 0.0, 22.0, 0.079 }, { -11.0, 22.0, 0.018 }, 48000.0, 0.9997, 0.7 };

    for (const int frames : { chunkLength, 1, 2, 3, 5, 63 })
    {
        Chunk filled;

        // Silence, tiny values, ordinary and loud samples, and a NaN; envelopes from 0 down to
        // a deep reduction.
        for (int i = 0; i < Chunk::slots; ++i)
        {
            // The checks run in order: i = 35 gives 0 (7 is tested before 5), i = 15 gives 1e-9 (5
            // before 3), i = 9 gives 30 and i = 1 gives 1.
            const double scale = i % 7 == 0 ? 0.0 : i % 5 == 0 ? 1e-9 : i % 3 == 0 ? 30.0 : 1.0;
            filled.xL[i] = scale * unit (random);
            filled.xR[i] = scale * unit (random);
            filled.yL[i] = scale * unit (random);
            // Slot 9 holds the only NaN; of the listed counts, 63 reaches it and 1, 2, 3 and 5
            // stop short.
            filled.yR[i] = i == 9 ? std::numeric_limits<double>::quiet_NaN() : scale * unit (random);
            filled.peak[i] = std::abs (filled.yL[i]);
            filled.meanSquare[i] = 0.5 * unit (random) + 0.5;
            filled.envelopeBass[i] = 40.0 * (unit (random) - 1.0);
            filled.envelopeMid[i] = i % 4 == 0 ? 0.0 : 10.0 * (unit (random) - 1.0);
            filled.envelopeSide[i] = 700.0 * (unit (random) - 1.0);
        }

        Chunk baseline = filled, widest = filled;
        EXPECT_TRUE (sameBits (baselinePasses.reduce (baseline, frames, settings), widestVectorPasses().reduce (widest, frames, settings)))
            << frames << " frames";

        // Both buffers start at -1.0 and are compared in full, slots past frames included, so a
        // pass that writes where the other does not shows up.
        std::vector<double> outBaseline (2 * chunkLength, -1.0), outWidest (2 * chunkLength, -1.0);
        baselinePasses.output (baseline, outBaseline.data(), outBaseline.data() + chunkLength, frames, settings);
        widestVectorPasses().output (widest, outWidest.data(), outWidest.data() + chunkLength, frames, settings);

        // Eight per-frame arrays of each chunk are compared through member pointers, over the
        // first frames entries only.
        for (int i = 0; i < frames; ++i)
            for (const auto member : { &Chunk::mid, &Chunk::side, &Chunk::reductionBass, &Chunk::reductionMid,
                                       &Chunk::reductionSide, &Chunk::releaseBass, &Chunk::releaseMid, &Chunk::releaseSide })
                ASSERT_TRUE (sameBits ((baseline.*member)[i], (widest.*member)[i])) << frames << " frames, frame " << i;

        for (size_t i = 0; i < outBaseline.size(); ++i)
            ASSERT_TRUE (sameBits (outBaseline[i], outWidest[i])) << frames << " frames, output " << i;
    }
}
