#include "core/history/diff_utils.h"

#include "utils/errors.h"

#include <QHash>
#include <algorithm>
#include <cstdint>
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

QString prefixFor(const QString& type, const json::Object& block) {
    if (type == QLatin1String("heading")) return headingPrefix(block);
    if (type == QLatin1String("list_item")) return QStringLiteral("\u2022 ");
    if (type == QLatin1String("todo_item")) {
        bool checked = false;
        if (const auto* attrs = attrsOf(block)) checked = json::optBool(*attrs, "checked").value_or(false);
        return checked ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ");
    }
    if (type == QLatin1String("blockquote")) return QStringLiteral("> ");
    return {};
}

void writeBlock(const json::Object& block, QString& out) {
    QString type = textOf(block.contains("type") ? block.at("type") : json::Value(""), "\"type\"");
    if (type == QLatin1String("raw")) return;
    const auto contentIt = block.find("content");
    if (contentIt == block.end() || !contentIt->value().is_object()) return;
    const json::Object& content = contentIt->value().get_object();

    QString text = optionalText(content, "text");
    if (!text.isEmpty()) out += prefixFor(type, block) + text + QLatin1Char('\n');

    if (type == QLatin1String("code_block")) {
        QString code = optionalText(content, "code");
        if (!code.isEmpty())
            out += QStringLiteral("```") + optionalText(content, "language") + QLatin1Char('\n') + code +
                   QStringLiteral("\n```\n");
    } else if (type == QLatin1String("math_block")) {
        QString latex = optionalText(content, "latex");
        if (!latex.isEmpty()) out += QStringLiteral("$$\n") + latex + QStringLiteral("\n$$\n");
    } else if (type == QLatin1String("table")) {
        out += QStringLiteral("[Table]\n");
    }
}

QString writeDocument(const json::Object& doc, const json::Object& blocks) {
    QStringList order;
    const auto rootIt = doc.find("root");
    if (rootIt != doc.end() && rootIt->value().is_array()) {
        for (const auto& id : rootIt->value().get_array()) order.push_back(textOf(id, "an id in \"root\""));
    } else {
        for (const auto& member : blocks) order.push_back(json::toQString(member.key()));
    }
    QString out;
    for (const QString& id : order) {
        const auto it = blocks.find(id.toStdString());
        if (it == blocks.end() || !it->value().is_object()) continue;
        writeBlock(it->value().get_object(), out);
    }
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

// Lengths of the LCS of a with every prefix of b (forward) or suffix of b (backward), in O(|b|) memory.
std::vector<std::uint32_t> lcsRow(std::span<const Line> a, std::span<const Line> b, bool backward) {
    const std::size_t m = b.size();
    std::vector<std::uint32_t> prev(m + 1, 0), cur(m + 1, 0);
    for (std::size_t ii = 0; ii < a.size(); ++ii) {
        const Line x = backward ? a[a.size() - 1 - ii] : a[ii];
        for (std::size_t j = 1; j <= m; ++j) {
            const Line y = backward ? b[m - j] : b[j - 1];
            cur[j] = x == y ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        }
        std::swap(prev, cur);
    }
    return prev;
}

// Divide and conquer on the middle old line; memory stays linear in the input.
void lcsLinear(std::span<const Line> a, std::span<const Line> b, Lines& out) {
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    out.insert(out.end(), a.begin(), a.begin() + std::ptrdiff_t(prefix));
    a = a.subspan(prefix);
    b = b.subspan(prefix);
    std::size_t suffix = 0;
    while (suffix < a.size() && suffix < b.size() && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
    const std::span<const Line> tail = a.subspan(a.size() - suffix);
    a = a.first(a.size() - suffix);
    b = b.first(b.size() - suffix);

    if (!a.empty() && !b.empty()) {
        if ((a.size() + 1) * (b.size() + 1) <= (1u << 20)) {
            lcsExact(a, b, out);
        } else {
            const std::size_t mid = a.size() / 2;
            const auto front = lcsRow(a.first(mid), b, false);
            const auto back = lcsRow(a.subspan(mid), b, true);
            std::size_t split = 0;
            std::uint32_t best = 0;
            for (std::size_t k = 0; k <= b.size(); ++k) {
                const std::uint32_t total = front[k] + back[b.size() - k];
                if (total > best || k == 0) {
                    best = total;
                    split = k;
                }
            }
            lcsLinear(a.first(mid), b.first(split), out);
            lcsLinear(a.subspan(mid), b.subspan(split), out);
        }
    }
    out.insert(out.end(), tail.begin(), tail.end());
}

}  // namespace

QString extractTextFromDraft(const json::Object& document) {
    const auto docIt = document.find("doc");
    if (docIt == document.end() || !docIt->value().is_object()) return QStringLiteral("[Invalid Draft JSON: missing doc]");
    const json::Object& doc = docIt->value().get_object();
    const auto blocksIt = doc.find("blocks");
    if (blocksIt == doc.end() || !blocksIt->value().is_object())
        return QStringLiteral("[Invalid Draft JSON: missing blocks]");
    try {
        return writeDocument(doc, blocksIt->value().get_object());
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
    else lcsLinear(a, b, common);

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
