#include "widgets/rich_doc_editor/find_replace.h"

#include "core/commands/command_bindings.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/table_node.h"
#include "core/editor/model/editor.h"
#include "utils/log.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/formatting_tools.h"
#include "widgets/rich_doc_editor/inline_formats.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/toolbar/find_replace_panel.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QStringMatcher>
#include <map>

namespace skerrow::rich {

namespace {

using Where = FindMatch::Where;

// The query compiled once per search.
class Pattern {
public:
    Pattern(const QString& query, bool caseSensitive, bool wholeWord, bool regex) {
        literal_ = !regex && !wholeWord;
        if (literal_) {
            matcher_ = QStringMatcher(query, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
            return;
        }
        QString p = regex ? query : QRegularExpression::escape(query);
        // Only ASCII letters, digits and "_" belong to a word.
        if (wholeWord) p = QStringLiteral("(?<![A-Za-z0-9_])(?:") + p + QStringLiteral(")(?![A-Za-z0-9_])");
        QRegularExpression::PatternOptions o = QRegularExpression::MultilineOption;
        if (!caseSensitive) o |= QRegularExpression::CaseInsensitiveOption;
        re_ = QRegularExpression(p, o);
        if (!re_.isValid()) error_ = QStringLiteral("Regex error: ") + re_.errorString();
    }
    const QString& error() const { return error_; }

    // Appends the matches of text; false once the limit is reached.
    bool each(const QString& text, int& budget, const std::function<void(int, int)>& add) const {
        if (budget <= 0 || text.isEmpty()) return budget > 0;
        if (literal_) {
            const qsizetype n = matcher_.pattern().size();
            for (qsizetype i = matcher_.indexIn(text, 0); i >= 0; i = matcher_.indexIn(text, i + n)) {
                add(int(i), int(i + n));
                if (--budget <= 0) return false;
            }
            return true;
        }
        qsizetype from = 0;
        while (from <= text.size()) {
            const QRegularExpressionMatch m = re_.match(text, from);
            if (!m.hasMatch()) break;
            const qsizetype s = m.capturedStart(), e = m.capturedEnd();
            add(int(s), int(e));
            if (--budget <= 0) return false;
            // A zero-length match moves on one character, or the search would stand still.
            from = e > s ? e : e + 1;
        }
        return true;
    }

private:
    bool literal_ = true;
    QStringMatcher matcher_;
    QRegularExpression re_;
    QString error_;
};

bool isTextKind(const kit::Node& n) {
    return n.kind() == kit::NodeKind::paragraph || n.kind() == kit::NodeKind::listItem ||
           n.kind() == kit::NodeKind::task;
}

bool searchedParagraph(const kit::Node& n) {
    return !RefBlockMeta::marks(n) && !AssetBlockMeta::marks(n);
}

kit::AttributedText spliced(kit::AttributedText t, int start, int end, const QString& with) {
    t.splice(start, end, with);
    return t;
}

std::shared_ptr<const QVTableNode> withCell(const QVTableNode& table, int row, int col, const kit::AttributedText& text) {
    QVTableNode::Rows rows = table.cells();
    rows[std::size_t(row)][std::size_t(col)] = text;
    QVTableNode::ImageGrid images(std::size_t(table.rowCount()), std::vector<QString>(std::size_t(table.colCount())));
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.colCount(); ++c) images[std::size_t(r)][std::size_t(c)] = table.cellImage(r, c);
    return QVTableNode::create(table.id(), std::move(rows), std::move(images), table.metadata());
}

}  // namespace

std::vector<std::pair<int, int>> findInText(const QString& text, const QString& query, bool caseSensitive,
                                            bool wholeWord, bool regex, int limit, QString* error) {
    std::vector<std::pair<int, int>> out;
    if (query.isEmpty()) return out;
    const Pattern p(query, caseSensitive, wholeWord, regex);
    if (error) *error = p.error();
    if (!p.error().isEmpty()) return out;
    int budget = limit;
    p.each(text, budget, [&](int s, int e) { out.emplace_back(s, e); });
    return out;
}

FindReplace::FindReplace(RichDocEditor& editor) : QObject(&editor), editor_(editor) {}

FindReplace::~FindReplace() { debounce_.stop(); }

// ---- search ----------------------------------------------------------------------------------

int FindReplace::findAll(const QString& query, bool autoSelect, bool keepIndex) {
    debounce_.stop();
    lastQuery_ = query;
    error_.clear();
    const int oldIndex = index_;
    matches_.clear();
    if (!keepIndex) index_ = -1;
    auto done = [this] { emit changed(); };
    if (query.isEmpty()) {
        index_ = -1;
        done();
        return 0;
    }
    const Pattern pattern(query, caseSensitive_, wholeWord_, regex_);
    if (!pattern.error().isEmpty()) {
        error_ = pattern.error();
        index_ = -1;
        done();
        return 0;
    }
    int budget = kMaxMatches;
    for (const kit::NodePtr& n : editor_.bodyNodes()) {
        const QString id = n->id();
        bool more = true;
        if (isTextKind(*n)) {
            if (n->kind() == kit::NodeKind::paragraph && !searchedParagraph(*n)) continue;
            more = pattern.each(n->text()->text(), budget, [&](int s, int e) { matches_.push_back({id, s, e}); });
        } else if (const auto* table = dynamic_cast<const QVTableNode*>(n.get())) {
            for (int r = 0; more && r < table->rowCount(); ++r)
                for (int c = 0; more && c < table->colCount(); ++c)
                    more = pattern.each(table->cellAt(r, c).text(), budget, [&](int s, int e) {
                        matches_.push_back({id, s, e, Where::tableCell, r, c});
                    });
        } else if (const auto* fold = dynamic_cast<const QVCollapsibleBlockNode*>(n.get())) {
            more = pattern.each(fold->titleText().text(), budget,
                                [&](int s, int e) { matches_.push_back({id, s, e, Where::collapsibleTitle}); }) &&
                   pattern.each(fold->contentText().text(), budget,
                                [&](int s, int e) { matches_.push_back({id, s, e, Where::collapsibleContent}); });
        }
        if (!more) break;
    }
    if (matches_.empty()) {
        index_ = -1;
        done();
        return 0;
    }
    index_ = keepIndex && oldIndex >= 0 ? std::clamp(oldIndex, 0, int(matches_.size()) - 1) : 0;
    if (autoSelect) selectMatch(index_);
    done();
    return int(matches_.size());
}

void FindReplace::queryEdited(const QString& query) {
    query_ = query;
    if (!regex_) {
        findAll(query);
        return;
    }
    debounce_.start(kRegexDebounceMs, [this] { findAll(query_); });
}

void FindReplace::selectMatch(int index) {
    if (index < 0 || index >= int(matches_.size())) return;
    const FindMatch& m = matches_[std::size_t(index)];
    const kit::NodePtr n = editor_.document().nodeById(m.nodeId);
    if (!n) return;
    kit::DocumentSelection sel =
        m.where == Where::text
            ? kit::DocumentSelection{kit::DocumentPosition::text(m.nodeId, m.start), kit::DocumentPosition::text(m.nodeId, m.end)}
            : kit::DocumentSelection{editor_.document().beginningOf(n), editor_.document().endOf(n)};
    if (const auto clamped = editor_.document().clamp(sel)) sel = *clamped;
    editor_.composer().setSelection(sel, kit::SelectionChangeType::expandSelection);
    editor_.view().scrollToPosition(sel.base);
}

int FindReplace::navigate(int delta) {
    if (matches_.empty()) return -1;
    const int n = int(matches_.size());
    index_ = ((index_ + delta) % n + n) % n;
    selectMatch(index_);
    emit changed();
    return index_;
}

FindPanelState FindReplace::panelState() const {
    FindPanelState s;
    s.query = query_;
    s.replacement = replacement_;
    s.counter = counterText();
    s.error = error_;
    s.caseSensitive = caseSensitive_;
    s.wholeWord = wholeWord_;
    s.regex = regex_;
    s.replaceVisible = replaceVisible_;
    return s;
}

QString FindReplace::counterText() const {
    if (matches_.empty() || index_ < 0) return QStringLiteral("0/0");
    return QStringLiteral("%1/%2").arg(index_ + 1).arg(matches_.size());
}

void FindReplace::setOptions(bool caseSensitive, bool wholeWord, bool regex) {
    caseSensitive_ = caseSensitive;
    wholeWord_ = wholeWord;
    regex_ = regex;
    findAll(query_);
}

// ---- replace ---------------------------------------------------------------------------------

void FindReplace::replaceCurrent(const QString& replacement) {
    if (index_ < 0 || index_ >= int(matches_.size())) return;
    const FindMatch m = matches_[std::size_t(index_)];
    const kit::NodePtr n = editor_.document().nodeById(m.nodeId);
    if (!n) return;
    if (m.where == Where::tableCell) {
        const auto* table = dynamic_cast<const QVTableNode*>(n.get());
        if (!table || m.row >= table->rowCount() || m.col >= table->colCount()) return;
        const kit::AttributedText& cell = table->cellAt(m.row, m.col);
        if (m.start < 0 || m.end > cell.length()) return;
        editor_.pushHistorySnapshot(QStringLiteral("_replaceTableMatch"));
        editor_.kitEditor().execute(kit::ReplaceNodeRequest{withCell(*table, m.row, m.col, spliced(cell, m.start, m.end, replacement))});
    } else if (m.where != Where::text) {
        const auto* fold = dynamic_cast<const QVCollapsibleBlockNode*>(n.get());
        if (!fold) return;
        const bool title = m.where == Where::collapsibleTitle;
        const kit::AttributedText& field = title ? fold->titleText() : fold->contentText();
        if (m.start < 0 || m.end > field.length()) return;
        editor_.pushHistorySnapshot(QStringLiteral("_replaceCollapsibleMatch"));
        const kit::AttributedText next = spliced(field, m.start, m.end, replacement);
        editor_.kitEditor().execute(kit::ReplaceNodeRequest{QVCollapsibleBlockNode::create(
            fold->id(), title ? next : fold->titleText(), title ? fold->contentText() : next, fold->isExpanded(),
            fold->metadata())});
    } else {
        if (!isTextKind(*n)) return;
        const QString& text = n->text()->text();
        if (m.start < 0 || m.end > text.size()) return;
        // The splice keeps every span outside the match, and the item keeps its kind.
        if (n->kind() == kit::NodeKind::paragraph) {
            editor_.setParagraphText(n->id(), text.left(m.start) + replacement + text.mid(m.end), true);
        } else {
            editor_.pushHistorySnapshot(QStringLiteral("_replaceMatch"));
            editor_.kitEditor().execute(kit::ReplaceNodeRequest{kit::withText(n, spliced(*n->text(), m.start, m.end, replacement))});
        }
    }
    afterReplace();
}

void FindReplace::afterReplace() {
    // A selection over the replaced text may reach past a text that got shorter.
    if (const auto& sel = editor_.composer().selection())
        editor_.composer().setSelection(editor_.document().clamp(*sel));
    if (lastQuery_.isEmpty()) return;
    findAll(lastQuery_, false, true);
    if (matches_.empty()) index_ = -1;
    else {
        index_ = std::clamp(index_, 0, int(matches_.size()) - 1);
        selectMatch(index_);
    }
    emit changed();
}

void FindReplace::replaceAll(const QString& query, const QString& replacement) {
    if (query.isEmpty() || findAll(query) == 0) return;
    editor_.pushHistorySnapshot(QStringLiteral("replaceAll"));
    // Matches of one node (and field or cell), last first, so earlier offsets stay valid.
    std::map<QString, std::vector<FindMatch>> byNode;
    std::vector<QString> order;
    for (const FindMatch& m : matches_) {
        auto& list = byNode[m.nodeId];
        if (list.empty()) order.push_back(m.nodeId);
        list.push_back(m);
    }
    kit::Editor& ed = editor_.kitEditor();
    ed.runAsOneChange([&] {
        for (const QString& id : order) {
            const kit::NodePtr n = editor_.document().nodeById(id);
            if (!n) continue;
            std::vector<FindMatch>& list = byNode[id];
            std::stable_sort(list.begin(), list.end(), [](const FindMatch& a, const FindMatch& b) {
                if (a.where != b.where) return a.where < b.where;
                if (a.row != b.row) return a.row < b.row;
                if (a.col != b.col) return a.col < b.col;
                return a.start > b.start;
            });
            if (isTextKind(*n)) {
                kit::AttributedText t = *n->text();
                for (const FindMatch& m : list)
                    if (m.where == Where::text && m.start >= 0 && m.end <= t.length()) t.splice(m.start, m.end, replacement);
                ed.execute(kit::ReplaceNodeRequest{kit::withText(n, t)});
            } else if (const auto* table = dynamic_cast<const QVTableNode*>(n.get())) {
                std::shared_ptr<const QVTableNode> next = std::static_pointer_cast<const QVTableNode>(n);
                for (const FindMatch& m : list) {
                    if (m.where != Where::tableCell || m.row >= next->rowCount() || m.col >= next->colCount()) continue;
                    const kit::AttributedText& cell = next->cellAt(m.row, m.col);
                    if (m.start < 0 || m.end > cell.length()) continue;
                    next = withCell(*next, m.row, m.col, spliced(cell, m.start, m.end, replacement));
                }
                Q_UNUSED(table);
                ed.execute(kit::ReplaceNodeRequest{next});
            } else if (const auto* fold = dynamic_cast<const QVCollapsibleBlockNode*>(n.get())) {
                kit::AttributedText title = fold->titleText(), content = fold->contentText();
                for (const FindMatch& m : list) {
                    kit::AttributedText& field = m.where == Where::collapsibleTitle ? title : content;
                    if (m.start >= 0 && m.end <= field.length()) field.splice(m.start, m.end, replacement);
                }
                ed.execute(kit::ReplaceNodeRequest{
                    QVCollapsibleBlockNode::create(fold->id(), title, content, fold->isExpanded(), fold->metadata())});
            }
        }
        if (const auto& sel = editor_.composer().selection())
            ed.execute(kit::ChangeSelectionRequest{editor_.document().clamp(*sel)});
    });
    clearSearchState();
}

// ---- panel and keys --------------------------------------------------------------------------

void FindReplace::open(bool showReplace, const std::optional<QString>& presetQuery) {
    open_ = true;
    // The selected match is no invitation to format: no selection toolbar while searching.
    editor_.formattingTools().toolbar().setFindPanelOpen(true);
    replaceVisible_ = showReplace;
    if (!panel_) {
        panel_ = new FindReplacePanel(&editor_);
        panel_->installEventFilter(this);
        editor_.installEventFilter(this);
        connect(panel_, &FindReplacePanel::queryEdited, this, &FindReplace::queryEdited);
        connect(panel_, &FindReplacePanel::replacementEdited, this, [this](const QString& t) { replacement_ = t; });
        connect(panel_, &FindReplacePanel::navigate, this, [this](int d) { navigate(d); });
        connect(panel_, &FindReplacePanel::closeRequested, this, &FindReplace::dismiss);
        connect(panel_, &FindReplacePanel::replaceModeToggled, this, [this] { setReplaceVisible(!replaceVisible_); });
        connect(panel_, &FindReplacePanel::openRequested, this, [this](bool replace) { open(replace); });
        connect(panel_, &FindReplacePanel::optionsChanged, this, &FindReplace::setOptions);
        connect(panel_, &FindReplacePanel::replaceRequested, this, [this](const QString&, const QString& r) {
            replacement_ = r;
            replaceCurrent(r);
        });
        connect(panel_, &FindReplacePanel::replaceAllRequested, this, [this](const QString& q, const QString& r) {
            replacement_ = r;
            replaceAll(q, r);
            findAll(q);  // what is left, such as matches inside the replacement
        });
        connect(this, &FindReplace::changed, panel_, [this] {
            if (panel_) panel_->refresh(panelState());
        });
    }
    // The page's colours, so the panel sits on the paper.
    const QColor paper = colorFromHex(editor_.configuration().paperColorHex, editor_.palette().color(QPalette::Base));
    QPalette pal = panel_->palette();
    pal.setColor(QPalette::Window, paper);
    pal.setColor(QPalette::WindowText, inkColorFor(editor_.configuration().paperColorHex, editor_.configuration().fontColorHex));
    panel_->setPalette(pal);
    placePanel();
    panel_->show();
    panel_->raise();
    if (presetQuery) query_ = *presetQuery;
    panel_->refresh(panelState());
    if (presetQuery || !query_.isEmpty()) findAll(query_);
    panel_->focusQuery();
    emit changed();
}

void FindReplace::setReplaceVisible(bool on) {
    replaceVisible_ = on;
    placePanel();
    emit changed();
}

void FindReplace::dismiss() {
    if (!open_) return;
    open_ = false;
    replaceVisible_ = false;
    debounce_.stop();
    editor_.formattingTools().toolbar().setFindPanelOpen(false);
    if (panel_) panel_->hide();
    clearSearchState();
    if (editor_.isFocusWithinThisEditor() || !editor_.view().hasFocus()) editor_.view().setFocus();
}

void FindReplace::clearSearchState() {
    matches_.clear();
    index_ = -1;
    emit changed();
}

void FindReplace::placePanel() {
    if (!panel_) return;
    // 420–620 px, 24 px in from the right; an editor too narrow for that (a narrow window, the
    // agenda's edit mode) gets a panel inside it, never one cut off at its left edge.
    const int room = editor_.width() - 48;
    const int width = room >= 420 ? std::min(room, 620) : std::max(160, editor_.width() - 16);
    panel_->setFixedWidth(width);
    panel_->adjustSize();
    panel_->move(std::max(8, editor_.width() - width - 24), 10);
}

bool FindReplace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &editor_ && event->type() == QEvent::Resize) placePanel();
    if (watched == panel_ && event->type() == QEvent::LayoutRequest) QMetaObject::invokeMethod(this, [this] { placePanel(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

std::optional<QString> FindReplace::selectedText() const {
    const auto& sel = editor_.composer().selection();
    if (!sel || sel->isCollapsed() || !sel->withinOneNode() || !sel->base.isText() || !sel->extent.isText())
        return std::nullopt;
    const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
    if (!n || !n->hasText()) return std::nullopt;
    const int a = std::min(sel->base.offset(), sel->extent.offset()), b = std::max(sel->base.offset(), sel->extent.offset());
    const QString t = n->text()->text().mid(a, b - a);
    if (t.isEmpty()) return std::nullopt;
    return t;
}

kit::KeyboardAction FindReplace::findReplaceKeyAction() {
    return kit::pressOnly([this](kit::DocumentEditorView&, const QKeyEvent& e) {
        if (e.key() == Qt::Key_Escape && open_) {
            dismiss();
            return kit::KeyResult::halt;
        }
        // Exact keys of the shared table: Ctrl+Shift+H is the window's (version history).
        const bool replace = keyMatches(QStringLiteral("editor.findReplace"), e);
        if (!replace && !keyMatches(QStringLiteral("editor.find"), e)) return kit::KeyResult::continueChain;
        open(replace, selectedText());
        return kit::KeyResult::halt;
    });
}

kit::KeyboardAction FindReplace::findNavKeyAction() {
    return kit::pressOnly([this](kit::DocumentEditorView&, const QKeyEvent& e) {
        if (!open_) return kit::KeyResult::continueChain;
        const bool back = keyMatches(QStringLiteral("editor.findPrevious"), e);
        if (!back && !keyMatches(QStringLiteral("editor.findNext"), e)) return kit::KeyResult::continueChain;
        navigate(back ? -1 : 1);
        return kit::KeyResult::halt;
    });
}

}  // namespace skerrow::rich
