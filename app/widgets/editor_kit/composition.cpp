#include "widgets/editor_kit/composition.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QTextCharFormat>

#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/editor_kit/editor_view.h"

namespace skerrow::kit {

void InputComposition::handleEvent(QInputMethodEvent& event) {
    Document& document = view_.document();
    Composer& composer = view_.composer();
    const auto sel = composer.selection() ? document.clamp(*composer.selection()) : std::nullopt;
    if (!sel) {
        event.ignore();
        return;
    }
    try {
        commitText(*sel, event.commitString(), event.replacementStart(), event.replacementLength());
        const QString preedit = event.preeditString();
        if (!preedit.isEmpty()) {
            if (auto now = composer.selection(); now && !now->isCollapsed()) {
                // Composing over a range replaces it (a selected image or rule by an empty paragraph in its place).
                view_.editor().execute(ReplaceSelectionRequest{*now, AttributedText()});
            }
            int cursor = int(preedit.size());
            for (const auto& a : event.attributes())
                if (a.type == QInputMethodEvent::Cursor) cursor = std::clamp(a.start, 0, int(preedit.size()));
            if (const auto at = textCaret()) show(*at, preedit, cursor, event.attributes());
        } else if (region_) {
            end();
        }
    } catch (const AppError& e) {
        log::error(QStringLiteral("EditorKit"), QStringLiteral("input method edit refused: ") + e.message());
    }
    refreshView();
    event.accept();
}

void InputComposition::breakSoftly() {
    if (!region_) return;
    end();
    // The input method drops its composing text too (reset does not commit it).
    if (QInputMethod* im = QGuiApplication::inputMethod(); im && view_.hasFocus()) im->reset();
    refreshView();
}

void InputComposition::commit() {
    if (!region_) return;
    // The input method commits what it holds through an ordinary event, when it can.
    if (QInputMethod* im = QGuiApplication::inputMethod(); im && view_.hasFocus()) im->commit();
    if (!region_) return;
    const QString text = region_->text;
    const DocumentPosition at = region_->at;
    end();
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->reset();
    try {
        // The caret may have been moved by a program while composing: the text goes where it was shown.
        if (const auto place = view_.document().clamp(at)) {
            view_.editor().execute(
                {ChangeSelectionRequest{DocumentSelection::collapsed(*place), SelectionChangeType::placeCaret,
                                        SelectionChangeReason::contentChange},
                 InsertTextRequest{*place, text, std::nullopt}},
                HistoryMode::typing);
        }
    } catch (const AppError& e) {
        log::error(QStringLiteral("EditorKit"), QStringLiteral("composing text not kept: ") + e.message());
    }
    refreshView();
}

void InputComposition::end() {
    if (!region_) return;
    region_.reset();
    view_.documentLayout().clearInsertions();
}

void InputComposition::revalidate() {
    if (!region_) return;
    // A program edit may have taken the composing text's block or shortened it.
    const auto at = view_.document().clamp(region_->at);
    if (!at || !at->isText()) {
        breakSoftly();
        return;
    }
    if (*at != region_->at) {
        region_->at = *at;
        show(*at, region_->text, region_->cursor, {});
    }
}

void InputComposition::documentChanged(const DocumentChangeLog& log) {
    if (region_ && log.touches(region_->at.nodeId)) revalidate();
}

void InputComposition::selectionChanged(const SelectionChange& change) {
    if (change.reason != SelectionChangeReason::userInteraction || !region_) return;
    const bool stays = change.selection && change.selection->isCollapsed() && change.selection->extent == region_->at;
    if (!stays) breakSoftly();
}

std::optional<QRectF> InputComposition::caretRect(const QString& caretNodeId) const {
    if (!region_ || region_->at.nodeId != caretNodeId) return std::nullopt;
    DocumentLayout& layout = view_.documentLayout();
    const int i = layout.indexOf(region_->at.nodeId);
    const auto* c = layout.component(i);
    if (!c || !c->textLayout()) return std::nullopt;
    const auto* tl = c->textLayout();
    const int d = tl->toDisplay(region_->at.offset()) - int(region_->text.size()) + region_->cursor;
    const QRectF block = layout.blockRect(i);
    const QRectF local = tl->caretRectAtDisplay(d);
    const QPointF origin = c->caretRect(TextPosition{0}).topLeft() - tl->caretRect(0).topLeft();
    return local.translated(block.topLeft() + origin);
}

void InputComposition::commitText(const DocumentSelection& sel, const QString& commit, int replacementStart,
                                  int replacementLength) {
    const bool caretInText = sel.isCollapsed() && sel.extent.isText();
    if (commit.isEmpty() && (replacementLength <= 0 || !caretInText)) return;
    end();
    Document& document = view_.document();
    std::vector<EditRequest> requests;
    HistoryMode mode = HistoryMode::typing;
    if (!caretInText) {
        if (commit.isEmpty()) return;
        if (sel.isCollapsed())
            requests.push_back(InsertTextRequest{sel.extent, commit, std::nullopt});
        else {
            requests.push_back(ReplaceSelectionRequest{sel, view_.withCaretStyles(commit)});
            mode = HistoryMode::record;
        }
    } else {
        // Replacement and commit are relative to the caret (the composing text is not in
        // the model): [caret + start, + length) gives way to the commit string.
        const QString& text = document.nodeById(sel.extent.nodeId)->text()->text();
        auto snap = [&](int i, int direction) {  // never split a surrogate pair
            i = std::clamp(i, 0, int(text.size()));
            if (i > 0 && i < text.size() && text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate()) i += direction;
            return i;
        };
        const int caret = sel.extent.offset();
        const int from = snap(caret + replacementStart, -1);
        const int to = std::max(from, snap(caret + replacementStart + std::max(0, replacementLength), 1));
        if (to > from)
            requests.push_back(DeleteContentRequest{DocumentSelection{DocumentPosition::text(sel.extent.nodeId, from),
                                                                      DocumentPosition::text(sel.extent.nodeId, to)}});
        if (!commit.isEmpty())
            requests.push_back(InsertTextRequest{DocumentPosition::text(sel.extent.nodeId, from), commit, std::nullopt});
        else
            requests.push_back(ChangeSelectionRequest{DocumentSelection::collapsed(DocumentPosition::text(sel.extent.nodeId, from)),
                                                      SelectionChangeType::deleteContent,
                                                      SelectionChangeReason::contentChange});
    }
    view_.editor().execute(requests, mode);
    if (const auto& now = view_.composer().selection()) view_.scrollToPosition(now->extent);
}

std::optional<DocumentPosition> InputComposition::textCaret() {
    Document& document = view_.document();
    const auto sel = view_.composer().selection() ? document.clamp(*view_.composer().selection()) : std::nullopt;
    if (!sel) return std::nullopt;
    if (sel->extent.isText()) return sel->extent;
    // Composing on a block's edge: the text will start a paragraph there, as typing does.
    const NodePtr block = document.nodeById(sel->extent.nodeId);
    if (!block) return std::nullopt;
    auto paragraph = ParagraphNode::create(newNodeId(), AttributedText());
    const int index = document.indexOf(block->id());
    const bool after = std::get<BlockPosition>(sel->extent.position).edge == BlockEdge::downstream;
    const DocumentPosition at = DocumentPosition::text(paragraph->id(), 0);
    view_.editor().execute({InsertNodeRequest{after ? index + 1 : index, paragraph},
                            ChangeSelectionRequest{DocumentSelection::collapsed(at), SelectionChangeType::insertContent,
                                                   SelectionChangeReason::contentChange}});
    return at;
}

void InputComposition::show(const DocumentPosition& at, const QString& text, int cursor,
                            const QList<QInputMethodEvent::Attribute>& attributes) {
    DocumentLayout& layout = view_.documentLayout();
    DisplayInsertion insertion{at.offset(), text, true, {}};
    for (const auto& a : attributes) {
        if (a.type != QInputMethodEvent::TextFormat) continue;
        const QTextCharFormat f = a.value.value<QTextFormat>().toCharFormat();
        if (f.isValid() && a.length > 0) insertion.formats.push_back({a.start, a.length, f});
    }
    if (attributes.isEmpty() && region_ && region_->at.nodeId == at.nodeId) {
        // Moved by a program edit: keep the input method's formats as they were.
        if (const auto old = layout.insertionsFor(at.nodeId); !old.empty()) insertion.formats = old.front().formats;
    }
    region_ = ComposingRegion{at, text, cursor};
    layout.setInsertions(at.nodeId, {std::move(insertion)});
}

void InputComposition::refreshView() {
    view_.updateScrollRange();
    view_.viewport()->update();
    view_.caret_.restart();
    view_.updateMicroFocus();
}

}  // namespace skerrow::kit
