#include "ui/editor_pane/pane_tag_bubble.h"

#include "core/tags/tag_service_v2.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_smart_tags.h"
#include "widgets/ai/ai_suggestion_panel.h"
#include "widgets/smart_tag_bubble.h"

#include <QApplication>
#include <QColor>
#include <QTimer>
#include <QWidget>

namespace skerrow {

namespace {

// Whether the widget is inside an AI suggestion panel.
bool insideAiPanel(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (qobject_cast<const AiSuggestionPanel*>(w)) return true;
    return false;
}

}  // namespace

PaneTagBubble::PaneTagBubble(PaneState& state, PaneSmartTags& tags, Surface surface)
    : state_(state), tags_(tags), surface_(std::move(surface)) {
    // The AI suggestion panel takes the keyboard when it opens and gives it back when it closes.
    const std::weak_ptr<bool> alive = alive_;
    focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged, surface_.pane, [this, alive](QWidget* before, QWidget* now) {
        // On the next turn: a closing panel gives the keyboard back before it hides.
        if (!alive.expired() && insideAiPanel(before) != insideAiPanel(now))
            QTimer::singleShot(0, surface_.pane, [this, alive] {
                if (!alive.expired()) refresh();
            });
    });
}

PaneTagBubble::~PaneTagBubble() {
    *alive_ = false;
    QObject::disconnect(focusWatch_);
}

void PaneTagBubble::drop() {
    if (!bubble_) return;
    bubble_->hide();
    bubble_->deleteLater();
    bubble_ = nullptr;
}

void PaneTagBubble::refresh() {
    bool aiPanelShows = false;
    for (const AiSuggestionPanel* panel : surface_.pane->findChildren<AiSuggestionPanel*>())
        aiPanelShows = aiPanelShows || panel->isVisible();
    const bool show = state_.mounted && tags_.visible() && !tags_.recommendations().isEmpty() && !aiPanelShows;
    if (!show) {
        drop();
        return;
    }
    if (!bubble_) {
        const AppSettings s = state_.look();
        const QColor paper(s.editorPaperColorHex.isEmpty() ? QStringLiteral("#FFFFFF") : s.editorPaperColorHex);
        const QColor ink(s.editorFontColorHex.isEmpty() ? QStringLiteral("#333333") : s.editorFontColorHex);
        SmartTagBubble::Callbacks cb;
        PaneSmartTags* tags = &tags_;
        cb.accept = [tags](const TagRecommendation& r) { tags->accept(r); };
        cb.reject = [tags](const TagRecommendation& r) { tags->reject(r); };
        cb.acceptAll = [tags] { tags->acceptAll(); };
        cb.dismiss = [tags] { tags->dismiss(); };
        cb.disableForever = [tags] { tags->disableForever(); };
        cb.interaction = [tags] { tags->resetAutoDismissTimer(); };
        cb.tagName = [vault = state_.vault](const QString& id) -> std::optional<QString> {
            const VaultSession* session = vault.session();
            if (!session) return std::nullopt;
            if (std::optional<TagNode> t = session->tags().getTag(id)) return t->name;
            return std::nullopt;
        };
        bubble_ = new SmartTagBubble(paper.isValid() ? ink : QColor(Qt::black), paper.isValid() ? paper : QColor(Qt::white),
                                     std::move(cb), surface_.pane);
    }
    bubble_->setRecommendations(tags_.recommendations());
    place();
    bubble_->show();
    bubble_->raise();
}

void PaneTagBubble::place() {
    if (!bubble_) return;
    bubble_->adjustSize();
    const QRect area = surface_.area();
    bubble_->move(area.right() - 24 - bubble_->width() + 1, area.bottom() - 24 - bubble_->height() + 1);
}

void PaneTagBubble::restyled() {
    // The bubble takes its colours when it is made.
    if (!bubble_) return;
    drop();
    refresh();
}

}  // namespace skerrow
