#pragma once

// The scoring both vector searches use: cosine in double precision over a flat,
// immutable float matrix whose squared row norms are computed once. The search in
// place and the search on a worker call the same loop over the same snapshot, so
// they give the same doubles and the same hits.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

namespace skerrow::emb {

struct Hit {
    QString id;
    double score = 0;
    friend bool operator==(const Hit&, const Hit&) = default;
};

// Cosine of a and b over the first n floats; 0 for n == 0 or a zero norm. Sums run in eight
// double lanes added in a fixed order, so a row scores the same doubles on every thread.
double cosine(const float* a, const float* b, int n);

// The vectors of a store at one moment, shared read-only between threads.
struct Snapshot {
    QStringList ids;
    std::vector<float> matrix;    // ids.size() x dims
    std::vector<double> sqNorms;  // one per row
    int dims = 0;

    int rows() const { return int(ids.size()); }
};
using SnapshotPtr = std::shared_ptr<const Snapshot>;

// Builds the norms of an already filled matrix.
void computeNorms(Snapshot& s);

// The rows whose score against the query is at least minScore (NaN never), best first,
// at most topK; ties keep row order. ArgumentError when the query is shorter than dims.
QList<Hit> scoreRows(const Snapshot& s, std::span<const float> query, const QSet<QString>& exclude, int topK,
                     double minScore);

}  // namespace skerrow::emb
