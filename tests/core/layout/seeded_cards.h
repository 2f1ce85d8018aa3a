#pragma once

// Graphs for the layout tests: reproducible from a seed, crowded enough to matter.

#include "core/layout/layout_types.h"
#include "utils/seeded_random.h"

#include <cstdint>

namespace skerrow::test {

// A spanning tree of random parents plus random extra edges (m in all), boxes of card sizes.
inline LayoutInput seededCards(int n, int m, std::uint64_t seed) {
    SeededRandom rng(seed);
    LayoutInput in;
    for (int i = 0; i < n; ++i)
        in.nodes.push_back({QStringLiteral("n%1").arg(i), QString(), rng.uniform(80, 200), rng.uniform(40, 80), {}});
    for (int i = 1; i < n; ++i) in.edges.push_back({in.nodes[int(rng.nextDouble() * i)].id, in.nodes[i].id, EdgeKind::manual});
    while (in.edges.size() < m) {
        const int a = int(rng.nextDouble() * n), b = int(rng.nextDouble() * n);
        if (a != b) in.edges.push_back({in.nodes[a].id, in.nodes[b].id, EdgeKind::manual});
    }
    return in;
}

}  // namespace skerrow::test
