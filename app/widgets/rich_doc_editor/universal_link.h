#pragma once

// Link insertion through the universal link dialog: works out the paragraph and range
// from the selection, opens the dialog prefilled from the selected text and writes what
// it answers: a web, mail or file link, a wiki link, or a standalone reference block.

#include "utils/app_api.h"
#include "utils/json.h"
#include "widgets/rich_doc_editor/link_dialog.h"

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

namespace skerrow::rich {

class RichDocEditor;
class FormattingTools;

struct RichDocEditorConfig;

// A block record of the host ("id", "preview", "kind"; "block_id", "text" and "type" also read).
SKERROW_APP_API NoteBlockInfo noteBlockFromJson(const json::Object& o);
// The dialog's title and block sources from the editor's configuration.
SKERROW_APP_API LinkSources linkSources(const RichDocEditorConfig& config);

struct ParagraphContext {
    QString nodeId;
    int start = 0;
    int end = 0;
    bool collapsed() const { return start == end; }
};

class SKERROW_APP_API UniversalLink : public QObject {
    Q_OBJECT
public:
    UniversalLink(RichDocEditor& editor, FormattingTools& tools);

    // Opens the dialog for the selection (or the last one the editor had).
    void insertUniversalLink();
    // Writes a dialog result into the paragraph context.
    void apply(const LinkDialogResult& result, const ParagraphContext& context);
    // A reference block after the caret's block, then a caret paragraph that takes the caret.
    QCoro::Task<void> insertRefBlock(QString blockId, QString text, QString mode, QString preview, QString target);

    // The paragraph context of the selection (creating a paragraph at the end when none).
    ParagraphContext context();
    LinkDialog* openDialog() const { return dialog_; }

signals:
    void traced(const QJsonObject& event);

private:
    using LinkAsk = std::function<QCoro::Task<std::optional<LinkDialogResult>>(QString, QString, LinkSources, QColor, QColor)>;
    QCoro::Task<void> askThroughHost(LinkAsk ask, QString display, QString target, QColor paper, QColor ink,
                                     ParagraphContext ctx);
    void answered(const std::optional<LinkDialogResult>& r, const ParagraphContext& ctx);

    RichDocEditor& editor_;
    FormattingTools& tools_;
    QPointer<LinkDialog> dialog_;
    bool asking_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::rich
