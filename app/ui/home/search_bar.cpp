#include "ui/home/search_bar.h"

#include "config/s.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace skerrow {

namespace {

constexpr int kRing = 12;

// The indexing line: a ring filled to the share done, then the text, cut with an ellipsis when
// the column is narrow (the accessible name keeps it whole).
class IndexingLine : public QLabel {
public:
    explicit IndexingLine(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("searchIndexingLine"));
        setContentsMargins(kRing + 8, 0, 0, 0);
        setMinimumWidth(kRing + 24);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 0.9);
        setFont(f);
    }
    void setProgress(int done, int total, const QString& text) {
        share_ = total < 1 ? 0.0 : std::clamp(double(done) / double(total), 0.0, 1.0);
        whole_ = text;
        setAccessibleName(text);
        elide();
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(4.5, (height() - kRing) / 2.0 + 0.5, kRing - 1, kRing - 1);
        QColor track = palette().color(QPalette::WindowText);
        track.setAlphaF(0.2);
        p.setPen(QPen(track, 2));
        p.drawEllipse(ring);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, 90 * 16, -int(share_ * 360 * 16));
    }

private:
    void elide() {
        const int room = std::max(0, contentsRect().width());
        setText(fontMetrics().elidedText(whole_, Qt::ElideRight, room));
    }
    double share_ = 0;
    QString whole_;
};

// The box layout of the column that holds the field (directly or in a row), and the row's place.
std::pair<QBoxLayout*, int> rowOf(QLayout* layout, QWidget* field) {
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (!box) return {nullptr, -1};
    for (int i = 0; i < box->count(); ++i) {
        QLayoutItem* item = box->itemAt(i);
        if (item->widget() == field) return {box, i};
        if (QLayout* inner = item->layout(); inner && inner->indexOf(field) >= 0) return {box, i};
    }
    return {nullptr, -1};
}

}  // namespace

SearchBar::SearchBar(QLineEdit* field, QWidget* column, Hooks hooks, QObject* parent)
    : QObject(parent), field_(field), column_(column), fieldObject_(field), columnObject_(column), hooks_(std::move(hooks)) {
    // The chip clears the search; a second clear button beside it would say the same.
    field_->setClearButtonEnabled(false);
    chip_ = new QToolButton(field_);
    chip_->setObjectName(QStringLiteral("searchResultChip"));
    chip_->setCursor(Qt::PointingHandCursor);
    chip_->setFocusPolicy(Qt::NoFocus);
    chip_->hide();
    connect(chip_, &QToolButton::clicked, this, &SearchBar::clear);
    connect(field_, &QLineEdit::textChanged, this, &SearchBar::refresh);
    field_->installEventFilter(this);
    if (column_) column_->installEventFilter(this);
    redraw_ = new QTimer(this);
    redraw_->setSingleShot(true);
    connect(redraw_, &QTimer::timeout, this, &SearchBar::showIndexing);
    indexing_ = new IndexingLine(column_ ? column_.data() : field_->parentWidget());
    indexing_->hide();
    if (column_) {
        if (auto [box, at] = rowOf(column_->layout(), field_); box) box->insertWidget(at + 1, indexing_);
    }
    retranslate();
}

QLabel* SearchBar::indexingLine() const { return indexing_.data(); }

QString SearchBar::indexingText(int done, int total) {
    return localized(QStringLiteral("Indexing "), QStringLiteral("索引中 ")) + QString::number(done) + QLatin1Char('/') +
           QString::number(total) + QStringLiteral("…");
}

void SearchBar::setIndexing(std::optional<std::pair<int, int>> progress) {
    const bool shown = progress_.has_value();
    progress_ = progress;
    // The first count and the end show at once; counts between them wait for the next redraw.
    if (progress && shown && lastDrawn_.isValid() && lastDrawn_.elapsed() < kIndexingRedrawMs) {
        if (!redraw_->isActive()) redraw_->start(int(kIndexingRedrawMs - lastDrawn_.elapsed()));
        return;
    }
    redraw_->stop();
    showIndexing();
}

void SearchBar::showIndexing() {
    if (!indexing_) return;
    auto* line = static_cast<IndexingLine*>(indexing_.data());
    if (progress_) {
        line->setProgress(progress_->first, progress_->second, indexingText(progress_->first, progress_->second));
        lastDrawn_.start();
        ++redraws_;
    }
    // Part of the bar: hidden with its field.
    line->setVisible(progress_.has_value() && field_ && !field_->isHidden());
}

QString SearchBar::chipText(int count) { return count > 99 ? QStringLiteral("99+") : QString::number(std::max(0, count)); }

void SearchBar::refresh() {
    if (!field_) return;
    // Spaces count: the chip says what the list shows for them.
    const bool searching = !field_->text().isEmpty();
    chip_->setVisible(searching);
    if (!searching) {
        field_->setTextMargins(0, 0, 0, 0);
        return;
    }
    const int n = hooks_.resultCount ? hooks_.resultCount() : 0;
    chip_->setText(chipText(n));
    const bool empty = n == 0;
    if (empty != empty_ || chip_->styleSheet().isEmpty()) {
        empty_ = empty;
        chip_->setStyleSheet(empty ? QStringLiteral("QToolButton { background: #FFDAD6; color: #410002; border: none; "
                                                    "border-radius: 9px; padding: 0 7px; font-weight: 600; }")
                                   : QStringLiteral("QToolButton { background: #D8E2FF; color: #001A41; border: none; "
                                                    "border-radius: 9px; padding: 0 7px; font-weight: 600; }"));
    }
    chip_->setProperty("noResults", empty);
    retranslate();
    place();
}

void SearchBar::retranslate() {
    const QString clearText = localized(QStringLiteral("Clear Filters"), QStringLiteral("清空筛选"));
    chip_->setToolTip(clearText);
    const QString found = localized(QStringLiteral("results: %1"), QStringLiteral("结果：%1")).arg(chip_->text());
    chip_->setAccessibleName(clearText + QStringLiteral(", ") + found);
    if (field_)
        field_->setPlaceholderText(localized(QStringLiteral("Search title/content/tags…"), QStringLiteral("搜索 标题/正文/标签…")));
    if (indexing_) showIndexing();
}

void SearchBar::place() {
    if (!field_ || !chip_->isVisible()) return;
    const QSize hint = chip_->sizeHint();
    const int h = std::min(hint.height(), std::max(16, field_->height() - 8));
    const int w = std::max(hint.width(), h);
    // Clear of the field's own trailing action buttons (the tune action).
    int end = field_->width();
    for (QToolButton* b : field_->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (b != chip_ && b->isVisible() && b->x() > field_->width() / 2) end = std::min(end, b->x());
    chip_->setGeometry(end - w - 6, (field_->height() - h) / 2, w, h);
    field_->setTextMargins(0, 0, w + 8, 0);
}

void SearchBar::clear() {
    if (!field_) return;
    field_->clear();
    if (hooks_.clearSemantic) hooks_.clearSemantic();
    refresh();
}

bool SearchBar::escape() {
    if (field_ && !field_->text().isEmpty()) {
        clear();
        field_->clearFocus();
        return true;
    }
    if (hooks_.filterOpen && hooks_.filterOpen()) {
        if (hooks_.closeFilter) hooks_.closeFilter();
        return true;
    }
    return false;
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fieldObject_ && event->type() == QEvent::Resize) place();
    if (watched == fieldObject_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        showIndexing();
    // Escape that no widget of the column took on its way up.
    if (watched == columnObject_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && escape()) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace skerrow
