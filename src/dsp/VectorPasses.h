#pragma once

/** The passes of the engine that work on several frames at a time, and the plain data they
    share with the rest of the engine. The passes are compiled once for every instruction set
    (VectorPasses_baseline.cpp, VectorPasses_avx2.cpp); the engine takes the widest the CPU has. */
namespace quilven::dsp
{
/** Frames per chunk: enough that the per-chunk work is shared out thinly, few enough that the
    chunk's working arrays stay small on the stack. */
inline constexpr int chunkLength = 64;

/** One band's static curve: threshold and knee half-width in dB, and the magnitude below which a
    sample lies clearly below the knee. */
struct Curve
{
    double threshold, kneeHalfWidth, quietBelow;
};

/** The working arrays of one chunk, one slot per frame and three more, so that the passes can
    always read whole groups of up to four frames (the spare slots hold silence). */
struct Chunk
{
    static constexpr int slots = chunkLength + 3;

    alignas (16) double xL[slots], xR[slots];         // conditioned, trimmed and driven input
    alignas (16) double yL[slots], yR[slots];         // bass bands
    alignas (16) double peak[slots], meanSquare[slots];
    alignas (16) double mid[slots], side[slots];
    alignas (16) double reductionBass[slots], reductionMid[slots], reductionSide[slots];
    alignas (16) double releaseBass[slots], releaseMid[slots], releaseSide[slots];
    alignas (16) double envelopeBass[slots], envelopeMid[slots], envelopeSide[slots];
};

/** What the passes need besides the chunk, fixed for one chunk. */
struct ChunkSettings
{
    Curve bass, mid, side;
    double sampleRate, holdCoefficient, outputScale;
};

struct VectorPasses
{
    /** Mid and side, the three bands' reductions and release coefficients from the filtered
        chunk; returns the deepest reduction of the chunk (in dB, positive; NaNs passed over). */
    double (*reduce) (Chunk&, int numFrames, const ChunkSettings&);

    /** The bands' gains from the envelopes, and the output; `outR` null in mono. */
    void (*output) (const Chunk&, double* outL, double* outR, int numFrames, const ChunkSettings&);
};

extern const VectorPasses baselinePasses;
extern const VectorPasses avx2Passes;

/** The widest passes the CPU running this can execute. */
const VectorPasses& widestVectorPasses();
} // namespace quilven::dsp
