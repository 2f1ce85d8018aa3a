#pragma once

// Wiki-link suggestions: two opening brackets typed in a paragraph open a list of note
// titles by the caret; choosing one writes the bracketed title, which becomes a link when
// the caret leaves it, or (a "Title#Heading" entry) a link at once. Also the routine that
// writes a wiki link over a range, which the link dialog uses.

#include "utils/app_api.h"
#include "core/editor/model/document.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <optional>

class QKeyEvent;
class QListWidget;

namespace skerrow::kit {
class DocumentEditorView;
}

namespace skerrow::rich {

class RichDocEditor;

struct SuggestionPlacement {
    int left = 0;
    int top = 0;
    int height = 0;
    bool above = false;
};

// Where the list goes: height = rows x 56 (at most 260); above the caret when the room
// below is short and the room above is not; left clamped into 10..(width - 380).
SKERROW_APP_API SuggestionPlacement placeSuggestions(int count, double caretX, double caretTop, double caretBottom, QSize overlay);
// The query after an open "[[" within 50 characters before the caret, or nothing.
SKERROW_APP_API std::optional<std::pair<int, QString>> wikiTriggerAt(const kit::AttributedText& text, int caret);
// The text with [start, end) replaced by display, linked to target; spans meeting the range dropped.
SKERROW_APP_API kit::AttributedText withWikiLink(const kit::AttributedText& text, int start, int end, const QString& display,
                                 const QString& target);

class SKERROW_APP_API WikiLinkSuggestions : public QObject {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;

    explicit WikiLinkSuggestions(RichDocEditor& editor);
    ~WikiLinkSuggestions() override;

    void attach(kit::DocumentEditorView& view);
    // On every selection change: finishes a pending link, then shows or closes the list.
    void checkTrigger();
    void dismiss();
    // Up, Down, Enter and Escape while the list is open; true when taken.
    bool handleKey(QKeyEvent& event);
    // Writes the chosen entry for the brackets at bracketOffset.
    void insert(const QString& entry, int bracketOffset);
    // Replaces [start, end) of the paragraph with display (the target when empty) linked to
    // target, the caret after it; false when nothing was written.
    bool insertCore(const QString& display, const QString& nodeId, int end, int start, const QString& target);

    bool isShown() const { return bool(list_); }
    const QStringList& suggestions() const { return suggestions_; }
    int index() const { return index_; }
    const QString& query() const { return query_; }
    QWidget* listWidget() const { return list_; }
    bool hasPending() const { return pendingTitle_.has_value(); }
    // A chosen title still in its brackets becomes its link now (the note is being saved or
    // left); nothing when none waits.
    void finishPending();

signals:
    void listChanged();

private:
    void show(int bracketOffset);
    void rebuildRows();
    void maybeFinalizePending();
    void finalizePending();
    void clearPending();

    RichDocEditor& editor_;
    QPointer<kit::DocumentEditorView> view_;
    QPointer<QFrame> list_;
    QListWidget* rows_ = nullptr;
    QString query_;
    QStringList suggestions_;
    int index_ = 0;
    int bracketOffset_ = 0;
    bool justInserted_ = false;
    std::optional<QString> pendingTitle_;
    QString pendingNodeId_;
    int pendingOffset_ = 0;
};

}  // namespace skerrow::rich
