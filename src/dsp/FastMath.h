#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

/** The exponential and the natural logarithm the engine needs at every sample, as plain
    polynomials in double precision: no table, no CPU feature beyond the x86-64 baseline, and the
    same bits from every compiler that keeps to IEEE double arithmetic (no fused multiply-add is
    formed at the baseline). The C library's versions cost a call and several branches each, and
    the engine needs up to ten of them per sample frame.

    Error bounds (relative to the exact value, checked against the C library in the engine tests):
    - fastExp: the degree-13 Taylor polynomial's truncation on |r| <= ln 2 / 2 is below 6e-18,
      so the rounding of the evaluation dominates: within 3e-16 (under 2 units in the last place);
    - fastLog: the atanh series' truncation after z^9 / 21 (z <= 0.0295) is below 3e-17 of
      log m; the result is within 3e-16 of ln x, or 3e-16 absolute near x = 1. */
namespace quilven::dsp
{
namespace fastmath
{
inline double fromBits (std::uint64_t bits)
{
    double d;
    std::memcpy (&d, &bits, sizeof d);
    return d;
}

inline std::uint64_t toBits (double d)
{
    std::uint64_t bits;
    std::memcpy (&bits, &d, sizeof bits);
    return bits;
}

// ln 2 in two parts; the first has 32 significant bits, so k * ln2Hi is exact for every
// exponent k a double has.
inline constexpr double ln2Hi = 6.93147180369123816490e-01;
inline constexpr double ln2Lo = 1.90821492927058770002e-10;
} // namespace fastmath

/** e^x. Arguments whose result is not a normal double, and NaN, go to the C library. */
inline double fastExp (double x)
{
    using namespace fastmath;

    if (! (x > -708.0 && x < 709.0))
        return std::exp (x);

    // x = k ln 2 + r with k the nearest integer to x / ln 2: adding 1.5 * 2^52 rounds to it.
    constexpr double shifter = 6755399441055744.0;
    const double k = (x * 1.4426950408889634 + shifter) - shifter;
    const double r = (x - k * ln2Hi) - k * ln2Lo;

    // e^r = 1 + r + r^2 q(r); q's terms by Estrin's scheme for a short dependency chain, the
    // two leading ones added last for accuracy.
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double q01 = 1.0 / 2.0 + r * (1.0 / 6.0);
    const double q23 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const double q45 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const double q67 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const double q89 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    const double q1011 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    const double q = (q01 + r2 * q23) + r4 * (q45 + r2 * q67) + r8 * (q89 + r2 * q1011);
    const double p = 1.0 + (r + r2 * q);

    // 2^k for k in -1021..1023, written straight into the exponent field.
    const auto biased = static_cast<std::uint64_t> (static_cast<std::int64_t> (k) + 1023);
    return p * fromBits (biased << 52);
}

/** ln x. Arguments that are not positive normal doubles, and NaN, go to the C library. */
inline double fastLog (double x)
{
    using namespace fastmath;

    if (! (x >= std::numeric_limits<double>::min() && x <= std::numeric_limits<double>::max()))
        return std::log (x);

    // x = m 2^e with m in [sqrt(1/2), sqrt(2)), so that |ln m| stays below ln 2 / 2.
    const std::uint64_t bits = toBits (x);
    int e = static_cast<int> (bits >> 52) - 1023;
    double m = fromBits ((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);

    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        ++e;
    }

    // ln m = 2 atanh (s) = 2 s (1 + z/3 + z^2/5 + ...), s = (m - 1) / (m + 1), z = s^2 <= 0.0295.
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const double t01 = 1.0 / 3.0 + z * (1.0 / 5.0);
    const double t23 = 1.0 / 7.0 + z * (1.0 / 9.0);
    const double t45 = 1.0 / 11.0 + z * (1.0 / 13.0);
    const double t67 = 1.0 / 15.0 + z * (1.0 / 17.0);
    const double t89 = 1.0 / 19.0 + z * (1.0 / 21.0);
    const double t = (t01 + z2 * t23) + z4 * (t45 + z2 * t67) + z8 * t89;
    const double twoS = 2.0 * s;
    const double lnM = twoS + twoS * (z * t);

    const double ed = static_cast<double> (e);
    return ed * ln2Hi + (ed * ln2Lo + lnM);
}
} // namespace quilven::dsp
