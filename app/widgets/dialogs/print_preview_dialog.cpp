#include "widgets/dialogs/print_preview_dialog.h"

#include "config/s.h"
#include "export/print/print_output.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/common/margin_preset_chips.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

constexpr int kGap = 16;
constexpr int kMaxPictures = 12;  // pictures kept around the pages in view

QAccessibleInterface* dialogAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("skerrow::PrintPreviewDialog") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
    return nullptr;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 0.9);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    return label;
}

}  // namespace

// The pages one under another at the viewport's width; each picture is painted when it comes
// into view, at the screen's pixel ratio.
class PrintPreviewDialog::PageStrip : public QWidget {
public:
    explicit PageStrip(PrintPreviewDialog& owner) : QWidget(nullptr), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }
    double scale() const {
        const QSizeF page = owner_.settings_.pageSize();
        const double w = std::max(40, width() - 2 * kGap);
        return std::min(w / page.width(), 1.5);
    }
    QSizeF sheet() const { return owner_.settings_.pageSize() * scale(); }
    int pageTop(int i) const { return kGap + int(std::lround(i * (sheet().height() + kGap))); }
    int pageAt(int y) const {
        const double step = sheet().height() + kGap;
        return std::clamp(int((y - kGap / 2) / step), 0, std::max(0, owner_.pageCount() - 1));
    }
    void relayout(int viewportWidth) {
        const int pages = std::max(1, owner_.pageCount());
        setFixedWidth(viewportWidth);
        setFixedHeight(kGap + int(std::ceil(pages * (sheet().height() + kGap))));
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(0xEE, 0xEE, 0xEE));
        const QSizeF size = sheet();
        const double left = (width() - size.width()) / 2;
        const int pages = std::max(1, owner_.pageCount());
        for (int i = pageAt(event->rect().top()); i < pages; ++i) {
            const QRectF r(left, pageTop(i), size.width(), size.height());
            if (r.top() > event->rect().bottom()) break;
            p.fillRect(r.translated(2, 3), QColor(0, 0, 0, 40));
            p.fillRect(r, Qt::white);
            if (!owner_.pagination_) continue;
            const QImage picture = owner_.pagePicture(i, scale(), devicePixelRatioF());
            const PageMargins m = owner_.settings_.effectiveMargins();
            const QPointF body(r.left() + m.left * kPointsPerMm * scale(), r.top() + m.top * kPointsPerMm * scale());
            p.drawImage(QRectF(body, QSizeF(picture.size()) / picture.devicePixelRatio()), picture);
        }
    }

private:
    PrintPreviewDialog& owner_;
};

PrintSettings PrintPreviewDialog::initialSettings(const PageMargins& margins, const QString& orientation,
                                                  const QString& paperPreset) {
    const PaperSize fallback = PaperSize::getDefaultForLocale(QLocale::system());
    const PaperSize paper = PaperSize::fromPresetId(paperPreset, fallback);
    const PrintOrientation o = orientation == QLatin1String("landscape") ? PrintOrientation::landscape : PrintOrientation::portrait;
    if (const std::optional<PrintMargin> preset = MarginPresetChips::matchPreset(margins)) return PrintSettings(paper, o, *preset);
    return PrintSettings(paper, o, PrintMargin::standard, margins);
}

