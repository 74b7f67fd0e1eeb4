#pragma once

#include "dsp/InstructionSet.h"

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
    #include <immintrin.h>
#endif

/** The exponential and the natural logarithm the engine needs at every sample, as plain
    polynomials in double precision, several values at a time: the engine works through a chunk
    of samples in groups (see VectorPasses.h). The C library's versions cost a call and several
    branches each, one value at a time, and the engine needs up to ten per sample frame.

    A group is the compiler's vector extension over doubles: a pair (`Vec2`, one SSE2 register,
    part of the x86-64 baseline, or plain scalar code on other targets) or, in the file compiled
    for AVX2 and chosen at run time, a quad (`Vec4`). Every lane goes through the same IEEE
    operations in the same order whatever the width, with no fused multiply-add, so pairs and quads
    give the same bits, on Linux and Windows alike.

    Error bounds (relative to the exact value, checked against the C library in the engine tests):
    - fastExp: the degree-13 Taylor polynomial's truncation on |r| <= ln 2 / 2 is below 6e-18,
      so the rounding of Horner's scheme dominates: within 3e-16 (under 2 units in the last place);
    - fastLog: the atanh series' truncation after z^9 / 21 (z <= 0.0295) is below 3e-17 of
      ln m; the result is within 3e-16 of ln x, or 3e-16 absolute near x = 1. */
