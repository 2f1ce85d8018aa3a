#pragma once

// Plain text of a note document and a line diff of two texts, for comparing
// a history snapshot or a conflicting copy with the current note.

#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

namespace skerrow {

enum class DiffType { unchanged, added, removed };

class DiffLineData {
public:
    DiffLineData(QString text, DiffType type) : text_(std::move(text)), type_(type) {}
    const QString& text() const { return text_; }
    DiffType type() const { return type_; }
    bool operator==(const DiffLineData&) const = default;

private:
    QString text_;
    DiffType type_;
};

struct DiffStats {
    int added = 0;
    int removed = 0;
    bool operator==(const DiffStats&) const = default;
};

// Above this many table cells the diff switches to a linear-space algorithm,
// which finds a longest common subsequence too but may pick another one of the same length.
inline constexpr std::size_t kExactDiffCellLimit = 4'000'000;

// One line per block; never fails (problems are written into the text).
QString extractTextFromDraft(const json::Object& document);

// Every line of both texts, each labelled unchanged, added or removed.
std::vector<DiffLineData> computeLcsDiff(const QString& oldText, const QString& newText,
                                         std::size_t exactCellLimit = kExactDiffCellLimit);

DiffStats computeDiffStats(const std::vector<DiffLineData>& lines);

}  // namespace skerrow
