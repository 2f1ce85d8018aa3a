#include "widgets/rich_doc_editor/slash_menu.h"

#include "core/editor/blocks/block_kinds.h"
#include "widgets/insert_menu_overlay_list.h"
#include "widgets/rich_doc_editor/format_calls.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>

namespace skerrow::rich {

namespace {

// A "/" in code, a formula or a diagram is content, not a command.
bool takesSlashCommands(const kit::Node& n) {
    return n.kind() == kit::NodeKind::paragraph && !CodeBlockMeta::marks(n) && !MathBlockMeta::marks(n) && !DiagramMeta::marks(n);
}

}  // namespace

SlashMenuPlacement placeSlashMenu(int count, double caretLeft, double caretTop, double caretBottom, QSize window) {
    constexpr int kGap = 8, kSpare = 20, kEdge = 10, kMinHeight = 48 + 2;
    SlashMenuPlacement out;
    int h = std::clamp(count * 40, 48, InsertMenuOverlayList::kMaxHeight) + 2;
    const double below = window.height() - caretBottom, above = caretTop;
    if (below >= h + kSpare) {
        out.above = false;
    } else if (above >= h + kSpare) {
        out.above = true;
    } else {
        // Neither side holds it: the roomier one, with the list cut to fit there.
        out.above = above > below;
        const int room = int((out.above ? above : below) - kGap - kEdge);
        h = std::max(kMinHeight, std::min(h, room));
    }
    out.height = h;
    const int top = int(out.above ? caretTop - h - kGap : caretBottom + kGap);
    out.top = std::clamp(top, kEdge, std::max(kEdge, window.height() - h - kEdge));
    const int maxLeft = std::max(kEdge, window.width() - InsertMenuOverlayList::kWidth - kEdge);
    out.left = std::clamp(int(caretLeft), kEdge, maxLeft);
    return out;
}

std::optional<QString> slashQueryBefore(const QString& text, int caret) {
    static const QRegularExpression re(QStringLiteral("^/([A-Za-z0-9_]*)$"));
    const QRegularExpressionMatch m = re.match(text.left(std::clamp(caret, 0, int(text.size()))));
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

SlashMenu::SlashMenu(RichDocEditor& editor) : editor_(editor) {
    connect(&editor, &RichDocEditor::documentBuilt, this, [this] { attach(); });
    if (editor.editorReady()) attach();
}

SlashMenu::~SlashMenu() {
    if (composer_ && listener_ && composer_ == &editor_.composer()) composer_->removeListener(listener_);
    if (view_) {
        view_->viewport()->removeEventFilter(this);
        view_->removeEventFilter(this);
    }
    if (list_) delete list_.data();
}

void SlashMenu::attach() {
    kit::DocumentEditorView& view = editor_.view();
    if (view_ == &view) return;
    removeList();
    query_.reset();
    nodeId_.reset();
    index_ = 0;
    if (view_) {
        view_->viewport()->removeEventFilter(this);
        view_->removeEventFilter(this);
    }
    view_ = &view;
    composer_ = &editor_.composer();
    listener_ = composer_->addListener([this](const kit::SelectionChange&) { checkTrigger(); });
    // The open menu's keys stand before the smart Enter of headings and quotes, so that
    // Enter picks an item there too.
    auto& actions = view.keyboardActions().actions;
    actions.insert(actions.begin(), kit::pressOnly([this](kit::DocumentEditorView&, const QKeyEvent& e) {
        return handleKey(e);
    }));
    view.viewport()->installEventFilter(this);
    view.installEventFilter(this);  // the menu sits in the window: it goes when the editor hides
    // A scroll (the caret brought into sight) moves the caret under a menu placed by the window.
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this, v = QPointer<kit::DocumentEditorView>(&view)] {
                if (v && v == view_ && isShown()) show();
            });
}

QStringList SlashMenu::itemIds() const {
    QStringList out;
    for (const InsertMenuItem& item : filterInsertMenuItems(query_.value_or(QString()))) out << QString::fromLatin1(item.id);
    return out;
}

void SlashMenu::checkTrigger() {
    const auto& sel = editor_.composer().selection();
    if (sel && sel->isCollapsed() && sel->extent.isText()) {
        const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
        if (n && takesSlashCommands(*n)) {
            if (const auto q = slashQueryBefore(n->text()->text(), sel->extent.offset())) {
                const bool fresh = !isShown() || nodeId_ != n->id();
                query_ = *q;
                nodeId_ = n->id();
                const int count = int(filterInsertMenuItems(*q).size());
                if (count == 0 || fresh || index_ >= count) index_ = 0;
                show();
                return;
            }
        }
    }
    if (isShown() || query_) hide();
}

