#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

/** The exponential and the natural logarithm the engine needs at every sample, as plain
    polynomials in double precision, two values at a time: the engine works through a block in
    pairs of samples. The C library's versions cost a call and several branches each, one value
    at a time, and the engine needs up to ten per sample frame.

    Pairs are the compiler's vector extension over two doubles, which is one SSE2 register on
    x86-64 (part of its baseline, so no run-time check is needed) and plain scalar code on any
    other target. No table, and no fused multiply-add is formed at the baseline, so every
    compiler that keeps to IEEE double arithmetic gives the same bits, on Linux and Windows alike.

    Error bounds (relative to the exact value, checked against the C library in the engine tests):
    - fastExp: the degree-13 Taylor polynomial's truncation on |r| <= ln 2 / 2 is below 6e-18,
      so the rounding of Horner's scheme dominates: within 3e-16 (under 2 units in the last place);
    - fastLog: the atanh series' truncation after z^9 / 21 (z <= 0.0295) is below 3e-17 of
      ln m; the result is within 3e-16 of ln x, or 3e-16 absolute near x = 1. */
namespace quilven::dsp
{
using Vec2 = double __attribute__ ((vector_size (16)));
using Bits2 = std::uint64_t __attribute__ ((vector_size (16)));

/** The result of comparing two pairs: all ones in a lane where it holds, zeros elsewhere. */
using Mask2 = Vec2;

inline Vec2 broadcast (double v) { return Vec2 { v, v }; }

inline Vec2 abs (Vec2 v)
{
    return reinterpret_cast<Vec2> (reinterpret_cast<Bits2> (v) & Bits2 { ~0ull >> 1, ~0ull >> 1 });
}

// Comparisons and selection through SSE2's own instructions where there are: written with the
// vector extension's operators, GCC turns each mask into integers and back, at some eight
// instructions a mask.
#if defined(__SSE2__)
inline Mask2 lessThan (Vec2 a, Vec2 b) { return _mm_cmplt_pd (a, b); }
inline Mask2 lessOrEqual (Vec2 a, Vec2 b) { return _mm_cmple_pd (a, b); }
inline Mask2 equalTo (Vec2 a, Vec2 b) { return _mm_cmpeq_pd (a, b); }
inline Mask2 notEqualTo (Vec2 a, Vec2 b) { return _mm_cmpneq_pd (a, b); }
inline Mask2 both (Mask2 a, Mask2 b) { return _mm_and_pd (a, b); }
inline Mask2 either (Mask2 a, Mask2 b) { return _mm_or_pd (a, b); }
inline bool allSet (Mask2 mask) { return _mm_movemask_pd (mask) == 3; }

/** a where the mask is set, b elsewhere. */
inline Vec2 select (Mask2 mask, Vec2 a, Vec2 b) { return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b)); }
#else
inline Mask2 fromComparison (decltype (Vec2 {} < Vec2 {}) m) { return reinterpret_cast<Mask2> (m); }
inline Mask2 lessThan (Vec2 a, Vec2 b) { return fromComparison (a < b); }
inline Mask2 lessOrEqual (Vec2 a, Vec2 b) { return fromComparison (a <= b); }
inline Mask2 equalTo (Vec2 a, Vec2 b) { return fromComparison (a == b); }
inline Mask2 notEqualTo (Vec2 a, Vec2 b) { return fromComparison (a != b); }
inline Mask2 both (Mask2 a, Mask2 b) { return reinterpret_cast<Mask2> (reinterpret_cast<Bits2> (a) & reinterpret_cast<Bits2> (b)); }
inline Mask2 either (Mask2 a, Mask2 b) { return reinterpret_cast<Mask2> (reinterpret_cast<Bits2> (a) | reinterpret_cast<Bits2> (b)); }
inline bool allSet (Mask2 mask) { return (reinterpret_cast<Bits2> (mask)[0] & reinterpret_cast<Bits2> (mask)[1]) != 0; }

/** a where the mask is set, b elsewhere. */
inline Vec2 select (Mask2 mask, Vec2 a, Vec2 b)
{
    const Bits2 m = reinterpret_cast<Bits2> (mask);
    return reinterpret_cast<Vec2> ((m & reinterpret_cast<Bits2> (a)) | (~m & reinterpret_cast<Bits2> (b)));
}
#endif

inline Mask2 greaterThan (Vec2 a, Vec2 b) { return lessThan (b, a); }

