#include "core/history/diff_utils.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/table_node.h"
#include "models/document/document_body.h"
#include "utils/errors.h"

#include <QHash>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

namespace skerrow {

namespace {

// --- text of a document ---

QString textOf(const json::Value& value, const char* what) {
    if (!value.is_string()) throw TypeError(QStringLiteral("%1 is not a string").arg(QLatin1String(what)));
    return json::toQString(value.get_string());
}

QString optionalText(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) return {};
    if (!it->value().is_string())
        throw TypeError(QStringLiteral("\"%1\" is not a string").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return json::toQString(it->value().get_string());
}

// "attrs" of another kind counts as none.
const json::Object* attrsOf(const json::Object& block) {
    const auto it = block.find("attrs");
    return it != block.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

QString headingPrefix(const json::Object& block) {
    std::int64_t level = 1;
    if (const auto* attrs = attrsOf(block)) {
        if (auto found = json::optInt(*attrs, "level")) level = *found;
    }
    if (level <= 0) return {};
    return QString(qsizetype(std::min<std::int64_t>(level, 64)), QLatin1Char('#')) + QLatin1Char(' ');
}

QString prefixFor(const rich::BlockKind* kind, const json::Object& block) {
    if (kind == &rich::headingKind()) return headingPrefix(block);
    if (kind == &rich::listItemKind()) return QStringLiteral("\u2022 ");
    if (kind == &rich::todoItemKind()) {
        bool checked = false;
        if (const auto* attrs = attrsOf(block)) checked = json::optBool(*attrs, "checked").value_or(false);
        return checked ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ");
    }
    if (kind == &rich::blockquoteKind()) return QStringLiteral("> ");
    return {};
}

// Kinds whose line is the registry's words of their text (an inline formula as its source,
// no hidden marks); the others show their stored text as it is.
bool wordsAreItsText(const rich::BlockKind* kind) {
    return kind && kind != &rich::imageKind() && kind != &rich::assetKind() && kind != &rich::ruleKind() &&
           kind != &rich::canvasKind() && kind != &rich::embedKind() && kind != &rich::inkCanvasKind() &&
           kind != &rich::tableKind() && kind != &rich::collapsibleKind();
}

void writeBlock(const json::Object& block, QString& out) {
    const QString type = textOf(block.contains("type") ? block.at("type") : json::Value(""), "\"type\"");
    if (type == QLatin1String("raw")) return;
    const rich::BlockKind* kind = rich::blocks::kindNamed(type);
    const auto contentIt = block.find("content");
    if (contentIt == block.end() || !contentIt->value().is_object()) return;
    const json::Object& content = contentIt->value().get_object();

    QString text = optionalText(content, "text");
    if (!text.isEmpty() && wordsAreItsText(kind)) text = rich::blocks::plainTextOf(block);
    if (!text.isEmpty()) out += prefixFor(kind, block) + text + QLatin1Char('\n');

    // Code and formulas of the older form keep their source beside the text.
    if (kind == &rich::codeBlockKind()) {
        QString code = optionalText(content, "code");
        if (!code.isEmpty())
            out += QStringLiteral("```") + optionalText(content, "language") + QLatin1Char('\n') + code +
                   QStringLiteral("\n```\n");
    } else if (kind == &rich::mathBlockKind()) {
        QString latex = optionalText(content, "latex");
        if (!latex.isEmpty()) out += QStringLiteral("$$\n") + latex + QStringLiteral("\n$$\n");
    } else if (kind == &rich::tableKind()) {
        out += QStringLiteral("[Table]\n");
    }
}

QString writeDocument(const json::Object& doc) {
    if (const json::Array* root = doc::rootOf(doc))
        for (const auto& id : *root) textOf(id, "an id in \"root\"");
    QString out;
    for (const json::Object* block : doc::inRootOrder(doc)) writeBlock(*block, out);
    return out.isEmpty() ? QStringLiteral("[Empty document]") : out;
}

// --- longest common subsequence over interned lines ---

using Line = std::uint32_t;
using Lines = std::vector<Line>;

// The full table with its fixed tie rule: the reference result.
void lcsExact(std::span<const Line> a, std::span<const Line> b, Lines& out) {
    const std::size_t n = a.size(), m = b.size(), w = m + 1;
    std::vector<std::uint32_t> cell((n + 1) * w, 0);
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j)
            cell[i * w + j] = a[i - 1] == b[j - 1] ? cell[(i - 1) * w + j - 1] + 1
                                                   : std::max(cell[(i - 1) * w + j], cell[i * w + j - 1]);
    Lines reversed;
    std::size_t i = n, j = m;
    while (i > 0 && j > 0) {
        if (a[i - 1] == b[j - 1]) {
            reversed.push_back(a[i - 1]);
            --i;
            --j;
        } else if (cell[(i - 1) * w + j] > cell[i * w + j - 1]) {
            --i;
        } else {
            --j;
        }
    }
    out.insert(out.end(), reversed.rbegin(), reversed.rend());
}

// Above the exact table: Myers' O((N+M)·D) difference algorithm in its linear-space form. Each
// step strips the common ends, then finds a point on an optimal edit path halfway through (the
// "middle snake", where a search forward from the start meets one backward from the end) and
// solves both sides of it. Both halves need fewer edits than the whole, so the recursion is about
// log2(D) deep. Memory: two arrays over the diagonals (N+M+3 entries), shared by every step.
class MyersLcs {
public:
    MyersLcs(std::span<const Line> a, std::span<const Line> b, Lines& out)
        : a_(a), b_(b), out_(out), forward_(a.size() + b.size() + 3), backward_(a.size() + b.size() + 3) {}

