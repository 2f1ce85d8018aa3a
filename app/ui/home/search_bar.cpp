#include "ui/home/search_bar.h"

#include "config/s.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace skerrow {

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
    retranslate();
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
}

void SearchBar::place() {
    if (!field_ || !chip_->isVisible()) return;
    const QSize hint = chip_->sizeHint();
    const int h = std::min(hint.height(), std::max(16, field_->height() - 8));
    const int w = std::max(hint.width(), h);
    chip_->setGeometry(field_->width() - w - 6, (field_->height() - h) / 2, w, h);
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
