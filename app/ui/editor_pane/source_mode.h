#pragma once

// The editor pane's Markdown source mode around its source field: the formatting actions
// applied through one apply step, its keys (Tab and Shift+Tab indent, Ctrl+B, Ctrl+I, Ctrl+F,
// Ctrl+G, the paste keys), smart Enter, the context menu's clipboard commands, rich paste, the
// three ways of inserting text, find and replace with the find bar, and the rendered preview
// that takes the field's place. The find state (query, matches, current) is held here, the
// bar only shows it. Offsets count UTF-16 units.

#include "markdown/md_actions.h"
#include "markdown/preview_html.h"
#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"
#include "widgets/rich_doc_editor/editor_paper.h"
#include "widgets/rich_doc_editor/formatting_config.h"
#include "widgets/rich_doc_editor/latex_preview.h"

#include <QDateTime>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QWidget;

namespace skerrow {

class MarkdownPreview;
class SearchToolbar;
class SourceSelectionToolbar;
class SourceHighlighter;

// The menu's "Insert current date" and "Insert current time" texts (the date pattern is the
// same in both languages).
SKERROW_APP_API QString fmtDate(const QDateTime& at);
SKERROW_APP_API QString fmtTime(const QDateTime& at);
// Where the 260-wide context menu opens for a click at a window position: 8 inside the window,
// counting 380 of menu height.
SKERROW_APP_API QPoint placeSourceContextMenu(QSize window, QPoint at);

class SKERROW_APP_API SourceMode : public QObject {
    Q_OBJECT

public:
    using Action = std::function<markdown::MdValue(const markdown::MdValue&)>;

    SourceMode(PaneState& state, QPlainTextEdit* field, QWidget* parent);
    ~SourceMode() override;

    // The page the pane shows in source mode: the field or the preview, the find bar over it.
    QWidget* body() const { return body_; }
    QPlainTextEdit* field() const { return field_; }
    MarkdownPreview* preview() const { return preview_; }
    // Null while the bar is closed.
    SearchToolbar* searchBar() const;

    markdown::MdValue value() const;
    // Puts a value on the field as one undoable edit of the part that changed.
    void setValue(const markdown::MdValue& v);
    // The pane's apply step: the new value from the field's current one, set on the field
    // (whose change handler reports the change). Nothing on a read-only field.
    void apply(const Action& action);
    // The format words of the toolbar and menus ("bold", "italic", ..., "fence", "fold").
    bool applyFormat(const QString& word);
    void setHeading(int level);
    void handleTabIndent(bool shift);

    // The context menu's clipboard commands: "copy", "cut", "paste", "selectAll".
    void dispatchCommand(const QString& command);
    // Clipboard HTML as Markdown, else its plain text, at the caret.
    void pasteUnified();
    void insertTextIntoMarkdownAtCaret(const QString& text);
    void insertPlainText(const QString& text);
    void insertTextAtCursor(const QString& text);
    void showContextMenu(const QPoint& globalPos);
    // The context menu's entries: the clipboard commands, the formats, the link, the date and time.
    void fillContextMenu(QMenu& menu);
    // The link command: the link dialog prefilled from the selection; its answer replaces the
    // selection as a note link or a Markdown link, the caret after it. Cancelling changes nothing.
    QCoro::Task<void> handleLink();
    // The note's paper colour ("editorPaperColorHex", white when unset) and the ink that reads on it.
    QColor paperColor() const;
    QColor inkColor() const;
    // The paper under the field: the note's paper and, when lined (not on grid paper), one rule
    // under the baseline of each visible line, following the scroll.
    rich::EditorPaper sourcePaper() const;
    // The same paper under the preview: rules at the pitch of the preview's text (its font size
    // times its line height), 8 pixels lower than the field's, following the preview's scroll.
    rich::EditorPaper previewPaper() const;

    // Called by the pane's change handler before anything else; true when a list continued.
    bool maybeApplySmartEnterAfterNewline();
    // The field shows another text (a note switch): the card and the toolbar go.
    void dismissOverlays();
    // The text the smart Enter step compares with (after the pane filled the field itself).
    void resetLastText();

    // Find and replace.
    void openFind(bool withReplace);
    void activateSearchBar();
    void closeFind();
    void setQuery(const QString& query);
    void setReplaceText(const QString& text) { replaceText_ = text; }
    void rebuildMatches(bool keepIndex = false);
    void findNext();
    void findPrev();
    void replaceOne();
    void replaceAll();
    bool searchVisible() const { return searchVisible_; }
    bool replaceVisible() const { return replaceVisible_; }
    const std::vector<int>& matches() const { return matches_; }
    int matchIndex() const { return matchIndex_; }
    QString query() const { return query_; }

    // The rendered preview instead of the field.
    void setPreviewVisible(bool on);
    bool previewVisible() const { return previewVisible_; }
    void togglePreview() { setPreviewVisible(!previewVisible_); }
    // Renders the preview anew when the source or the style changed.
    void refreshPreview();

    // The LaTeX card over the field: a click on a formula (or one that leaves the caret in a
    // formula) shows it drawn; moving the caret with the keys does not.
    rich::LatexPreview* latexPreview() const { return latex_; }
    SourceHighlighter* highlighter() const { return highlighter_; }
    // The formula at a point of the field's viewport, else at the caret, and where its card goes.
    std::optional<rich::LatexPointerHit> latexAt(const QPoint& viewportPos) const;
    // The floating toolbar over a selection of the field (copy, cut, paste, formats, link).
    SourceSelectionToolbar* selectionToolbar() const { return selectionBar_; }
    // Follows the field's selection: shown over a range, hidden for a caret.
    void updateSelectionToolbar();
    // Reported when a note link in the preview is followed.
    std::function<void(QString target)> onOpenLink;
    // Runs after every paste that inserted something (the owner's change report).
    std::function<void()> onPasted;
    // The context menu's "Edit as Rich Text"; none: the entry is not offered.
    std::function<void()> onRichModeRequested;
    // The preview was shown or hidden (the header's switch follows).
    std::function<void(bool shown)> onPreviewChanged;
    // The note titles the link dialog completes from; none: no completion.
    std::function<rich::LinkSources()> linkSources;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(QKeyEvent* key);
    void selectCurrentMatch();
    void syncBar();
    void focusFieldLater();
    markdown::PreviewStyle previewStyle() const;
    void placeBar();
    markdown::MdUiLanguage language() const;

    PaneState& state_;
    QPlainTextEdit* field_;
    QObject* fieldViewport_ = nullptr;  // the field's viewport, watched for painting the paper
    QObject* previewViewport_ = nullptr;  // the same for the preview
    QWidget* body_;
    QStackedWidget* views_;
    MarkdownPreview* preview_;
    QPointer<SearchToolbar> bar_;
    QString lastText_;
    bool inSmartEnter_ = false;
    bool askingLink_ = false;
    bool searchVisible_ = false;
    bool replaceVisible_ = false;
    bool previewVisible_ = false;
    QString query_;
    QString replaceText_;
    std::vector<int> matches_;
    int matchIndex_ = 0;
    rich::LatexPreview* latex_ = nullptr;  // a child of the field
    SourceHighlighter* highlighter_ = nullptr;  // a child of the field's document
    SourceSelectionToolbar* selectionBar_ = nullptr;  // a child of the field
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
