#include "widgets/editor/editor_status_bar.h"

#include "core/editor/page_geometry.h"
#include "config/s.h"
#include "utils/color_utils.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

namespace skerrow {

namespace {
bool isChineseLocale() { return localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh"); }
}  // namespace

EditorStatusBar::EditorStatusBar(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("editorStatusBar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    refresh();
}

void EditorStatusBar::setScrollArea(QAbstractScrollArea* area) {
    disconnect(scrollConnection_);
    disconnect(rangeConnection_);
    area_ = area;
    if (area) {
        scrollConnection_ = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorStatusBar::refresh);
        rangeConnection_ = connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &EditorStatusBar::refresh);
    }
    refresh();
}

void EditorStatusBar::setWordCount(qint64 words) {
    if (words == words_) return;
    words_ = words;
    refresh();
}

void EditorStatusBar::setWidthClass(double windowWidth, bool narrow) {
    if (windowWidth == width_ && narrow == narrow_) return;
    width_ = windowWidth;
    narrow_ = narrow;
    refresh();
}

void EditorStatusBar::setPaperColorHex(const QString& hex) {
    if (hex == paper_) return;
    paper_ = hex;
    refresh();
}

void EditorStatusBar::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refresh();
}

int EditorStatusBar::percent() const {
    // Not laid out yet (no page, or a page never shown): nothing is known of its extent.
    if (!area_ || !area_->isVisible()) return 0;
    const QScrollBar* bar = area_->verticalScrollBar();
    return page::scrolledPercent(double(bar->value()), double(bar->maximum() - bar->minimum()));
}

QString EditorStatusBar::fullText() const { return page::statusToolTip(words_, percent(), isChineseLocale()); }

void EditorStatusBar::refresh() {
    const QColor page = QVcolorWithFallback(paper_, Qt::white);
    QColor ink = QVgetMutedInkColor(page);
    ink.setAlphaF(narrow_ ? 0.32f : 0.4f);
    QFont f = font();
    f.setPointSizeF(page::statusFontSize(width_, narrow_) * 0.75 + 1.5);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ink);
    setPalette(p);
    const int pct = percent();
    setText(page::statusLine(words_, pct, width_, isChineseLocale()));
    const QString full = page::statusToolTip(words_, pct, isChineseLocale());
    setToolTip(full);
    setAccessibleName(full);
}

}  // namespace skerrow