namespace fastmath
{
/** The polynomials' constants, each as a pair. They are defined in FastMath.cpp, out of the
    compiler's sight where they are used, so that each is read from memory by the instruction
    that needs it: a constant pair it can see, GCC builds from one double with two extra
    instructions at every use. */
struct Constants
{
    Vec2 expTaylor[12];                    // 1/13!, 1/12!, ..., 1/2! for Horner's scheme
    Vec2 logSeries[10];                    // 1/21, 1/19, ..., 1/3
    Vec2 one, half, log2e, shifter, ln2Hi, ln2Lo, expLow, expHigh;
    Vec2 smallestNormal, largest, sqrtTwo, exponentBias;
};

extern const Constants constants;

/** Each lane outside the polynomial's range replaced by the C library's result for it. */
template <typename Function>
Vec2 fixOutOfRange (Vec2 result, Vec2 x, Mask2 inRange, Function&& exact)
{
    for (int lane = 0; lane < 2; ++lane)
        if (reinterpret_cast<Bits2> (inRange)[lane] == 0)
            result[lane] = exact (x[lane]);

    return result;
}
} // namespace fastmath

/** e^x. Lanes whose result is not a normal double, and NaN, are the C library's. */
inline Vec2 fastExp (Vec2 x)
{
    const auto& c = fastmath::constants;
    const Mask2 inRange = both (greaterThan (x, c.expLow), lessThan (x, c.expHigh));

    // x = k ln 2 + r with k the nearest integer to x / ln 2: adding 1.5 * 2^52 rounds to it, and
    // leaves k in the low bits of the sum. ln 2 comes in two parts; the first has 32 significant
    // bits, so k times it is exact.
    const Vec2 shifted = x * c.log2e + c.shifter;
    const Vec2 k = shifted - c.shifter;
    const Vec2 r = (x - k * c.ln2Hi) - k * c.ln2Lo;

    // e^r = 1 + r + r^2 q(r), the two leading terms added last for accuracy.
    Vec2 q = c.expTaylor[0];

    for (int i = 1; i < 12; ++i)
        q = q * r + c.expTaylor[i];

    const Vec2 p = c.one + (r + (r * r) * q);

    // 2^k for k in -1021..1023, written straight into the exponent field.
    const Bits2 kBits = reinterpret_cast<Bits2> (shifted) - reinterpret_cast<Bits2> (c.shifter);
    const Vec2 result = p * reinterpret_cast<Vec2> ((kBits + 1023u) << 52);

    if (__builtin_expect (! allSet (inRange), 0))
        return fastmath::fixOutOfRange (result, x, inRange, [] (double a) { return std::exp (a); });

    return result;
}

/** ln x. Lanes that are not positive normal doubles, and NaN, are the C library's. */
inline Vec2 fastLog (Vec2 x)
{
    const auto& c = fastmath::constants;
    const Mask2 inRange = both (lessOrEqual (c.smallestNormal, x), lessOrEqual (x, c.largest));
    const Bits2 bits = reinterpret_cast<Bits2> (x);

    // x = m 2^e with m in [sqrt(1/2), sqrt(2)), so that |ln m| stays below ln 2 / 2. The biased
    // exponent becomes a double by writing it below the 2^52 of a double's significand.
    const Vec2 m1 = reinterpret_cast<Vec2> ((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const Vec2 e1 = reinterpret_cast<Vec2> ((bits >> 52) | 0x4330000000000000ull) - c.exponentBias;
    const Mask2 high = greaterThan (m1, c.sqrtTwo);
    const Vec2 m = select (high, m1 * c.half, m1);
    const Vec2 e = select (high, e1 + c.one, e1);

    // ln m = 2 atanh (s) = 2 s (1 + z/3 + z^2/5 + ...), s = (m - 1) / (m + 1), z = s^2 <= 0.0295.
    const Vec2 s = (m - c.one) / (m + c.one);
    const Vec2 z = s * s;
    Vec2 t = c.logSeries[0];

    for (int i = 1; i < 10; ++i)
        t = t * z + c.logSeries[i];

    const Vec2 twoS = s + s;
    const Vec2 lnM = twoS + twoS * (z * t);
    const Vec2 result = e * c.ln2Hi + (e * c.ln2Lo + lnM);

    if (__builtin_expect (! allSet (inRange), 0))
        return fastmath::fixOutOfRange (result, x, inRange, [] (double a) { return std::log (a); });

    return result;
}

inline double fastExp (double x) { return fastExp (broadcast (x))[0]; }
inline double fastLog (double x) { return fastLog (broadcast (x))[0]; }
} // namespace quilven::dsp
