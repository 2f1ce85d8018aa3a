#include "core/ai/embedding/vector_math.h"

#include "utils/errors.h"

#include <algorithm>
#include <cmath>

namespace skerrow::emb {

namespace {

// Independent lanes let the compiler keep several products in flight and use vector
// registers without reordering any one sum.
constexpr int kLanes = 8;

double dot(const float* a, const float* b, int n) {
    double lane[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int k = 0; k < kLanes; ++k) lane[k] += double(a[i + k]) * double(b[i + k]);
    double s = ((lane[0] + lane[4]) + (lane[1] + lane[5])) + ((lane[2] + lane[6]) + (lane[3] + lane[7]));
    for (; i < n; ++i) s += double(a[i]) * double(b[i]);
    return s;
}

double sqNorm(const float* a, int n) { return dot(a, a, n); }

double score(double d, double na, double nb) {
    const double denom = std::sqrt(na) * std::sqrt(nb);
    return denom == 0 ? 0 : d / denom;
}

}  // namespace

double cosine(const float* a, const float* b, int n) {
    if (n <= 0) return 0;
    return score(dot(a, b, n), sqNorm(a, n), sqNorm(b, n));
}

void computeNorms(Snapshot& s) {
    s.sqNorms.resize(size_t(s.rows()));
    for (int r = 0; r < s.rows(); ++r)
        s.sqNorms[size_t(r)] = sqNorm(s.matrix.data() + size_t(r) * size_t(s.dims), s.dims);
}

QList<Hit> scoreRows(const Snapshot& s, std::span<const float> query, const QSet<QString>& exclude, int topK,
                     double minScore) {
    QList<Hit> hits;
    if (topK <= 0 || s.rows() == 0) return hits;
    if (int(query.size()) < s.dims)
        throw ArgumentError(QStringLiteral("query of %1 values for vectors of %2").arg(query.size()).arg(s.dims));
    const double qn = sqNorm(query.data(), s.dims);
    for (int r = 0; r < s.rows(); ++r) {
        const double sc =
            score(dot(query.data(), s.matrix.data() + size_t(r) * size_t(s.dims), s.dims), qn, s.sqNorms[size_t(r)]);
        if (!(sc >= minScore)) continue;  // NaN never passes
        // Only rows that pass are looked up: reading every row's id cost more than its score.
        const QString& id = s.ids[r];
        if (!exclude.isEmpty() && exclude.contains(id)) continue;
        hits.append(Hit{id, sc});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
    if (hits.size() > topK) hits.resize(topK);
    return hits;
}

}  // namespace skerrow::emb