PrintPreviewDialog::PrintPreviewDialog(Config config, QWidget* parent)
    : QFrame(parent), config_(std::move(config)),
      settings_(initialSettings(config_.margins, config_.orientation, config_.paperPreset)) {
    static const bool accessible = [] {
        QAccessible::installFactory(dialogAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("print_preview_dialog"));
    setAccessibleName(localized(QStringLiteral("Print Preview"), QStringLiteral("打印预览")));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* titleBar = new QWidget(this);
    auto* tb = new QHBoxLayout(titleBar);
    tb->setContentsMargins(16, 10, 8, 10);
    auto* title = new QLabel(localized(QStringLiteral("Print Preview"), QStringLiteral("打印预览")), titleBar);
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    title->setFont(tf);
    tb->addWidget(title, 1);
    auto* closeButton = new QToolButton(titleBar);
    closeButton->setText(QStringLiteral("✕"));
    closeButton->setAccessibleName(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    closeButton->setAutoRaise(true);
    connect(closeButton, &QToolButton::clicked, this, &PrintPreviewDialog::close);
    tb->addWidget(closeButton);
    outer->addWidget(titleBar);
    tabs_ = new QTabBar(this);
    tabs_->addTab(localized(QStringLiteral("Print Preview"), QStringLiteral("打印预览")));
    tabs_->addTab(localized(QStringLiteral("Settings"), QStringLiteral("设置")));
    tabs_->setExpanding(true);
    tabs_->hide();
    connect(tabs_, &QTabBar::currentChanged, this, [this] { arrange(); });
    outer->addWidget(tabs_);

    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* previewArea = previewArea_ = new QWidget(body);
    auto* pv = new QVBoxLayout(previewArea);
    pv->setContentsMargins(0, 0, 0, 8);
    scroll_ = new QScrollArea(previewArea);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAccessibleName(localized(QStringLiteral("Pages"), QStringLiteral("页面")));
    strip_ = new PageStrip(*this);
    scroll_->setWidget(strip_);
    pv->addWidget(scroll_, 1);
    pageLabel_ = new QLabel(previewArea);
    pageLabel_->setAlignment(Qt::AlignCenter);
    pv->addWidget(pageLabel_);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refresh(); });
    scroll_->viewport()->installEventFilter(this);
    row->addWidget(previewArea, 1);

    auto* panel = panel_ = new QWidget(body);
    panel->setFixedWidth(220);
    auto* sv = new QVBoxLayout(panel);
    sv->setContentsMargins(16, 16, 16, 16);
    sv->setSpacing(8);
    sv->addWidget(sectionTitle(localized(QStringLiteral("Paper Size"), QStringLiteral("纸张尺寸")), panel));
    paper_ = new QComboBox(panel);
    paper_->setAccessibleName(localized(QStringLiteral("Paper Size"), QStringLiteral("纸张尺寸")));
    for (const PaperSize& p : PaperSize::values()) paper_->addItem(p.label() + QStringLiteral("  ") + p.description(), int(p.value()));
    paper_->setCurrentIndex(int(settings_.paperSize().value()));
    connect(paper_, &QComboBox::activated, this, [this](int index) { choosePaper(PaperSize(PaperSize::Value(paper_->itemData(index).toInt()))); });
    sv->addWidget(paper_);
    sv->addSpacing(8);
    sv->addWidget(sectionTitle(localized(QStringLiteral("Orientation"), QStringLiteral("打印方向")), panel));
    auto* tiles = new QHBoxLayout();
    auto* group = new QButtonGroup(panel);
    // The chosen tile in the accent, as the margin chips show theirs (a plain checked button is
    // hardly told from the other in the dark theme).
    const UiColors colors = UiColors::of(*panel);
    auto argb = [](const QColor& c, double alpha) { return faded(c, alpha).name(QColor::HexArgb); };
    const QString tileStyle =
        QStringLiteral("QPushButton { font-size: 13px; border-radius: 6px; background: transparent; border: 1px solid %1; "
                       "color: %2; }"
                       "QPushButton:checked { background: %3; border: 1px solid %4; color: %5; font-weight: 600; }"
                       "QPushButton:focus { border: 2px solid %4; }")
            .arg(argb(colors.onSurface, 0.2), argb(colors.onSurface, 0.8), argb(colors.primary, 0.14),
                 argb(colors.primary, 0.7), colors.primary.name());
    for (PrintOrientation o : {PrintOrientation::portrait, PrintOrientation::landscape}) {
        auto* b = new QPushButton(printOrientationLabel(o), panel);
        b->setAccessibleName(printOrientationLabel(o));
        b->setCheckable(true);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(36);
        b->setStyleSheet(tileStyle);
        group->addButton(b);
        connect(b, &QPushButton::clicked, this, [this, o] { chooseOrientation(o); });
        tiles->addWidget(b);
        (o == PrintOrientation::portrait ? portrait_ : landscape_) = b;
    }
    sv->addLayout(tiles);
    sv->addSpacing(8);
    sv->addWidget(sectionTitle(localized(QStringLiteral("Margins"), QStringLiteral("页边距")), panel));
    MarginPresetChips::Config chips;
    chips.margins = settings_.effectiveMargins();
    chips.reference = config_.margins;
    chips.onChanged = [this](const PageMargins& m) { chooseMargins(m); };
    chips_ = new MarginPresetChips(std::move(chips), panel);
    sv->addWidget(chips_);
    status_ = new QLabel(panel);
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: #C62828;"));
    status_->hide();
    sv->addWidget(status_);
    sv->addStretch(1);
    row->addWidget(panel);
    outer->addWidget(body, 1);

    auto* footer = new QWidget(this);
    auto* fr = new QHBoxLayout(footer);
    fr->setContentsMargins(16, 8, 16, 12);
    fr->addStretch(1);
    cancel_ = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), footer);
    connect(cancel_, &QPushButton::clicked, this, &PrintPreviewDialog::close);
    fr->addWidget(cancel_);
    printButton_ = new QPushButton(localized(QStringLiteral("Print"), QStringLiteral("打印")), footer);
    printButton_->setDefault(true);
    connect(printButton_, &QPushButton::clicked, this, &PrintPreviewDialog::print);
    fr->addWidget(printButton_);
    outer->addWidget(footer);

    if (config_.paginate) repaginate();
    refresh();
}

