#include "markdown/html_table_reader.h"

#include "platform/libgumbo.h"

#include <QString>
#include <algorithm>
#include <cstring>

namespace skerrow::markdown {

namespace {

void childElements(const GumboNode* node, std::initializer_list<GumboTag> tags, std::vector<const GumboNode*>& out) {
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* c = static_cast<const GumboNode*>(children.data[i]);
        if (c->type != GUMBO_NODE_ELEMENT) continue;
        if (std::find(tags.begin(), tags.end(), c->v.element.tag) != tags.end()) out.push_back(c);
    }
}

int spanAttribute(const GumboNode* cell, const char* name) {
    const GumboAttribute* a = libgumbo().gumbo_get_attribute(&cell->v.element.attributes, name);
    if (!a) return 1;
    bool ok = false;
    // Only the first digits matter; a value of any length is never read in full.
    const int v = QString::fromUtf8(a->value, qsizetype(std::min<size_t>(std::strlen(a->value), 32))).trimmed().toInt(&ok);
    return ok ? std::clamp(v, 1, kMaxHtmlCellSpan) : 1;
}

}  // namespace

HtmlTableGrid readHtmlTable(const GumboInternalNode* tableNode, const HtmlTableGrowCheck& mayGrow) {
    const auto* table = reinterpret_cast<const GumboNode*>(tableNode);
    HtmlTableGrid out;
    std::vector<const GumboNode*> rows;
    std::vector<const GumboNode*> sections;
    childElements(table, {GUMBO_TAG_THEAD, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_TR}, sections);
    for (const GumboNode* section : sections) {
        if (section->v.element.tag == GUMBO_TAG_TR)
            rows.push_back(section);
        else
            childElements(section, {GUMBO_TAG_TR}, rows);
    }
    std::vector<std::vector<char>> taken;  // slots holding a cell or covered by a span
    qsizetype gridCells = 0;
    int widest = 0;
    // Whether the grid may grow to hold (r, c), asked with the counts that growth would give.
    auto fits = [&](int r, int c) {
        if (int(taken.size()) > r && int(taken[size_t(r)].size()) > c) return true;
        const qsizetype rowSize = int(taken.size()) > r ? qsizetype(taken[size_t(r)].size()) : 0;
        const qsizetype padded = qsizetype(std::max<int>(int(taken.size()), r + 1)) * std::max(widest, c + 1);
        return !mayGrow || mayGrow(r, c, gridCells + (c + 1 - rowSize), padded);
    };
    // Makes room for (r, c); false when the check refuses.
    auto reach = [&](int r, int c) {
        if (int(taken.size()) > r && int(taken[size_t(r)].size()) > c) return true;
        if (!fits(r, c)) return false;
        const qsizetype rowSize = int(taken.size()) > r ? qsizetype(taken[size_t(r)].size()) : 0;
        if (int(taken.size()) <= r) taken.resize(size_t(r) + 1);
        taken[size_t(r)].resize(size_t(c) + 1, 0);
        gridCells += c + 1 - rowSize;
        widest = std::max(widest, c + 1);
        return true;
    };
    std::vector<const GumboNode*> cells;
    for (int r = 0; r < int(rows.size()) && !out.cut; ++r) {
        cells.clear();
        childElements(rows[size_t(r)], {GUMBO_TAG_TD, GUMBO_TAG_TH}, cells);
        int col = 0;
        for (const GumboNode* cell : cells) {
            for (;;) {
                if (!reach(r, col)) {
                    out.cut = true;
                    break;
                }
                if (!taken[size_t(r)][size_t(col)]) break;
                ++col;
            }
            if (out.cut) break;
            const int colspan = spanAttribute(cell, "colspan"), rowspan = spanAttribute(cell, "rowspan");
            // The whole region must fit, or the cell is where the table ends: its row first, cell by
            // cell, then the rows below it at their widest.
            bool fitsAll = true;
            for (int dc = 0; dc < colspan && fitsAll; ++dc) fitsAll = fits(r, col + dc);
            for (int dr = 1; dr < rowspan && fitsAll; ++dr) fitsAll = fits(r + dr, col + colspan - 1);
            if (!fitsAll) {
                out.cut = true;
                break;
            }
            for (int dr = 0; dr < rowspan && !out.cut; ++dr)
                for (int dc = 0; dc < colspan; ++dc) {
                    if (!reach(r + dr, col + dc)) {
                        out.cut = true;
                        break;
                    }
                    taken[size_t(r + dr)][size_t(col + dc)] = 1;
                }
            if (out.cut) break;
            out.cells.push_back({r, col, reinterpret_cast<const GumboInternalNode*>(cell)});
            if (colspan > 1 || rowspan > 1) out.merges.push_back({r, col, r + rowspan - 1, col + colspan - 1});
            col += colspan;
        }
    }
    out.rows = int(taken.size());
    out.cols = widest;
    return out;
}

}  // namespace skerrow::markdown
