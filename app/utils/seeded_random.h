#pragma once

// A small seeded pseudo-random generator (SplitMix64). The same seed gives the
// same sequence on every platform and standard library, unlike the standard
// distributions, whose output is not specified.

#include <cstdint>

namespace skerrow {

class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t nextU64() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), from the top 53 bits.
    double nextDouble() { return double(nextU64() >> 11) * 0x1.0p-53; }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * nextDouble(); }
    // Uniform in [0, bound); 0 when bound is 0.
    std::uint64_t nextBelow(std::uint64_t bound) { return bound == 0 ? 0 : nextU64() % bound; }

private:
    std::uint64_t state_;
};

}  // namespace skerrow
