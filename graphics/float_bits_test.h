#pragma once
// Float32 values that a store must keep bit for bit, shared by the graphics tests.

#include <bit>
#include <cstdint>

namespace tqmapper {

inline constexpr uint32_t kFloat32Patterns[] = {
    0x00000000u,  // 0
    0x80000000u,  // negative zero
    0x3F800000u,  // 1.0
    0xBFC00000u,  // -1.5
    0x00000001u,  // smallest subnormal
    0x7F7FFFFFu,  // largest finite
    0x7F800000u,  // +infinity
    0xFF800000u,  // -infinity
    0x7FC00000u,  // quiet NaN
    0x7FC12345u,  // quiet NaN with a payload
    0x7F800001u,  // signalling NaN
    0xFFFFFFFFu,  // negative NaN, every payload bit set
};

inline uint32_t bits_of(float f) { return std::bit_cast<uint32_t>(f); }
inline float float_of(uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace tqmapper