    void run() { solve(0, Index(a_.size()), 0, Index(b_.size())); }

private:
    using Index = std::ptrdiff_t;

    // Diagonal d = x - y runs from -|b| - 1 to |a| + 1.
    Index& fd(Index d) { return forward_[std::size_t(d + Index(b_.size()) + 1)]; }
    Index& bd(Index d) { return backward_[std::size_t(d + Index(b_.size()) + 1)]; }
    bool same(Index x, Index y) const { return a_[std::size_t(x)] == b_[std::size_t(y)]; }

    void solve(Index xLo, Index xHi, Index yLo, Index yHi) {
        const Index start = xLo;
        while (xLo < xHi && yLo < yHi && same(xLo, yLo)) {
            ++xLo;
            ++yLo;
        }
        out_.insert(out_.end(), a_.begin() + start, a_.begin() + xLo);
        const Index end = xHi;
        while (xLo < xHi && yLo < yHi && same(xHi - 1, yHi - 1)) {
            --xHi;
            --yHi;
        }
        if (xLo < xHi && yLo < yHi) {
            // Both sides are non-empty and differ at both ends: at least two edits remain, and
            // the split point lies strictly inside, so each half is a smaller problem.
            const auto [xMid, yMid] = middle(xLo, xHi, yLo, yHi);
            solve(xLo, xMid, yLo, yMid);
            solve(xMid, xHi, yMid, yHi);
        }
        out_.insert(out_.end(), a_.begin() + xHi, a_.begin() + end);
    }

    // A point on an optimal edit path of a[xLo,xHi) against b[yLo,yHi). The forward search keeps,
    // per diagonal, the furthest x reached with c edits from the start; the backward search the
    // smallest x reached with c edits from the end; they meet on an optimal path.
    std::pair<Index, Index> middle(Index xLo, Index xHi, Index yLo, Index yHi) {
        constexpr Index kFar = std::numeric_limits<Index>::max();
        const Index dMin = xLo - yHi, dMax = xHi - yLo;  // diagonals inside the grid
        const Index fMid = xLo - yLo, bMid = xHi - yHi;  // where each search starts
        Index fMin = fMid, fMax = fMid, bMin = bMid, bMax = bMid;
        const bool odd = ((fMid - bMid) & 1) != 0;
        fd(fMid) = xLo;
        bd(bMid) = xHi;
        for (;;) {
            // One more edit forward on every diagonal in reach.
            if (fMin > dMin) fd(--fMin - 1) = -1;
            else ++fMin;
            if (fMax < dMax) fd(++fMax + 1) = -1;
            else --fMax;
            for (Index d = fMax; d >= fMin; d -= 2) {
                const Index lo = fd(d - 1), hi = fd(d + 1);
                Index x = lo < hi ? hi : lo + 1;
                Index y = x - d;
                while (x < xHi && y < yHi && same(x, y)) {
                    ++x;
                    ++y;
                }
                fd(d) = x;
                if (odd && bMin <= d && d <= bMax && bd(d) <= x) return {x, y};
            }
            // And one more backward.
            if (bMin > dMin) bd(--bMin - 1) = kFar;
            else ++bMin;
            if (bMax < dMax) bd(++bMax + 1) = kFar;
            else --bMax;
            for (Index d = bMax; d >= bMin; d -= 2) {
                const Index lo = bd(d - 1), hi = bd(d + 1);
                Index x = lo < hi ? lo : hi - 1;
                Index y = x - d;
                while (xLo < x && yLo < y && same(x - 1, y - 1)) {
                    --x;
                    --y;
                }
                bd(d) = x;
                if (!odd && fMin <= d && d <= fMax && x <= fd(d)) return {x, y};
            }
        }
    }

