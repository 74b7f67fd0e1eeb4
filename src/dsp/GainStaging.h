#pragma once

// The engine's gain staging in decibels, from the plain 0..1 control values: the input trim,
// the drive, the half of the drive taken back at the output, and the output gain. The engine
// applies these; the render tool reports what material the compressors leave alone gains.

namespace quilven::dsp
{
constexpr double trimDb (double trim) { return (1.0 - trim) * -12.0; }
constexpr double driveDb (double amount) { return amount * 20.0; }
constexpr double driveCompensationDb (double amount) { return amount * 10.0; }
constexpr double outputDb (double out) { return out * 12.0 - 6.0; }

/** The gain of the whole path where no compressor reduces. */
constexpr double uncompressedGainDb (double trim, double amount, double out)
{
    return trimDb (trim) + driveDb (amount) - driveCompensationDb (amount) + outputDb (out);
}
} // namespace quilven::dsp