PrintPreviewDialog::~PrintPreviewDialog() = default;

PrintPreviewDialog* PrintPreviewDialog::show(QWidget* host, Config config) {
    auto* dialog = new PrintPreviewDialog(std::move(config));
    auto* overlay = new ModalOverlay(host, dialog, ModalOverlay::Options{QColor(0, 0, 0, 138), false, true});
    overlay->setPlacement([](const QSize& area, const QWidget&) {
        if (area.width() < 600) return QRect(QPoint(0, 0), area);
        const QRect inner = QRect(QPoint(0, 0), area).marginsRemoved({40, 24, 40, 24});
        const int w = std::min(900, inner.width()), h = std::min(750, inner.height());
        return QRect(inner.x() + (inner.width() - w) / 2, inner.y() + (inner.height() - h) / 2, w, h);
    });
    connect(overlay, &ModalOverlay::closed, dialog, [dialog] {
        if (!dialog->done_) {
            dialog->done_ = true;
            emit dialog->closed(false);
        }
    });
    QTimer::singleShot(0, dialog, [dialog] { dialog->paper_->setFocus(); });
    return dialog;
}

void PrintPreviewDialog::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    arrange();
}

void PrintPreviewDialog::arrange() {
    const QWidget* host = window();
    const bool narrow = (host && host != this ? host->width() : width()) < 600;
    tabbed_ = narrow;
    tabs_->setVisible(narrow);
    previewArea_->setVisible(!narrow || tabs_->currentIndex() == 0);
    panel_->setVisible(!narrow || tabs_->currentIndex() == 1);
    if (narrow) {
        panel_->setMinimumWidth(0);
        panel_->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        panel_->setFixedWidth(220);
    }
}

bool PrintPreviewDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) refresh();
    return QFrame::eventFilter(watched, event);
}

QPushButton* PrintPreviewDialog::orientationButton(PrintOrientation o) const {
    return o == PrintOrientation::portrait ? portrait_ : landscape_;
}

void PrintPreviewDialog::setPaginate(Paginate paginate) {
    config_.paginate = std::move(paginate);
    repaginate();
}

void PrintPreviewDialog::changeSettings(const PrintSettings& next) {
    if (next == settings_) return;
    settings_ = next;
    repaginate();
}

void PrintPreviewDialog::choosePaper(PaperSize paper) { changeSettings(settings_.copyWith(paper)); }