    std::span<const Line> a_, b_;
    Lines& out_;
    std::vector<Index> forward_, backward_;
};

// A line found in only one of the texts can be part of no common subsequence, so dropping such
// lines first leaves the longest common subsequences as they are. Typical edits change lines
// into new ones, so this often leaves few differences for the search.
void lcsLinear(std::span<const Line> a, std::span<const Line> b, std::size_t distinctLines, Lines& out) {
    std::vector<std::uint8_t> seen(distinctLines, 0);  // bit 1: in a, bit 2: in b
    for (Line x : a) seen[x] |= 1;
    for (Line y : b) seen[y] |= 2;
    Lines keptA, keptB;
    keptA.reserve(a.size());
    keptB.reserve(b.size());
    for (Line x : a)
        if (seen[x] == 3) keptA.push_back(x);
    for (Line y : b)
        if (seen[y] == 3) keptB.push_back(y);
    MyersLcs(keptA, keptB, out).run();
}

}  // namespace

QString extractTextFromDraft(const json::Object& document) {
    const auto docIt = document.find("doc");
    if (docIt == document.end() || !docIt->value().is_object()) return QStringLiteral("[Invalid Draft JSON: missing doc]");
    const json::Object& doc = docIt->value().get_object();
    // The older list of blocks is no draft.
    if (!doc::blocksOf(doc)) return QStringLiteral("[Invalid Draft JSON: missing blocks]");
    try {
        return writeDocument(doc);
    } catch (const AppError& e) {
        return QStringLiteral("[Error: ") + e.message() + QLatin1Char(']');
    }
}

std::vector<DiffLineData> computeLcsDiff(const QString& oldText, const QString& newText, std::size_t exactCellLimit) {
    const QStringList oldLines = oldText.split(QLatin1Char('\n'));
    const QStringList newLines = newText.split(QLatin1Char('\n'));
    QHash<QString, Line> ids;
    auto intern = [&ids](const QStringList& lines) {
        Lines out;
        out.reserve(std::size_t(lines.size()));
        for (const QString& line : lines) {
            auto it = ids.constFind(line);
            if (it == ids.cend()) it = ids.insert(line, Line(ids.size()));
            out.push_back(*it);
        }
        return out;
    };
    const Lines a = intern(oldLines), b = intern(newLines);

    Lines common;
    if ((a.size() + 1) * (b.size() + 1) <= exactCellLimit) lcsExact(a, b, common);
    else lcsLinear(a, b, std::size_t(ids.size()), common);

    std::vector<DiffLineData> result;
    result.reserve(a.size() + b.size() - common.size());
    std::size_t i = 0, j = 0, k = 0;
    while (i < a.size() || j < b.size()) {
        const bool commonLeft = k < common.size();
        if (commonLeft && i < a.size() && j < b.size() && a[i] == common[k] && b[j] == common[k]) {
            result.emplace_back(oldLines[qsizetype(i)], DiffType::unchanged);
            ++i;
            ++j;
            ++k;
        } else if (j < b.size() && (!commonLeft || b[j] != common[k])) {
            result.emplace_back(newLines[qsizetype(j)], DiffType::added);
            ++j;
        } else if (i < a.size()) {
            result.emplace_back(oldLines[qsizetype(i)], DiffType::removed);
            ++i;
        } else {
            // Only reachable if the common list were not a subsequence of both; stop rather than loop.
            break;
        }
    }
    return result;
}

DiffStats computeDiffStats(const std::vector<DiffLineData>& lines) {
    DiffStats stats;
    for (const auto& line : lines) {
        if (line.type() == DiffType::added) ++stats.added;
        else if (line.type() == DiffType::removed) ++stats.removed;
    }
    return stats;
}

}  // namespace skerrow
