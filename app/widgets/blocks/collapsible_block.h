#pragma once

// Collapsible blocks: a title line and a body the user folds and unfolds. Every change
// reaches the document through two edit requests (toggle, text update) whose commands
// replace the node by a new one with the same id. On screen the block is a hosted widget
// kept across rebuilds: a fold toggle and two plain-text fields that write back after a
// 200 ms pause, never in the middle of an input-method composition.

#include "core/editor/blocks/collapsible_block_node.h"
#include "utils/clock.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>

namespace skerrow::rich {

class SKERROW_APP_API QVToggleCollapsibleBlockRequest : public kit::CustomEditRequest {
public:
    explicit QVToggleCollapsibleBlockRequest(QString id) : nodeId(std::move(id)) {}
    QString name() const override { return QStringLiteral("QVToggleCollapsibleBlockRequest"); }
    QString nodeId;
};

class SKERROW_APP_API QVUpdateCollapsibleBlockTextRequest : public kit::CustomEditRequest {
public:
    QVUpdateCollapsibleBlockTextRequest(QString id, std::optional<QString> t, std::optional<QString> c)
        : nodeId(std::move(id)), title(std::move(t)), content(std::move(c)) {}
    QString name() const override { return QStringLiteral("QVUpdateCollapsibleBlockTextRequest"); }
    QString nodeId;
    std::optional<QString> title;    // none: unchanged
    std::optional<QString> content;  // none: unchanged
};

// A copy with the given texts and state; its metadata keeps "title" and "content" (the
// plain texts given) and "isExpanded".
SKERROW_APP_API std::shared_ptr<const QVCollapsibleBlockNode> collapsibleCopyWith(const QVCollapsibleBlockNode& node,
                                                                                const std::optional<kit::AttributedText>& title,
                                                                                const std::optional<kit::AttributedText>& content,
                                                                                bool expanded);
// Turns the two requests into their commands; nothing for any other request.
SKERROW_APP_API std::optional<kit::EditCommand> qvCollapsibleBlockRequestHandler(const kit::EditRequest& request,
                                                                               const kit::EditContext& context);

// The block's widget: frame, fold toggle, title and body fields.
class SKERROW_APP_API CollapsibleBlockWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr qint64 kCommitDelayMs = 200;
    static constexpr int kMaxFlushRetries = 60;

    explicit CollapsibleBlockWidget(QWidget* parent = nullptr);
    ~CollapsibleBlockWidget() override;

    // The node as the document has it now (a rebuild); a focused field keeps its text.
    void setNode(std::shared_ptr<const QVCollapsibleBlockNode> node, NoteBlockEnvironmentPtr env);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

    QPlainTextEdit* titleField() const { return title_; }
    QPlainTextEdit* contentField() const { return content_; }
    QToolButton* toggleButton() const { return toggle_; }
    bool isExpandedLocal() const { return expanded_; }
    bool hasPendingEdits() const { return pendingTitle_ || pendingContent_; }
    int flushRetries() const { return retries_; }
    // Folds or unfolds now and asks the document to follow.
    void toggle();
    // The field's context menu at a global position (cut, copy, paste, select all).
    void showFieldMenu(QPlainTextEdit* field, const QPoint& globalPos);
    QMenu* openMenu() const { return menu_; }

signals:
    void heightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void record(std::optional<QString> title, std::optional<QString> content);
    void scheduleCommit();
    bool flush();
    void scheduleFlushRetry();
    bool composing() const;
    void place();
    void focusChanged();
    void focusTitleWhenShown(int tries);
    double fieldHeight(const QPlainTextEdit* field, int width) const;
    QFont baseFont() const;

    std::shared_ptr<const QVCollapsibleBlockNode> node_;
    NoteBlockEnvironmentPtr env_;
    QToolButton* toggle_;
    QPlainTextEdit* title_;
    QPlainTextEdit* content_;
    QPointer<QMenu> menu_;
    bool expanded_ = true;
    bool newlyInserted_ = false;
    bool hovered_ = false;
    bool seeding_ = false;
    bool flushScheduled_ = false;
    bool titleComposing_ = false;
    bool contentComposing_ = false;
    int retries_ = 0;
    std::optional<QPointF> togglePress_;  // where a press on the toggle began
    bool toggleMoved_ = false;
    int lastHeight_ = -1;
    std::optional<QString> pendingTitle_;
    std::optional<QString> pendingContent_;
    Timer commit_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class SKERROW_APP_API CollapsibleBlockBuilder : public kit::ComponentBuilder {
public:
    explicit CollapsibleBlockBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext&, const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

}  // namespace skerrow::rich