void PrintPreviewDialog::chooseOrientation(PrintOrientation orientation) {
    changeSettings(settings_.copyWith(std::nullopt, orientation));
}

void PrintPreviewDialog::chooseMargins(const PageMargins& margins) {
    if (const std::optional<PrintMargin> preset = MarginPresetChips::matchPreset(margins))
        changeSettings(settings_.copyWith(std::nullopt, std::nullopt, *preset, true));
    else
        changeSettings(PrintSettings(settings_.paperSize(), settings_.orientation(), PrintMargin::standard, margins));
}

void PrintPreviewDialog::repaginate() {
    pictures_.clear();
    pagination_.reset();
    if (!config_.paginate) {
        refresh();
        return;
    }
    try {
        pagination_ = config_.paginate(settings_);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("PrintPreview"), QStringLiteral("generate pages error: ") + errorText(e));
    }
    current_ = 0;
    scroll_->verticalScrollBar()->setValue(0);
    refresh();
    emit paginated(pageCount());
}

QString PrintPreviewDialog::pageText() const {
    if (!pagination_) return localized(QStringLiteral("Preparing pages…"), QStringLiteral("正在准备页面…"));
    return QStringLiteral("%1 / %2").arg(current_ + 1).arg(pageCount());
}

void PrintPreviewDialog::refresh() {
    paper_->setCurrentIndex(int(settings_.paperSize().value()));
    portrait_->setChecked(settings_.orientation() == PrintOrientation::portrait);
    landscape_->setChecked(settings_.orientation() == PrintOrientation::landscape);
    // The chips rebuild themselves: the keyboard stays on the chip it was on.
    QWidget* focus = focusWidget();
    const QString focusedChip = focus && chips_->isAncestorOf(focus) ? focus->objectName() : QString();
    chips_->setMargins(settings_.effectiveMargins());
    if (!focusedChip.isEmpty())
        if (auto* again = chips_->findChild<QWidget*>(focusedChip)) again->setFocus(Qt::TabFocusReason);
    strip_->relayout(scroll_->viewport()->width());
    if (pagination_) current_ = strip_->pageAt(scroll_->verticalScrollBar()->value() + scroll_->viewport()->height() / 3);
    pageLabel_->setText(pageText());
    pageLabel_->setAccessibleName(pagination_ ? localized(QStringLiteral("Page %1"), QStringLiteral("第 %1 页")).arg(pageText()) : pageText());
    printButton_->setEnabled(!printing_ && pageCount() > 0);
    // Pictures far from the view are let go.
    if (int(pictures_.size()) > kMaxPictures)
        for (auto it = pictures_.begin(); it != pictures_.end();)
            it = std::abs(it.key() - current_) > kMaxPictures / 2 ? pictures_.erase(it) : std::next(it);
}

QImage PrintPreviewDialog::pagePicture(int page, double scale, double pixelRatio) {
    const auto found = pictures_.constFind(page);
    const QSizeF body = settings_.contentSize() * scale;
    const QSize pixels(std::max(1, int(std::ceil(body.width() * pixelRatio))), std::max(1, int(std::ceil(body.height() * pixelRatio))));
    if (found != pictures_.constEnd() && found->size() == pixels) return *found;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        print::paintPrintPage(p, *pagination_, page);
    }
    pictures_.insert(page, image);
    return image;
}

void PrintPreviewDialog::print() {
    if (printing_ || !pagination_ || pageCount() == 0 || !config_.print) return;
    printing_ = true;
    status_->hide();
    printButton_->setEnabled(false);
    const PrintOutcome outcome = config_.print(settings_, *pagination_);
    printing_ = false;
    if (outcome == PrintOutcome::printed) {
        done_ = true;
        emit closed(true);
        if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
        return;
    }
    if (outcome == PrintOutcome::failed) {
        status_->setText(localized(QStringLiteral("Print failed"), QStringLiteral("打印失败")));
        status_->show();
    }
    refresh();
}

void PrintPreviewDialog::close() {
    if (!done_) {
        done_ = true;
        emit closed(false);
    }
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
    else hide();
}

}  // namespace skerrow
