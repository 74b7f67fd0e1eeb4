#include "dsp/FastMath.h"

// The quads are only data here, built at compile time: no AVX value is passed at run time in this
// file, whose calling convention GCC warns about.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quilven::dsp::fastmath
{
namespace
{
template <typename Vec>
constexpr Vec group (double v)
{
    return v - Vec {};
}

template <typename Vec>
constexpr Constants<Vec> makeConstants()
{
    return {
        { group<Vec> (1.0 / 6227020800.0), group<Vec> (1.0 / 479001600.0), group<Vec> (1.0 / 39916800.0),
          group<Vec> (1.0 / 3628800.0), group<Vec> (1.0 / 362880.0), group<Vec> (1.0 / 40320.0),
          group<Vec> (1.0 / 5040.0), group<Vec> (1.0 / 720.0), group<Vec> (1.0 / 120.0), group<Vec> (1.0 / 24.0),
          group<Vec> (1.0 / 6.0), group<Vec> (1.0 / 2.0) },
        { group<Vec> (1.0 / 21.0), group<Vec> (1.0 / 19.0), group<Vec> (1.0 / 17.0), group<Vec> (1.0 / 15.0),
          group<Vec> (1.0 / 13.0), group<Vec> (1.0 / 11.0), group<Vec> (1.0 / 9.0), group<Vec> (1.0 / 7.0),
          group<Vec> (1.0 / 5.0), group<Vec> (1.0 / 3.0) },
        group<Vec> (1.0),
        group<Vec> (0.5),
        group<Vec> (1.4426950408889634),
        group<Vec> (6755399441055744.0), // 1.5 * 2^52
        group<Vec> (6.93147180369123816490e-01),
        group<Vec> (1.90821492927058770002e-10),
        group<Vec> (-708.0), // beyond these, e^x is not a normal double
        group<Vec> (709.0),
        group<Vec> (2.2250738585072014e-308),
        group<Vec> (1.7976931348623157e308),
        group<Vec> (1.4142135623730951),
        group<Vec> (4503599627371519.0), // 2^52 + 1023
    };
}
} // namespace

const Constants<Vec2> pairConstants = makeConstants<Vec2>();
const Constants<Vec4> quadConstants = makeConstants<Vec4>();
} // namespace quilven::dsp::fastmath
