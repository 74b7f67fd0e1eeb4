#pragma once

// Integers as saved states store them, read byte by byte: from any address, whatever the
// machine's byte order.

#include <cstdint>

namespace quilven
{
constexpr std::uint32_t littleEndian32 (const unsigned char* p)
{
    return (std::uint32_t) p[3] << 24 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[1] << 8 | (std::uint32_t) p[0];
}

constexpr std::uint64_t littleEndian64 (const unsigned char* p)
{
    return (std::uint64_t) littleEndian32 (p + 4) << 32 | littleEndian32 (p);
}

constexpr std::uint32_t bigEndian32 (const unsigned char* p)
{
    return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | (std::uint32_t) p[3];
}
} // namespace quilven
