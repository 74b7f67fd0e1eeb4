#include "dsp/FastMath.h"

namespace quilven::dsp::fastmath
{
namespace
{
constexpr Vec2 pair (double v) { return Vec2 { v, v }; }
} // namespace

const Constants constants {
    { pair (1.0 / 6227020800.0), pair (1.0 / 479001600.0), pair (1.0 / 39916800.0), pair (1.0 / 3628800.0),
      pair (1.0 / 362880.0), pair (1.0 / 40320.0), pair (1.0 / 5040.0), pair (1.0 / 720.0), pair (1.0 / 120.0),
      pair (1.0 / 24.0), pair (1.0 / 6.0), pair (1.0 / 2.0) },
    { pair (1.0 / 21.0), pair (1.0 / 19.0), pair (1.0 / 17.0), pair (1.0 / 15.0), pair (1.0 / 13.0),
      pair (1.0 / 11.0), pair (1.0 / 9.0), pair (1.0 / 7.0), pair (1.0 / 5.0), pair (1.0 / 3.0) },
    pair (1.0),
    pair (0.5),
    pair (1.4426950408889634),
    pair (6755399441055744.0), // 1.5 * 2^52
    pair (6.93147180369123816490e-01),
    pair (1.90821492927058770002e-10),
    pair (-708.0), // beyond these, e^x is not a normal double
    pair (709.0),
    pair (2.2250738585072014e-308),
    pair (1.7976931348623157e308),
    pair (1.4142135623730951),
    pair (4503599627371519.0), // 2^52 + 1023
};
} // namespace quilven::dsp::fastmath
