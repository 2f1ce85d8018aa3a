#include "widgets/smart_tag_input.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "utils/color_utils.h"
#include "widgets/qvtag_chip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skerrow {

namespace {

constexpr qint64 kDebounceMs = 150;

// One row of the list: a colour bar, the name over its path, the "Exact" badge. Never focused:
// the keyboard stays in the field.
class MatchRow final : public QWidget {
public:
    MatchRow(const taginput::TagMatch& m, QColor bar, QColor text, QColor hint, bool highlighted, std::function<void()> take,
             QWidget* parent)
        : QWidget(parent), bar_(bar), text_(text), highlighted_(highlighted), take_(std::move(take)) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m.tagId);
        setAccessibleDescription(m.pathDisplay());
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 4, 8, 4);
        row->setSpacing(8);
        auto* col = new QVBoxLayout;
        col->setSpacing(0);
        auto* name = new QLabel(m.displayName, this);
        name->setStyleSheet(QStringLiteral("color:%1;").arg(text.name()));
        col->addWidget(name);
        if (!m.pathDisplay().isEmpty()) {
            auto* path = new QLabel(m.pathDisplay(), this);
            QFont f = path->font();
            f.setPixelSize(11);
            path->setFont(f);
            path->setStyleSheet(QStringLiteral("color:%1;").arg(hint.name(QColor::HexArgb)));
            col->addWidget(path);
        }
        row->addLayout(col, 1);
        if (m.exact) {
            auto* badge = new QLabel(localizedOrEnglish(QStringLiteral("Exact"), QStringLiteral("精确")), this);
            badge->setStyleSheet(QStringLiteral("color:#2E7D32;background:#1A43A047;border-radius:4px;padding:0 4px;font-size:10px;"));
            row->addWidget(badge);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (highlighted_) p.fillRect(rect(), withOpacity(text_, 0.08));
        p.fillRect(QRect(4, (height() - 24) / 2, 4, 24), bar_);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && take_) take_();
    }

private:
    QColor bar_;
    QColor text_;
    bool highlighted_;
    std::function<void()> take_;
};

}  // namespace

SmartTagInput::SmartTagInput(Options options, QWidget* parent) : QLineEdit(parent), options_(std::move(options)) {
    setPlaceholderText(options_.hintText);
    if (accessibleName().isEmpty()) setAccessibleName(options_.hintText);
    setClearButtonEnabled(false);
    // The tag icon is painted, not an action: an action's button would be an unnamed control.
    setTextMargins(22, 0, 0, 0);
    setStyleSheet(QStringLiteral("QLineEdit{border:1px solid %1;border-radius:8px;padding:5px 6px;color:%2;}"
                                 "QLineEdit:focus{border:1px solid %3;}")
                      .arg(withOpacity(textColor(), 0.25).name(QColor::HexArgb), textColor().name(),
                           withOpacity(textColor(), 0.5).name(QColor::HexArgb)));
    connect(this, &QLineEdit::textChanged, this, [this] { onTextChanged(); });
}

SmartTagInput::~SmartTagInput() {
    debounce_.stop();
    if (list_) delete list_.data();
}

QColor SmartTagInput::textColor() const { return options_.textColor.value_or(palette().color(QPalette::Text)); }
QColor SmartTagInput::hintColor() const { return options_.hintColor.value_or(withOpacity(textColor(), 0.5)); }

void SmartTagInput::onTextChanged() {
    QPointer<SmartTagInput> self(this);
    debounce_.start(kDebounceMs, [self] {
        if (self) self->updateMatches(self->text());
    });
}

void SmartTagInput::updateMatches(const QString& text) {
    if (text.isEmpty()) {
        matches_.clear();
        highlighted_ = -1;
        removeList();
        return;
    }
    TagServiceV2* service = options_.tags ? options_.tags() : nullptr;
    matches_ = service ? taginput::computeMatches(service->graph(), text, options_.existingTags) : QList<taginput::TagMatch>{};
    highlighted_ = matches_.isEmpty() ? -1 : 0;
    if (matches_.isEmpty()) removeList();
    else showList();
}