namespace quilven::dsp
{
using Vec2 = double __attribute__ ((vector_size (16)));
using Vec4 = double __attribute__ ((vector_size (32)));

namespace fastmath
{
/** The polynomials' constants, each repeated across a group. They are defined in FastMath.cpp,
    out of the compiler's sight where they are used, so that each is read from memory by the
    instruction that needs it: a constant group it can see, GCC builds from one double with two
    extra instructions at every use. Plain data, shared by the code for every instruction set. */
template <typename Vec>
struct Constants
{
    Vec expTaylor[12]; // 1/13!, 1/12!, ..., 1/2! for Horner's scheme
    Vec logSeries[10]; // 1/21, 1/19, ..., 1/3
    Vec one, half, log2e, shifter, ln2Hi, ln2Lo, expLow, expHigh;
    Vec smallestNormal, largest, sqrtTwo, exponentBias;
};

extern const Constants<Vec2> pairConstants;
extern const Constants<Vec4> quadConstants;
} // namespace fastmath

inline namespace QUILVEN_DSP_ISA
{
/** The unsigned integers with the bits of a group of doubles. */
template <typename Vec>
struct BitsFor;

template <>
struct BitsFor<Vec2>
{
    using type = std::uint64_t __attribute__ ((vector_size (16)));
};

template <>
struct BitsFor<Vec4>
{
    using type = std::uint64_t __attribute__ ((vector_size (32)));
};

template <typename Vec>
using BitsOf = typename BitsFor<Vec>::type;

/** The result of comparing two groups: all ones in a lane where it holds, zeros elsewhere. */
template <typename Vec>
using MaskOf = Vec;

template <typename Vec>
constexpr int lanesOf = static_cast<int> (sizeof (Vec) / sizeof (double));

template <typename Vec>
Vec broadcast (double v)
{
    return v - Vec {}; // v - (+0) is v for every v, -0 included
}

template <typename Vec>
Vec abs (Vec v)
{
    using Bits = BitsOf<Vec>;
    return reinterpret_cast<Vec> (reinterpret_cast<Bits> (v) & (Bits {} + (~0ull >> 1)));
}

template <typename Vec>
Vec loadGroup (const double* p)
{
    Vec v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

template <typename Vec>
void storeGroup (double* p, Vec v)
{
    __builtin_memcpy (p, &v, sizeof v);
}

// Comparisons and selection through the instruction set's own instructions where there are:
// written with the vector extension's operators, GCC turns each mask into integers and back, at
// some eight instructions a mask.
#if defined(__SSE2__)
inline Vec2 lessThan (Vec2 a, Vec2 b) { return _mm_cmplt_pd (a, b); }
inline Vec2 lessOrEqual (Vec2 a, Vec2 b) { return _mm_cmple_pd (a, b); }
inline Vec2 equalTo (Vec2 a, Vec2 b) { return _mm_cmpeq_pd (a, b); }
inline Vec2 notEqualTo (Vec2 a, Vec2 b) { return _mm_cmpneq_pd (a, b); }
inline Vec2 both (Vec2 a, Vec2 b) { return _mm_and_pd (a, b); }
inline Vec2 either (Vec2 a, Vec2 b) { return _mm_or_pd (a, b); }
inline bool allSet (Vec2 mask) { return _mm_movemask_pd (mask) == 3; }
inline Vec2 select (Vec2 mask, Vec2 a, Vec2 b) { return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b)); }
#else
inline Vec2 fromComparison (decltype (Vec2 {} < Vec2 {}) m) { return reinterpret_cast<Vec2> (m); }
inline Vec2 lessThan (Vec2 a, Vec2 b) { return fromComparison (a < b); }
inline Vec2 lessOrEqual (Vec2 a, Vec2 b) { return fromComparison (a <= b); }
inline Vec2 equalTo (Vec2 a, Vec2 b) { return fromComparison (a == b); }
inline Vec2 notEqualTo (Vec2 a, Vec2 b) { return fromComparison (a != b); }
inline Vec2 both (Vec2 a, Vec2 b) { return reinterpret_cast<Vec2> (reinterpret_cast<BitsOf<Vec2>> (a) & reinterpret_cast<BitsOf<Vec2>> (b)); }
inline Vec2 either (Vec2 a, Vec2 b) { return reinterpret_cast<Vec2> (reinterpret_cast<BitsOf<Vec2>> (a) | reinterpret_cast<BitsOf<Vec2>> (b)); }
inline bool allSet (Vec2 mask) { return (reinterpret_cast<BitsOf<Vec2>> (mask)[0] & reinterpret_cast<BitsOf<Vec2>> (mask)[1]) != 0; }

inline Vec2 select (Vec2 mask, Vec2 a, Vec2 b)
{
    const auto m = reinterpret_cast<BitsOf<Vec2>> (mask);
    return reinterpret_cast<Vec2> ((m & reinterpret_cast<BitsOf<Vec2>> (a)) | (~m & reinterpret_cast<BitsOf<Vec2>> (b)));
}
#endif

#if defined(__AVX2__)
inline Vec4 lessThan (Vec4 a, Vec4 b) { return _mm256_cmp_pd (a, b, _CMP_LT_OQ); }
inline Vec4 lessOrEqual (Vec4 a, Vec4 b) { return _mm256_cmp_pd (a, b, _CMP_LE_OQ); }
inline Vec4 equalTo (Vec4 a, Vec4 b) { return _mm256_cmp_pd (a, b, _CMP_EQ_OQ); }
inline Vec4 notEqualTo (Vec4 a, Vec4 b) { return _mm256_cmp_pd (a, b, _CMP_NEQ_UQ); }
inline Vec4 both (Vec4 a, Vec4 b) { return _mm256_and_pd (a, b); }
inline Vec4 either (Vec4 a, Vec4 b) { return _mm256_or_pd (a, b); }
inline bool allSet (Vec4 mask) { return _mm256_movemask_pd (mask) == 15; }
inline Vec4 select (Vec4 mask, Vec4 a, Vec4 b) { return _mm256_blendv_pd (b, a, mask); }
#endif

#if defined(__SSE2__)
inline Vec2 squareRoot (Vec2 v) { return _mm_sqrt_pd (v); }
#else
inline Vec2 squareRoot (Vec2 v) { return Vec2 { std::sqrt (v[0]), std::sqrt (v[1]) }; }
#endif

#if defined(__AVX2__)
inline Vec4 squareRoot (Vec4 v) { return _mm256_sqrt_pd (v); }
#endif

template <typename Vec>
Vec greaterThan (Vec a, Vec b)
{
    return lessThan (b, a);
}

inline const fastmath::Constants<Vec2>& constantsFor (Vec2) { return fastmath::pairConstants; }
inline const fastmath::Constants<Vec4>& constantsFor (Vec4) { return fastmath::quadConstants; }

/** Each lane outside the polynomial's range replaced by the C library's result for it. */
template <typename Vec, typename Function>
Vec fixOutOfRange (Vec result, Vec x, MaskOf<Vec> inRange, Function&& exact)
{
    for (int lane = 0; lane < lanesOf<Vec>; ++lane)
        if (reinterpret_cast<BitsOf<Vec>> (inRange)[lane] == 0)
            result[lane] = exact (x[lane]);

    return result;
}

/** e^x. Lanes whose result is not a normal double, and NaN, are the C library's. */
template <typename Vec>
Vec fastExp (Vec x)
{
    const auto& c = constantsFor (x);
    const auto inRange = both (greaterThan (x, c.expLow), lessThan (x, c.expHigh));

    // x = k ln 2 + r with k the nearest integer to x / ln 2: adding 1.5 * 2^52 rounds to it, and
    // leaves k in the low bits of the sum. ln 2 comes in two parts; the first has 32 significant
    // bits, so k times it is exact.
    const Vec shifted = x * c.log2e + c.shifter;
    const Vec k = shifted - c.shifter;
    const Vec r = (x - k * c.ln2Hi) - k * c.ln2Lo;

    // e^r = 1 + r + r^2 q(r), the two leading terms added last for accuracy.
    Vec q = c.expTaylor[0];

    for (int i = 1; i < 12; ++i)
        q = q * r + c.expTaylor[i];

    const Vec p = c.one + (r + (r * r) * q);

    // 2^k for k in -1021..1023, written straight into the exponent field.
    using Bits = BitsOf<Vec>;
    const Bits kBits = reinterpret_cast<Bits> (shifted) - reinterpret_cast<Bits> (c.shifter);
    const Vec result = p * reinterpret_cast<Vec> ((kBits + 1023u) << 52);

    if (__builtin_expect (! allSet (inRange), 0))
        return fixOutOfRange (result, x, inRange, [] (double a) { return std::exp (a); });

    return result;
}

/** ln x. Lanes that are not positive normal doubles, and NaN, are the C library's. */
template <typename Vec>
Vec fastLog (Vec x)
{
    const auto& c = constantsFor (x);
    const auto inRange = both (lessOrEqual (c.smallestNormal, x), lessOrEqual (x, c.largest));

    // x = m 2^e with m in [sqrt(1/2), sqrt(2)), so that |ln m| stays below ln 2 / 2. The biased
    // exponent becomes a double by writing it below the 2^52 of a double's significand.
    using Bits = BitsOf<Vec>;
    const Bits bits = reinterpret_cast<Bits> (x);
    const Vec m1 = reinterpret_cast<Vec> ((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const Vec e1 = reinterpret_cast<Vec> ((bits >> 52) | 0x4330000000000000ull) - c.exponentBias;
    const auto high = greaterThan (m1, c.sqrtTwo);
    const Vec m = select (high, m1 * c.half, m1);
    const Vec e = select (high, e1 + c.one, e1);

    // ln m = 2 atanh (s) = 2 s (1 + z/3 + z^2/5 + ...), s = (m - 1) / (m + 1), z = s^2 <= 0.0295.
    const Vec s = (m - c.one) / (m + c.one);
    const Vec z = s * s;
    Vec t = c.logSeries[0];

    for (int i = 1; i < 10; ++i)
        t = t * z + c.logSeries[i];

    const Vec twoS = s + s;
    const Vec lnM = twoS + twoS * (z * t);
    const Vec result = e * c.ln2Hi + (e * c.ln2Lo + lnM);

    if (__builtin_expect (! allSet (inRange), 0))
        return fixOutOfRange (result, x, inRange, [] (double a) { return std::log (a); });

    return result;
}

inline double fastExp (double x) { return fastExp (broadcast<Vec2> (x))[0]; }
inline double fastLog (double x) { return fastLog (broadcast<Vec2> (x))[0]; }
} // namespace QUILVEN_DSP_ISA
} // namespace quilven::dsp
