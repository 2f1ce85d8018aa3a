#pragma once

// A small seeded generator (SplitMix64) whose sequence is the same with every
// compiler and standard library, so that seeded layouts repeat exactly.

#include <cstdint>

namespace skerrow {

class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t nextU64() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1) from the top 53 bits.
    double nextDouble() { return double(nextU64() >> 11) * 0x1.0p-53; }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * nextDouble(); }

private:
    std::uint64_t state_;
};

}  // namespace skerrow
