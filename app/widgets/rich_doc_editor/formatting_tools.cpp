#include "widgets/rich_doc_editor/formatting_tools.h"

#include "widgets/rich_doc_editor/editor_keys.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QJsonArray>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace skerrow::rich {

FormattingTools::FormattingTools(RichDocEditor& editor) : editor_(editor) {
    spans_ = std::make_unique<AutomaticSpans>(editor);
    painter_ = std::make_unique<FormatPainter>(editor, [this] {
        // At once, past the toolbar's throttle: its painter button shows the painter's state.
        if (toolbar_) toolbar_->refresh();
        if (view_) view_->viewport()->unsetCursor();
        const FormatPainterManager& m = painter_->manager();
        emit traced({{"event", "painter"},
                     {"state", m.armed() ? (m.locked() ? "locked" : "armed") : "disarmed"},
                     {"copied", m.copiedAttributions().size()},
                     {"block", m.blockFormat() ? m.blockFormat()->toString() : QStringLiteral("none")}});
    });
    toolbar_ = std::make_unique<SelectionToolbar>(editor, *this);
    wiki_ = std::make_unique<WikiLinkSuggestions>(editor);
    links_ = std::make_unique<UniversalLink>(editor, *this);
    connect(toolbar_.get(), &SelectionToolbar::toolbarChanged, this, [this](const QString& what) {
        QJsonObject e{{"event", "toolbar"}, {"state", what}};
        if (what != QLatin1String("hidden") && toolbar_->rect()) {
            const QRectF r = *toolbar_->rect();
            e["rect"] = QJsonArray{r.x(), r.y(), r.width(), r.height()};
            const ActiveFlags f = toolbar_->activeFlags();
            e["bold"] = f.bold;
            e["italic"] = f.italic;
            e["underline"] = f.underline;
            e["strikethrough"] = f.strikethrough;
            e["expanded"] = toolbar_->expanded();
            e["submenu"] = toolbar_->submenu();
        }
        emit traced(e);
    });
    connect(wiki_.get(), &WikiLinkSuggestions::listChanged, this, [this] {
        emit traced({{"event", "wikiSuggestions"},
                     {"shown", wiki_->isShown()},
                     {"items", QJsonArray::fromStringList(wiki_->isShown() ? wiki_->suggestions() : QStringList())},
                     {"marked", wiki_->index()}});
    });
    connect(links_.get(), &UniversalLink::traced, this, &FormattingTools::traced);
    // Escape and the alignment keys of the editor's key handler reach the toolbar and painter.
    EditorKeyHooks& hooks = editor.keys().hooks();
    hooks.dismissSelectionToolbar = [this] {
        if (!toolbar_->isShown()) return false;
        toolbar_->remove(true);
        return true;
    };
    hooks.disarmFormatPainter = [this] {
        if (!painter_->manager().armed()) return false;
        painter_->manager().disarm();
        return true;
    };
    hooks.setBlockAlign = [this](const QString& align) { toolbar_->setAlign(align); };
    connect(&editor, &RichDocEditor::documentBuilt, this, [this] { attach(); });
    if (editor.editorReady()) attach();
}

FormattingTools::~FormattingTools() {
    if (composer_ && selectionListener_ && composer_ == &editor_.composer()) composer_->removeListener(selectionListener_);
    if (view_) view_->viewport()->removeEventFilter(this);
}

void FormattingTools::attach() {
    kit::DocumentEditorView& view = editor_.view();
    if (view_ == &view) return;
    view_ = &view;
    spans_->attach();
    toolbar_->attach(view);
    wiki_->attach(view);
    composer_ = &editor_.composer();
    selectionListener_ = composer_->addListener([this](const kit::SelectionChange& c) {
        if (c.selection) lastSelection_ = c.selection;
        onSelectionChanged();
    });
    // Our keys stand first in the chain: the open suggestion list and Escape.
    auto& actions = view.keyboardActions().actions;
    actions.insert(actions.begin(), kit::pressOnly([this](kit::DocumentEditorView&, const QKeyEvent& e) {
        return handleKey(const_cast<QKeyEvent&>(e)) ? kit::KeyResult::halt : kit::KeyResult::continueChain;
    }));
    view.cursorDelegate = [this](const kit::DocumentPosition& p, const std::optional<kit::Attribution>& a) {
        return cursorFor(p, a);
    };
    view.viewport()->installEventFilter(this);
}

void FormattingTools::onSelectionChanged() {
    wiki_->checkTrigger();
    toolbar_->onSelectionChanged();
}

bool FormattingTools::handleKey(QKeyEvent& e) {
    return wiki_->isShown() && wiki_->handleKey(e);
}

std::optional<Qt::CursorShape> FormattingTools::cursorFor(const kit::DocumentPosition&,
                                                          const std::optional<kit::Attribution>&) {
    if (painter_->manager().armed()) return Qt::CrossCursor;
    return std::nullopt;
}

bool FormattingTools::eventFilter(QObject* watched, QEvent* event) {
    if (view_ && watched == view_->viewport() && event->type() == QEvent::MouseButtonRelease &&
        painter_->manager().armed()) {
        // After the view has placed the selection for this release.
        QTimer::singleShot(0, this, [this] {
            painter_->applyOnPointerUp();
        });
    }
    return QObject::eventFilter(watched, event);
}

void FormattingTools::insertUniversalLink() { links_->insertUniversalLink(); }

bool FormattingTools::toggleFormatPainter(bool locked) { return painter_->toggle(locked); }

}  // namespace skerrow::rich
