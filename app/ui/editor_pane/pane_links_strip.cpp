#include "ui/editor_pane/pane_links_strip.h"

#include "config/s.h"
#include "widgets/editor/note_link_rows.h"

#include <QEvent>
#include <QVBoxLayout>

namespace skerrow {

PaneLinksStrip::PaneLinksStrip(std::function<void(const BacklinkEntry&)> open, QWidget* parent)
    : QWidget(parent), open_(std::move(open)) {
    setObjectName(QStringLiteral("paneLinksStrip"));
    setAccessibleName(localized(QStringLiteral("Note links"), QStringLiteral("笔记链接")));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(20, 6, 20, 4);
    setVisible(false);
}

QString PaneLinksStrip::countText(int count) { return noteBacklinkCountText(count); }

void PaneLinksStrip::setLinks(std::vector<BacklinkEntry> incoming, std::vector<BacklinkEntry> outgoing) {
    if (incoming == incoming_ && outgoing == outgoing_ && body_) return;
    incoming_ = std::move(incoming);
    outgoing_ = std::move(outgoing);
    rebuild();
}

void PaneLinksStrip::setInk(const QColor& ink) {
    if (ink == ink_) return;
    ink_ = ink;
    rebuild();
}

void PaneLinksStrip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    setAccessibleName(localized(QStringLiteral("Note links"), QStringLiteral("笔记链接")));
    if (body_) rebuild();
}

void PaneLinksStrip::rebuild() {
    delete body_;
    body_ = buildNoteLinkRows(this, ink_, incoming_, outgoing_, open_);
    layout_->addWidget(body_);
    setVisible(shown_ && !isEmpty());
}

void PaneLinksStrip::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    setVisible(shown_ && !isEmpty());
}

}  // namespace skerrow