void SmartTagInput::showList() {
    QWidget* host = window();
    if (!host || host == this) return;
    if (!list_) {
        auto* frame = new QFrame(host);
        frame->setObjectName(QStringLiteral("smartTagMatches"));
        frame->setFocusPolicy(Qt::NoFocus);
        frame->setAccessibleName(placeholderText());
        const QColor bg = options_.backgroundColor.value_or(palette().color(QPalette::Base));
        frame->setStyleSheet(QStringLiteral("#smartTagMatches{background:%1;border:1px solid %2;border-radius:8px;}")
                                 .arg(bg.name(), withOpacity(textColor(), 0.15).name(QColor::HexArgb)));
        auto* col = new QVBoxLayout(frame);
        col->setContentsMargins(0, 4, 0, 4);
        col->setSpacing(0);
        list_ = frame;
    }
    shown_ = true;
    rebuildList();
    list_->show();
    list_->raise();
}

void SmartTagInput::rebuildList() {
    if (!list_) return;
    auto* col = static_cast<QVBoxLayout*>(list_->layout());
    while (QLayoutItem* item = col->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    TagServiceV2* service = options_.tags ? options_.tags() : nullptr;
    const Brightness brightness = QVisLightColor(options_.backgroundColor.value_or(palette().color(QPalette::Base)))
                                      ? Brightness::light
                                      : Brightness::dark;
    for (int i = 0; i < matches_.size(); ++i) {
        const taginput::TagMatch m = matches_[i];
        const QColor bar = service ? service->getStyle(m.tagId).getPrimaryColor(brightness) : QColor(Qt::gray);
        QPointer<SmartTagInput> self(this);
        col->addWidget(new MatchRow(m, bar, textColor(), hintColor(), i == highlighted_,
                                    [self, m] {
                                        if (self) self->selectMatch(m);
                                    },
                                    list_));
    }
    placeList();
}

void SmartTagInput::placeList() {
    if (!list_ || !shown_) return;
    QWidget* host = list_->parentWidget();
    const QPoint at = mapTo(host, QPoint(0, height() + 4));
    const int h = std::min(400, list_->layout()->sizeHint().height());
    list_->setGeometry(at.x(), at.y(), width(), h);
}

void SmartTagInput::removeList() {
    shown_ = false;
    if (list_) {
        list_->hide();
        list_->deleteLater();
        list_ = nullptr;
    }
}

void SmartTagInput::selectMatch(const taginput::TagMatch& match) {
    setText(match.tagId);
    setCursorPosition(int(text().size()));
    removeList();
    if (options_.onTagSelected) options_.onTagSelected(match.tagId);
}

void SmartTagInput::keyPressEvent(QKeyEvent* event) {
    const int n = int(matches_.size());
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (n > 0) {
            highlighted_ = std::clamp(highlighted_ + (event->key() == Qt::Key_Down ? 1 : -1), 0, n - 1);
            if (shown_) rebuildList();
        }
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Consumed: the field's own submit would act a second time on the same press.
        event->accept();
        if (highlighted_ >= 0 && highlighted_ < n) {
            selectMatch(matches_[highlighted_]);
        } else if (const QString t = text().trimmed(); !t.isEmpty() && options_.onSubmit) {
            options_.onSubmit(t);
        }
        return;
    }
    case Qt::Key_Escape:
        if (shown_) {
            removeList();
            event->accept();  // the first Escape closes the list, the next one the dialog
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void SmartTagInput::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter p(this);
    const QIcon icon = tagIconTextIcon(tagIconGlyph(u"label"), hintColor(), 16);
    icon.paint(&p, QRect(8, (height() - 16) / 2, 16, 16));
}

void SmartTagInput::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    removeList();
}

void SmartTagInput::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeList();
}

void SmartTagInput::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    placeList();
}

}  // namespace skerrow