void SlashMenu::show() {
    const auto& sel = editor_.composer().selection();
    if (!view_ || !sel) return removeList();
    const QRectF caret = view_->documentLayout().caretRect(sel->extent);
    if (caret.isNull()) return removeList();
    // The menu lives in the window, not in the editor: near the editor's lower edge it
    // would be cut off there.
    QWidget* window = view_->window();
    const QPoint top = view_->viewport()->mapTo(window, view_->documentToViewport(caret.topLeft()).toPoint());
    const QPoint bottom = view_->viewport()->mapTo(window, view_->documentToViewport(caret.bottomLeft()).toPoint());
    const int count = int(filterInsertMenuItems(query_.value_or(QString())).size());
    placement_ = placeSlashMenu(count, top.x(), top.y(), bottom.y(), window->size());
    if (!list_) {
        const PaperColors colors = paperColors(editor_);
        InsertMenuOverlayList::Inputs in;
        in.query = query_.value_or(QString());
        in.selectedIndex = index_;
        in.onSelect = [this](const QString& id) { applySelection(id); };
        // A page colour of the configuration, white without one.
        in.backgroundColor = editor_.configuration().paperColorHex.isEmpty() ? QColor(Qt::white) : colors.paper;
        in.inkColor = colors.ink;
        list_ = new InsertMenuOverlayList(std::move(in));
    } else {
        list_->setInputs(query_.value_or(QString()), index_);
    }
    list_->setFixedHeight(placement_.height);
    if (list_->parentWidget() != window) list_->setParent(window);
    list_->move(placement_.left, placement_.top);
    list_->show();
    list_->raise();
    emit changed();
}

void SlashMenu::removeList() {
    if (!list_) return;
    list_->hide();
    list_->deleteLater();
    list_ = nullptr;
}

void SlashMenu::hide() {
    const bool was = isShown() || query_;
    removeList();
    query_.reset();
    nodeId_.reset();
    index_ = 0;
    if (was) emit changed();
}

void SlashMenu::applySelection(const QString& id) {
    if (!nodeId_) return hide();
    const QString nodeId = *nodeId_;
    const kit::NodePtr node = editor_.document().nodeById(nodeId);
    if (node && node->kind() == kit::NodeKind::paragraph) {
        const kit::AttributedText& text = *node->text();
        const auto& sel = editor_.composer().selection();
        int end = sel && sel->extent.isText() && sel->extent.nodeId == nodeId ? sel->extent.offset() : text.length();
        end = std::clamp(end, 0, text.length());
        // Only the "/word" goes: a span that reached over it keeps the part after it.
        const kit::AttributedText rest = text.substring(end, text.length());
        kit::Editor& e = editor_.kitEditor();
        e.runAsOneChange([&] {
            e.execute(kit::ReplaceNodeRequest{kit::withText(node, rest)});
            e.execute(kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(kit::DocumentPosition::text(nodeId, 0))});
        });
    }
    hide();
    emit applied(id);
    if (auto action = editor_.configuration().insertMenuActions.forId(id))
        editor_.afterFrame([action = std::move(action)] { action(); });
}

kit::KeyResult SlashMenu::handleKey(const QKeyEvent& e) {
    if (!isShown()) return kit::KeyResult::continueChain;
    const std::vector<InsertMenuItem> items = filterInsertMenuItems(query_.value_or(QString()));
    const int n = int(items.size());
    switch (e.key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (n > 0) {
            index_ = e.key() == Qt::Key_Down ? (index_ + 1) % n : (index_ - 1 + n) % n;
            list_->setInputs(query_.value_or(QString()), index_);
            list_->setFixedHeight(placement_.height);  // the placement's height, cut to fit
            emit changed();
        }
        return kit::KeyResult::halt;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        if (n >= 1) applySelection(QString::fromLatin1(items[std::size_t(std::clamp(index_, 0, n - 1))].id));
        else hide();
        return kit::KeyResult::halt;
    case Qt::Key_Escape: hide(); return kit::KeyResult::halt;
    case Qt::Key_Space: hide(); return kit::KeyResult::continueChain;
    default: return kit::KeyResult::continueChain;
    }
}

bool SlashMenu::eventFilter(QObject* watched, QEvent* event) {
    if (view_ && watched == view_->viewport() && event->type() == QEvent::ContextMenu) hide();
    if (view_ && watched == view_.data() && event->type() == QEvent::Hide && isShown()) hide();
    return QObject::eventFilter(watched, event);
}

}  // namespace skerrow::rich
