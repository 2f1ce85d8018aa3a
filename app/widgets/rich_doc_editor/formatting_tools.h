#pragma once

// The rich editor's formatting tools, one collaborator each: the selection toolbar, the
// spans added while typing, the universal link dialog, the wiki-link suggestions and the
// format painter. The editor constructs this once; it follows every document build (new
// view, composer and document) by itself. Events go out as one JSON object each.

#include "utils/app_api.h"
#include "core/editor/model/composer.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/automatic_spans.h"
#include "widgets/rich_doc_editor/format_painter.h"
#include "widgets/rich_doc_editor/selection_toolbar.h"
#include "widgets/rich_doc_editor/universal_link.h"
#include "widgets/rich_doc_editor/wiki_link_suggestions.h"

#include <QJsonObject>
#include <QObject>
#include <memory>

namespace skerrow::rich {

class RichDocEditor;

class SKERROW_APP_API FormattingTools : public QObject {
    Q_OBJECT
public:
    explicit FormattingTools(RichDocEditor& editor);
    ~FormattingTools() override;

    AutomaticSpans& automaticSpans() { return *spans_; }
    SelectionToolbar& toolbar() { return *toolbar_; }
    FormatPainter& painter() { return *painter_; }
    WikiLinkSuggestions& wikiLinks() { return *wiki_; }
    UniversalLink& links() { return *links_; }

    // The link dialog for the selection (the toolbar's link button, the pane's link command).
    void insertUniversalLink();
    // The painter's toggle for the pane's own painter button.
    bool toggleFormatPainter(bool locked);
    // The last selection the editor had (kept over focus changes and dialogs).
    const std::optional<kit::DocumentSelection>& lastSelection() const { return lastSelection_; }

signals:
    void traced(const QJsonObject& event);

private:
    void attach();
    void onSelectionChanged();
    bool handleKey(QKeyEvent& event);
    std::optional<Qt::CursorShape> cursorFor(const kit::DocumentPosition&, const std::optional<kit::Attribution>&);
    bool eventFilter(QObject* watched, QEvent* event) override;

    RichDocEditor& editor_;
    std::unique_ptr<AutomaticSpans> spans_;
    std::unique_ptr<FormatPainter> painter_;
    std::unique_ptr<SelectionToolbar> toolbar_;
    std::unique_ptr<WikiLinkSuggestions> wiki_;
    std::unique_ptr<UniversalLink> links_;
    QPointer<kit::DocumentEditorView> view_;
    kit::Composer* composer_ = nullptr;
    kit::Composer::ListenerId selectionListener_ = 0;
    std::optional<kit::DocumentSelection> lastSelection_;
};

}  // namespace skerrow::rich
