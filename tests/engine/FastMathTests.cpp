// The engine's own exponential and logarithm against the C library's, over the ranges the engine
// feeds them and beyond, at the error bounds their header states.

#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr double boundExp = 3e-16, boundLog = 3e-16;

/** Points spread evenly over [low, high], with random ones between them so that no fixed grid
    hides a fault. */
template <typename Check>
void sweep (double low, double high, Check check)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (int i = 0; i <= 200000; ++i)
    {
        check (low + (high - low) * i / 200000.0);
        check (low + (high - low) * unit (random));
    }
}
} // namespace

TEST (FastMath, ExpIsWithinItsBoundOverTheNormalRange)
{
    // Coefficients (-16 .. 0), gains of the envelopes and parameters (-90 .. +3), the whole range.
    for (const auto& [low, high] : { std::pair { -16.0, 0.0 }, { -90.0, 3.0 }, { -707.9, 708.9 }, { -1e-3, 1e-3 } })
        sweep (low, high, [] (double x)
        {
            const double exact = std::exp (x);
            ASSERT_LE (std::abs (quilven::dsp::fastExp (x) - exact), boundExp * exact) << "x = " << x;
        });

    EXPECT_EQ (quilven::dsp::fastExp (0.0), 1.0);
}

TEST (FastMath, LogIsWithinItsBoundFromTheSmallestToTheLargestNormal)
{
    // ln x over every binade by its logarithm, then finely around 1, where ln x is near 0 and the
    // bound is absolute.
    sweep (std::log (std::numeric_limits<double>::min()), std::log (std::numeric_limits<double>::max()), [] (double lnX)
    {
        const double x = std::exp (lnX);
        const double exact = std::log (x);
        ASSERT_LE (std::abs (quilven::dsp::fastLog (x) - exact), boundLog * std::max (1.0, std::abs (exact))) << "x = " << x;
    });
    sweep (0.5, 2.0, [] (double x)
    {
        ASSERT_LE (std::abs (quilven::dsp::fastLog (x) - std::log (x)), boundLog * std::max (1.0, std::abs (std::log (x))))
            << "x = " << x;
    });

    EXPECT_EQ (quilven::dsp::fastLog (1.0), 0.0);
}

TEST (FastMath, ValuesOutsideThePolynomialsRangeGiveTheCLibrarysResult)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    for (const double x : { -inf, -1000.0, -745.0, -709.0, 709.5, 1000.0, inf })
        EXPECT_EQ (quilven::dsp::fastExp (x), std::exp (x)) << x;

    for (const double x : { 0.0, std::numeric_limits<double>::denorm_min(), 1e-310, inf })
        EXPECT_EQ (quilven::dsp::fastLog (x), std::log (x)) << x;

    EXPECT_TRUE (std::isnan (quilven::dsp::fastExp (nan)));
    EXPECT_TRUE (std::isnan (quilven::dsp::fastLog (nan)));
    EXPECT_TRUE (std::isnan (quilven::dsp::fastLog (-1.0)));
}
