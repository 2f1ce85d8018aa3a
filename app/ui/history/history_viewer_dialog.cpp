#include "ui/history/history_viewer_dialog.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "l10n/app_localizations.h"
#include "services/notes/file_service.h"
#include "services/process/signal_service.h"
#include "services/session/note_history_hooks.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "theme/theme_config.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"
#include "utils/next_emission.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/about_dialog.h"
#include "widgets/qvtag_chip.h"

#include <QAbstractScrollArea>
#include <climits>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("HistoryViewer");
constexpr int kNarrowBelow = 600;
constexpr int kListWidth = 240;
constexpr int kMaxWidth = 960;
constexpr int kMaxHeight = 680;
constexpr int kWindowMargin = 32;  // from the window's edges
constexpr qint64 kSnackMs = 4000;

const QColor kAddedText(0x1B, 0x5E, 0x20), kAddedBack(0xE8, 0xF5, 0xE9);
const QColor kRemovedText(0xB7, 0x1C, 0x1C), kRemovedBack(0xFF, 0xEB, 0xEE);
const QColor kAddedChipText(0x38, 0x8E, 0x3C), kRemovedChipText(0xD3, 0x2F, 0x2F);
const QColor kAmber(0xFF, 0xB3, 0x00);

const AppLocalizations& texts() { return S::current(); }

QLocale uiLocale() { return texts().isZh() ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(QLocale::English); }

bool isDark(const QWidget* w) { return w->palette().color(QPalette::Window).lightness() < 128; }

QColor errorColor(const QWidget* w) { return ColorScheme::fromSeed(QVTheme::defaultSeed(), isDark(w)).error; }

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* glyphLabel(const char16_t* glyph, int size, QWidget* parent = nullptr) {
    auto* label = new QLabel(tagIconGlyph(glyph), parent);
    label->setFont(tagIconFont(size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A glyph of the icon font as an icon, for buttons whose words use the interface font.
QIcon glyphIcon(const char16_t* glyph, const QColor& color) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setFont(tagIconFont(18));
    p.setPen(color);
    p.drawText(QRectF(0, 0, 18, 18), Qt::AlignCenter, tagIconGlyph(glyph));
    return QIcon(pixmap);
}

QToolButton* glyphButton(const char16_t* glyph, const QString& tooltip) {
    auto* button = new QToolButton;
    button->setText(tagIconGlyph(glyph));
    button->setFont(tagIconFont(20));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A label that keeps its whole text and cuts what it paints with an ellipsis.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QRect r = contentsRect();
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// One entry of the list: its time, an amber star when important, its trigger and size, and a
// round marker; the whole row is highlighted while selected.
class SnapshotItem : public QWidget {
public:
    SnapshotItem(const SnapshotMeta& s, bool selected, std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("snapshotItem"));
        setProperty("filename", s.filename);
        setProperty("selected", selected);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(28, 6, 10, 6);
        column->setSpacing(2);
        auto* top = new QHBoxLayout;
        top->setSpacing(6);
        auto* time = new QLabel(s.timestamp.toString(QStringLiteral("HH:mm")));
        time->setObjectName(QStringLiteral("time"));
        QFont f = time->font();
        f.setBold(selected);
        time->setFont(f);
        top->addWidget(time);
        if (s.important) {
            auto* star = new QLabel(QStringLiteral("\u2605"));
            star->setObjectName(QStringLiteral("star"));
            star->setStyleSheet(QStringLiteral("color:%1;").arg(kAmber.name()));
            top->addWidget(star);
        }
        top->addStretch(1);
        column->addLayout(top);
        auto* sub = new QLabel(HistoryViewerDialog::triggerLabel(s.trigger) + QStringLiteral(" · ") +
                               HistoryViewerDialog::sizeText(s.size));
        sub->setObjectName(QStringLiteral("detail"));
        QFont small = sub->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        sub->setFont(small);
        QPalette pal = sub->palette();
        QColor dim = pal.color(QPalette::WindowText);
        dim.setAlphaF(0.6);
        pal.setColor(QPalette::WindowText, dim);
        sub->setPalette(pal);
        column->addWidget(sub);
        selected_ = selected;
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
            auto tap = onTap_;  // the list may be rebuilt (and this item deleted) by the tap
            tap();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        if (selected_ || underMouse()) {
            QColor back = accent;
            back.setAlphaF(selected_ ? 0.12 : 0.05);
            p.setPen(Qt::NoPen);
            p.setBrush(back);
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 8, 8);
        }
        const QPointF centre(16, height() / 2.0);
        QColor ring = palette().color(QPalette::WindowText);
        ring.setAlphaF(0.35);
        p.setPen(QPen(selected_ ? accent : ring, 1.5));
        p.setBrush(selected_ ? accent : Qt::transparent);
        p.drawEllipse(centre, 4.5, 4.5);
    }

private:
    std::function<void()> onTap_;
    bool selected_ = false;
};

// A small rounded label: "+3" in green, "-2" in red.
QLabel* statChip(const QColor& text, const QColor& background) {
    auto* chip = new QLabel;
    chip->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:9px;padding:1px 8px;font-weight:600;}")
                            .arg(text.name(), background.name()));
    return chip;
}

QWidget* centredColumn(std::initializer_list<QWidget*> widgets) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    for (QWidget* w : widgets) column->addWidget(w, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QLabel* wrappedCentred(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QWidget* busyIndicator() {
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);  // busy
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    bar->setMaximumHeight(6);
    return centredColumn({bar});
}

// The default confirmation: a small modal question with Cancel and the confirming button.
QCoro::Task<bool> askInDialog(QPointer<QWidget> parent, HistoryViewerDialog::Confirmation question) {
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setWindowTitle(question.title);
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QLabel(question.title);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    heading->setFont(f);
    auto* text = new QLabel(question.text);
    text->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(texts().history_cancel());
    auto* confirm = new QPushButton(question.confirmLabel);
    if (question.destructive) {
        confirm->setStyleSheet(QStringLiteral("QPushButton{color:%1;}").arg(errorColor(dialog).name()));
    } else {
        confirm->setDefault(true);
    }
    row->addWidget(cancel);
    row->addWidget(confirm);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    const int code = co_await nextEmission(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    co_return code == QDialog::Accepted;
}

}  // namespace

// The diff's lines, painted row by row: only the rows in view are drawn, so a diff of tens of
// thousands of lines scrolls as lightly as a short one.
class HistoryDiffView : public QAbstractScrollArea {
public:
    explicit HistoryDiffView(QWidget* parent = nullptr) : QAbstractScrollArea(parent) {
        setObjectName(QStringLiteral("diffLines"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(13);
        setFont(mono);
        setFrameShape(QFrame::NoFrame);
        lineHeight_ = int(13 * 1.5 + 0.5);
    }

    void setLines(std::shared_ptr<const std::vector<DiffLineData>> lines) {
        lines_ = std::move(lines);
        // The widest line decides the horizontal range (measured in characters of the monospace
        // font, which is close enough to let every line be reached).
        qsizetype widest = 0;
        if (lines_)
            for (const DiffLineData& l : *lines_) widest = std::max(widest, l.text().size());
        contentWidth_ = int(std::min<qsizetype>(widest + 4, 100000)) * fontMetrics().horizontalAdvance(QLatin1Char('M'));
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
        updateRanges();
        viewport()->update();
    }
    const std::vector<DiffLineData>& lines() const {
        static const std::vector<DiffLineData> none;
        return lines_ ? *lines_ : none;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        updateRanges();
    }
    void paintEvent(QPaintEvent* event) override {
        QPainter p(viewport());
        p.setFont(font());
        const QRect area = event->rect();
        const int scrollY = verticalScrollBar()->value();
        const int scrollX = horizontalScrollBar()->value();
        const auto& rows = lines();
        const qsizetype first = std::max(0, (area.top() + scrollY) / lineHeight_);
        const qsizetype last = std::min<qsizetype>(qsizetype(rows.size()) - 1, (area.bottom() + scrollY) / lineHeight_);
        const QColor text = palette().color(QPalette::Text);
        QColor dim = text;
        dim.setAlphaF(0.7);
        const int ascent = fontMetrics().ascent();
        const int baseline = (lineHeight_ - fontMetrics().height()) / 2 + ascent;
        for (qsizetype i = first; i <= last; ++i) {
            const DiffLineData& line = rows[std::size_t(i)];
            const int y = int(i) * lineHeight_ - scrollY;
            QString prefix = QStringLiteral("  ");
            QColor ink = dim;
            if (line.type() == DiffType::added) {
                p.fillRect(QRect(0, y, viewport()->width(), lineHeight_), kAddedBack);
                prefix = QStringLiteral("+ ");
                ink = kAddedText;
            } else if (line.type() == DiffType::removed) {
                p.fillRect(QRect(0, y, viewport()->width(), lineHeight_), kRemovedBack);
                prefix = QStringLiteral("- ");
                ink = kRemovedText;
            }
            p.setPen(ink);
            p.drawText(8 - scrollX, y + baseline, prefix + line.text());
        }
    }

private:
    void updateRanges() {
        const qsizetype count = lines_ ? qsizetype(lines_->size()) : 0;
        const qint64 height = qint64(count) * lineHeight_;
        verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - viewport()->height(), 0, INT_MAX / 2)));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(lineHeight_);
        horizontalScrollBar()->setRange(0, std::max(0, contentWidth_ + 16 - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
    }

    std::shared_ptr<const std::vector<DiffLineData>> lines_;
    int lineHeight_ = 20;
    int contentWidth_ = 0;
};

// ---- texts ----

QString HistoryViewerDialog::formatDateKey(const QDateTime& timestamp, const QDateTime& now) {
    const QDate day = timestamp.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today) return texts().history_today();
    // The date 24 hours before today's local midnight.
    if (day == today.startOfDay().addSecs(-24 * 3600).date()) return texts().history_yesterday();
    if (timestamp.msecsTo(now) / (24LL * 3600 * 1000) < 7) return uiLocale().toString(day, QStringLiteral("dddd"));
    return uiLocale().toString(day, texts().history_date_pattern());
}

QString HistoryViewerDialog::triggerLabel(const QString& trigger) {
    if (trigger == QLatin1String("manual")) return texts().history_trigger_manual();
    if (trigger == QLatin1String("periodic")) return texts().history_trigger_periodic();
    if (trigger == QLatin1String("focusLoss")) return texts().history_trigger_focus_loss();
    if (trigger == QLatin1String("beforeSwitch")) return texts().history_trigger_before_switch();
    if (trigger == QLatin1String("exit")) return texts().history_trigger_exit();
    return trigger;
}

QString HistoryViewerDialog::formatDateTime(const QDateTime& timestamp) {
    return uiLocale().toString(timestamp.toLocalTime(), texts().history_date_time_pattern());
}

QString HistoryViewerDialog::sizeText(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024) return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
}

// ---- construction ----

HistoryViewerDialog::HistoryViewerDialog(std::weak_ptr<VaultSession> session, QString vaultRoot, QString noteId,
                                         QString noteTitle, RestoreCallback onRestore, QWidget* parent)
    : QFrame(parent),
      session_(std::move(session)),
      vaultRoot_(std::move(vaultRoot)),
      noteId_(std::move(noteId)),
      noteTitle_(std::move(noteTitle)),
      onRestore_(std::move(onRestore)),
      snackTimer_(std::make_unique<Timer>()) {
    setObjectName(QStringLiteral("historyViewerDialog"));
    setWindowTitle(texts().history_title());
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    QPointer<QWidget> self = this;
    askConfirmation = [self](Confirmation question) { return askInDialog(self, std::move(question)); };
    buildWidgets();
    render();
    loadHistory();
}

HistoryViewerDialog::~HistoryViewerDialog() = default;

ModalOverlay* HistoryViewerDialog::openOver(QWidget* host, std::weak_ptr<VaultSession> session, QString vaultRoot,
                                            QString noteId, QString noteTitle, RestoreCallback onRestore) {
    auto* dialog = new HistoryViewerDialog(std::move(session), std::move(vaultRoot), std::move(noteId),
                                           std::move(noteTitle), std::move(onRestore));
    auto* overlay = new ModalOverlay(host, dialog);
    overlay->setPlacement(ModalOverlay::bounded({kMaxWidth, kMaxHeight},
                                                {kWindowMargin, kWindowMargin, kWindowMargin, kWindowMargin},
                                                kNarrowBelow));
    return overlay;
}

void HistoryViewerDialog::finish(Outcome outcome) {
    if (outcome_ != Outcome::open) return;
    outcome_ = outcome;
    emit finished(outcome);
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
    else hide();
}

void HistoryViewerDialog::buildWidgets() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color:%1;").arg(css(palette().color(QPalette::Mid))));
    root->addWidget(line);

    bodyStack_ = new QStackedWidget;
    loadingPage_ = busyIndicator();
    errorPage_ = buildErrorState();
    emptyPage_ = buildEmptyState();
    contentPage_ = buildMainContent();
    for (QWidget* page : {loadingPage_, errorPage_, emptyPage_, contentPage_}) bodyStack_->addWidget(page);
    root->addWidget(bodyStack_, 1);
    root->addWidget(bottomBar_ = buildBottomBar());

    snack_ = new QLabel(this);
    snack_->setObjectName(QStringLiteral("snack"));
    snack_->setWordWrap(true);
    snack_->setAlignment(Qt::AlignCenter);
    snack_->setStyleSheet(QStringLiteral("QLabel{background:%1;color:white;border-radius:8px;padding:10px 16px;}")
                              .arg(errorColor(this).name()));
    snack_->hide();
}

QWidget* HistoryViewerDialog::buildHeader() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);
    back_ = new QToolButton;
    back_->setObjectName(QStringLiteral("back"));
    back_->setText(QStringLiteral("\u2190"));
    back_->setToolTip(texts().history_back());
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    QFont arrow = back_->font();
    arrow.setPixelSize(20);
    back_->setFont(arrow);
    connect(back_, &QToolButton::clicked, this, [this] { clearSelection(); });
    historyIcon_ = glyphLabel(u"history", 22);
    title_ = new ElidedLabel;
    title_->setObjectName(QStringLiteral("title"));
    QFont f = title_->font();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    f.setWeight(QFont::DemiBold);
    title_->setFont(f);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("count"));
    close_ = glyphButton(u"close", texts().btn_close());
    close_->setObjectName(QStringLiteral("close"));
    connect(close_, &QToolButton::clicked, this, [this] { finish(Outcome::closed); });
    row->addWidget(back_);
    row->addWidget(historyIcon_);
    row->addWidget(title_, 1);
    row->addWidget(count_);
    row->addWidget(close_);
    return header;
}

QWidget* HistoryViewerDialog::buildMainContent() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    listArea_ = new QScrollArea;
    listArea_->setObjectName(QStringLiteral("snapshotList"));
    listArea_->setWidgetResizable(true);
    listArea_->setFrameShape(QFrame::NoFrame);
    listArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listHolder_ = new QWidget;
    listLayout_ = new QVBoxLayout(listHolder_);
    listLayout_->setContentsMargins(4, 8, 4, 8);
    listLayout_->setSpacing(2);
    listLayout_->addStretch(1);
    listArea_->setWidget(listHolder_);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color:%1;").arg(css(palette().color(QPalette::Mid))));
    divider_ = divider;

    previewStack_ = new QStackedWidget;
    previewStack_->setObjectName(QStringLiteral("preview"));
    promptPage_ = centredColumn({wrappedCentred(texts().history_select_version())});
    previewLoadingPage_ = busyIndicator();
    unavailablePage_ = centredColumn({wrappedCentred(texts().history_content_unavailable())});

    diffPage_ = new QWidget;
    auto* diffColumn = new QVBoxLayout(diffPage_);
    diffColumn->setContentsMargins(0, 0, 0, 0);
    diffColumn->setSpacing(0);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("diffHeader"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 12, 8);
    barRow->setSpacing(8);
    auto* compare = new QLabel(QStringLiteral("\u21C4"));
    diffHeader_ = new ElidedLabel;
    diffHeader_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addedChip_ = statChip(kAddedChipText, kAddedBack);
    removedChip_ = statChip(kRemovedChipText, kRemovedBack);
    barRow->addWidget(compare);
    barRow->addWidget(diffHeader_, 1);
    barRow->addWidget(addedChip_);
    barRow->addWidget(removedChip_);
    diffLines_ = new HistoryDiffView;
    diffColumn->addWidget(bar);
    diffColumn->addWidget(diffLines_, 1);

    for (QWidget* p : {promptPage_, previewLoadingPage_, diffPage_, unavailablePage_}) previewStack_->addWidget(p);
    row->addWidget(listArea_);
    row->addWidget(divider_);
    row->addWidget(previewStack_, 1);
    return page;
}

QWidget* HistoryViewerDialog::buildEmptyState() {
    auto* icon = glyphLabel(u"history", 48);
    auto* text = wrappedCentred(texts().history_empty());
    auto* hint = wrappedCentred(texts().history_empty_hint());
    QPalette pal = hint->palette();
    QColor dim = pal.color(QPalette::WindowText);
    dim.setAlphaF(0.6);
    pal.setColor(QPalette::WindowText, dim);
    hint->setPalette(pal);
    icon->setPalette(pal);
    return centredColumn({icon, text, hint});
}

QWidget* HistoryViewerDialog::buildErrorState() {
    auto* icon = glyphLabel(u"error", 48);
    icon->setStyleSheet(QStringLiteral("color:%1;").arg(errorColor(this).name()));
    errorText_ = wrappedCentred(QString());
    errorText_->setObjectName(QStringLiteral("errorText"));
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    retry_ = new QPushButton(texts().history_retry());
    retry_->setObjectName(QStringLiteral("retry"));
    connect(retry_, &QPushButton::clicked, this, [this] { loadHistory(); });
    return centredColumn({icon, errorText_, retry_});
}

QWidget* HistoryViewerDialog::buildBottomBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("bottomBar"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(12, 8, 12, 10);
    column->setSpacing(8);
    buttonRow_ = new QHBoxLayout;
    wrapRow_ = new QHBoxLayout;
    column->addLayout(buttonRow_);
    column->addLayout(wrapRow_);

    delete_ = new QPushButton(texts().history_delete());
    delete_->setObjectName(QStringLiteral("delete"));
    delete_->setIcon(glyphIcon(u"delete", errorColor(this)));
    delete_->setStyleSheet(QStringLiteral("QPushButton{color:%1;}").arg(errorColor(this).name()));
    important_ = new QPushButton;
    important_->setObjectName(QStringLiteral("important"));
    restore_ = new QPushButton(QStringLiteral("\u21BA ") + texts().history_restore());
    restore_->setObjectName(QStringLiteral("restore"));
    restore_->setDefault(true);
    QFont emphasised = restore_->font();
    emphasised.setWeight(QFont::DemiBold);
    restore_->setFont(emphasised);
    restore_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border-radius:6px;padding:6px 14px;}"
                                           "QPushButton:disabled{background:%3;color:%4;}")
                                .arg(css(palette().color(QPalette::Highlight)),
                                     css(palette().color(QPalette::HighlightedText)),
                                     css(palette().color(QPalette::Mid)),
                                     css(palette().color(QPalette::Disabled, QPalette::ButtonText))));
    buttonRow_->addWidget(delete_);
    buttonRow_->addStretch(1);
    buttonRow_->addWidget(important_);
    buttonRow_->addStretch(1);
    buttonRow_->addWidget(restore_);
    connect(delete_, &QPushButton::clicked, this, [this] { deleteSnapshot(); });
    connect(important_, &QPushButton::clicked, this, [this] { toggleImportant(); });
    connect(restore_, &QPushButton::clicked, this, [this] { restoreSnapshot(); });
    return bar;
}

void HistoryViewerDialog::placeBottomButtons() {
    const int spacing = buttonRow_->spacing() * 4;
    const int needed = delete_->sizeHint().width() + important_->sizeHint().width() + restore_->sizeHint().width() +
                       spacing + 24;
    const bool wrap = needed > width();
    const bool wrapped = wrapRow_->indexOf(restore_) >= 0;
    if (wrap == wrapped) return;
    if (wrap) {
        buttonRow_->removeWidget(restore_);
        wrapRow_->addWidget(restore_);
    } else {
        wrapRow_->removeWidget(restore_);
        buttonRow_->addWidget(restore_);
    }
}

// ---- layout and state ----

bool HistoryViewerDialog::isNarrow() const {
    // Over a window, the window's width decides; alone, the dialog's own.
    const ModalOverlay* overlay = ModalOverlay::of(this);
    return (overlay ? overlay->width() : width()) < kNarrowBelow;
}

HistoryViewerDialog::Body HistoryViewerDialog::body() const {
    if (loading_) return Body::loading;
    if (error_) return Body::error;
    if (!history_ || history_->snapshots.isEmpty()) return Body::empty;
    return Body::content;
}

HistoryViewerDialog::Preview HistoryViewerDialog::preview() const {
    if (!selected_) return Preview::prompt;
    if (previewLoading_) return Preview::loading;
    if (selectedContent_ && currentContent_ && diff_) return Preview::diff;
    return Preview::unavailable;
}

bool HistoryViewerDialog::listShown() const { return body() == Body::content && !(isNarrow() && selected_); }
bool HistoryViewerDialog::previewShown() const { return body() == Body::content && (!isNarrow() || selected_); }
bool HistoryViewerDialog::bottomBarShown() const {
    return !loading_ && !error_ && history_ && !history_->snapshots.isEmpty() && (!isNarrow() || selected_);
}

const std::vector<DiffLineData>& HistoryViewerDialog::diffLines() const { return diffLines_->lines(); }

DiffStats HistoryViewerDialog::diffStats() const { return diff_ ? diff_->stats : DiffStats{}; }

QList<QWidget*> HistoryViewerDialog::listRows() const {
    QList<QWidget*> rows;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (QWidget* w = listLayout_->itemAt(i)->widget()) rows.push_back(w);
    return rows;
}

QList<QWidget*> HistoryViewerDialog::snapshotItems() const {
    QList<QWidget*> items;
    for (QWidget* w : listRows())
        if (w->objectName() == QLatin1String("snapshotItem")) items.push_back(w);
    return items;
}

void HistoryViewerDialog::updateTitle() {
    const bool previewAlone = isNarrow() && selected_;
    back_->setVisible(previewAlone);
    historyIcon_->setVisible(!previewAlone);
    title_->setText(previewAlone ? formatDateTime(selected_->timestamp)
                                 : texts().history_title() + QStringLiteral(" · ") + noteTitle_);
    title_->update();
    const bool showCount = history_ && !loading_ && !previewAlone;
    count_->setVisible(showCount);
    if (showCount) count_->setText(texts().history_snapshot_count(history_->snapshots.size()));
}

void HistoryViewerDialog::render() {
    updateTitle();
    switch (body()) {
    case Body::loading: bodyStack_->setCurrentWidget(loadingPage_); break;
    case Body::error:
        errorText_->setText(error_->isEmpty() ? texts().history_unknown_error() : *error_);
        bodyStack_->setCurrentWidget(errorPage_);
        break;
    case Body::empty: bodyStack_->setCurrentWidget(emptyPage_); break;
    case Body::content: bodyStack_->setCurrentWidget(contentPage_); break;
    }
    const bool narrow = isNarrow();
    listArea_->setVisible(listShown());
    divider_->setVisible(!narrow);
    previewStack_->setVisible(previewShown());
    if (narrow) {
        listArea_->setMinimumWidth(0);
        listArea_->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        listArea_->setFixedWidth(kListWidth);
    }
    switch (preview()) {
    case Preview::prompt: previewStack_->setCurrentWidget(promptPage_); break;
    case Preview::loading: previewStack_->setCurrentWidget(previewLoadingPage_); break;
    case Preview::diff: previewStack_->setCurrentWidget(diffPage_); break;
    case Preview::unavailable: previewStack_->setCurrentWidget(unavailablePage_); break;
    }
    bottomBar_->setVisible(bottomBarShown());
    placeBottomButtons();
    delete_->setEnabled(selected_.has_value());
    important_->setEnabled(selected_.has_value());
    const bool important = selected_ && selected_->important;
    important_->setText((important ? QStringLiteral("\u2605 ") : QStringLiteral("\u2606 ")) +
                        (important ? texts().history_unmark_important() : texts().history_mark_important()));
    restore_->setEnabled(selected_ && selectedContent_);
}

void HistoryViewerDialog::rebuildList() {
    while (listLayout_->count() > 1) {  // the final stretch stays
        QLayoutItem* item = listLayout_->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();  // gone at once, deleted once the current event (perhaps its own tap) is done
            w->deleteLater();
        }
        delete item;
    }
    if (!history_) return;
    // Groups in the order their header first occurs; entries in list order inside each.
    const QDateTime now = Clock::current().now();
    QStringList order;
    QHash<QString, QList<SnapshotMeta>> groups;
    for (const SnapshotMeta& s : history_->snapshots) {
        const QString key = formatDateKey(s.timestamp, now);
        if (!groups.contains(key)) order.push_back(key);
        groups[key].push_back(s);
    }
    int at = 0;
    for (const QString& key : order) {
        auto* header = new QLabel(key);
        header->setObjectName(QStringLiteral("dateHeader"));
        header->setContentsMargins(12, 10, 8, 4);
        QFont f = header->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 0.9);
        header->setFont(f);
        listLayout_->insertWidget(at++, header);
        for (const SnapshotMeta& s : groups.value(key)) {
            const bool selected = selected_ && selected_->filename == s.filename;
            QPointer<HistoryViewerDialog> self = this;
            auto* item = new SnapshotItem(s, selected, [self, s] {
                if (self) self->selectSnapshot(s);
            });
            listLayout_->insertWidget(at++, item);
        }
    }
}

void HistoryViewerDialog::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    render();
}

void HistoryViewerDialog::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    render();
    if (snack_->isVisible()) showSnack(snack_->text());
}

void HistoryViewerDialog::showSnack(const QString& text) {
    snack_->setText(text);
    snack_->setMaximumWidth(std::max(120, width() - 48));
    snack_->adjustSize();
    snack_->move((width() - snack_->width()) / 2, height() - snack_->height() - 16);
    snack_->raise();
    snack_->show();
    QPointer<QLabel> label = snack_;
    snackTimer_->start(kSnackMs, [label] {
        if (label) label->hide();
    });
}

// ---- loading ----

QCoro::Task<void> HistoryViewerDialog::loadHistory() {
    QPointer<HistoryViewerDialog> self = this;
    const quint64 load = ++load_;
    ++selection_;
    loading_ = true;
    error_.reset();
    selected_.reset();
    selectedContent_.reset();
    diff_.reset();
    render();
    const QString root = vaultRoot_, noteId = noteId_;
    try {
        // Both at once, then wait for both.
        QCoro::Task<HistoryRead> historyRead = noteHistory(session_).readHistory(root, noteId);
        QCoro::Task<std::optional<json::Object>> current = loadCurrentNoteContent();
        const HistoryRead read = co_await std::move(historyRead);
        std::optional<json::Object> content = co_await std::move(current);
        if (!self || load != load_) co_return;
        loading_ = false;
        if (!read.readable()) {
            // A list behind a note password or a damaged one is not an empty history.
            error_ = texts().history_unreadable(read.error);
        } else {
            history_ = read.meta;
            currentContent_ = std::move(content);
        }
    } catch (const std::exception& e) {
        if (!self || load != load_) co_return;
        loading_ = false;
        error_ = userMessage(e);
    }
    rebuildList();
    render();
    if (!error_ && history_ && !history_->snapshots.isEmpty()) selectSnapshot(history_->snapshots.front());
}

QCoro::Task<std::optional<json::Object>> HistoryViewerDialog::loadCurrentNoteContent() {
    const QString noteId = noteId_;
    log::info(kTag, QStringLiteral("Loading Primary JSON for noteId: ") + noteId);
    // Without its vault the dialog has nothing to compare with: that is the fault it shows.
    const std::shared_ptr<VaultSession> session = session_.lock();
    if (!session || !session->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    try {
        const std::shared_ptr<EncryptedRepo> repo = session->storeShared();
        const std::optional<QString> password = session->files().getCachedNpPassword(noteId);
        std::optional<json::Object> doc = co_await repo->readPrimaryJson(noteId, password);
        if (!doc) {
            log::info(kTag, QStringLiteral("Primary JSON not found for: ") + noteId);
            co_return std::nullopt;
        }
        log::info(kTag, QStringLiteral("Successfully loaded Primary JSON for: ") + noteId);
        co_return doc;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Error loading Primary JSON: ") + errorText(e));
        co_return std::nullopt;
    }
}

QCoro::Task<void> HistoryViewerDialog::selectSnapshot(SnapshotMeta snapshot) {
    QPointer<HistoryViewerDialog> self = this;
    const quint64 selection = ++selection_;
    selected_ = snapshot;
    selectedContent_.reset();
    diff_.reset();
    previewLoading_ = true;
    rebuildList();
    render();
    const QString root = vaultRoot_, noteId = noteId_;
    const std::optional<json::Object> current = currentContent_;
    try {
        json::Object content = co_await noteHistory(session_).loadSnapshot(snapshot.filename, noteId, root);
        if (!self || selection != selection_) co_return;
        selectedContent_ = content;
        render();  // restoring needs only the content; the diff may take a moment longer
        std::shared_ptr<const DiffResult> diff;
        if (current) {
            auto work = [content, current] {
                auto result = std::make_shared<DiffResult>();
                result->lines = computeLcsDiff(extractTextFromDraft(content), extractTextFromDraft(*current));
                result->stats = computeDiffStats(result->lines);
                return std::shared_ptr<const DiffResult>(std::move(result));
            };
            diff = co_await runInWorker(std::move(work));
        }
        if (!self || selection != selection_) co_return;
        diff_ = diff;
        previewLoading_ = false;
        if (diff_) {
            diffLines_->setLines(std::shared_ptr<const std::vector<DiffLineData>>(diff_, &diff_->lines));
            diffHeader_->setText(texts().history_comparing() + QStringLiteral(": ") + formatDateTime(snapshot.timestamp) +
                                 QStringLiteral(" \u2194 ") + texts().history_current());
            addedChip_->setText(QStringLiteral("+%1").arg(diff_->stats.added));
            removedChip_->setText(QStringLiteral("-%1").arg(diff_->stats.removed));
        }
    } catch (const std::exception& e) {
        if (!self || selection != selection_) co_return;
        previewLoading_ = false;
        error_ = QStringLiteral("Failed to load snapshot: ") + userMessage(e);
    }
    render();
}

void HistoryViewerDialog::clearSelection() {
    ++selection_;
    selected_.reset();
    selectedContent_.reset();
    diff_.reset();
    previewLoading_ = false;
    rebuildList();
    render();
}

// ---- actions ----

QCoro::Task<void> HistoryViewerDialog::toggleImportant() {
    if (!selected_ || !history_) co_return;
    QPointer<HistoryViewerDialog> self = this;
    const SnapshotMeta target = *selected_;
    const bool important = !target.important;
    const QString root = vaultRoot_, noteId = noteId_;
    try {
        co_await noteHistory(session_).toggleSnapshotImportant(target.filename, important, noteId, root);
        if (!self || !history_) co_return;
        QList<SnapshotMeta> list = history_->snapshots;
        std::optional<SnapshotMeta> updated;
        for (SnapshotMeta& s : list)
            if (s.filename == target.filename) {
                s = s.copyWith(important);
                updated = s;
            }
        history_ = history_->copyWith(std::move(list));
        if (updated && selected_ && selected_->filename == target.filename) selected_ = updated;
        rebuildList();
        render();
    } catch (const std::exception& e) {
        if (self) self->showSnack(texts().msg_operation_failed(userMessage(e)));
    }
}

QCoro::Task<void> HistoryViewerDialog::deleteSnapshot() {
    if (!selected_ || !history_) co_return;
    QPointer<HistoryViewerDialog> self = this;
    const SnapshotMeta target = *selected_;
    const QString root = vaultRoot_, noteId = noteId_;
    AskConfirmation ask = askConfirmation;
    Confirmation question{texts().history_delete_title(), texts().history_delete_confirm(), texts().history_delete(), true};
    const bool yes = co_await ask(std::move(question));
    if (!self || !yes) co_return;
    try {
        co_await noteHistory(session_).deleteSnapshot(target.filename, noteId, root);
        if (!self || !history_) co_return;
        QList<SnapshotMeta> list;
        for (const SnapshotMeta& s : history_->snapshots)
            if (s.filename != target.filename) list.push_back(s);
        history_ = history_->copyWith(std::move(list));
        if (history_->snapshots.isEmpty()) {
            clearSelection();
        } else {
            selectSnapshot(history_->snapshots.front());
        }
    } catch (const std::exception& e) {
        if (self) self->showSnack(texts().msg_operation_failed(userMessage(e)));
    }
}

QCoro::Task<void> HistoryViewerDialog::restoreSnapshot() {
    if (!selected_ || !selectedContent_) co_return;
    QPointer<HistoryViewerDialog> self = this;
    const json::Object content = *selectedContent_;
    AskConfirmation ask = askConfirmation;
    Confirmation question{texts().history_restore(), texts().history_restore_confirm(), texts().history_restore(), false};
    const bool yes = co_await ask(std::move(question));
    if (!self || !yes) co_return;
    try {
        RestoreCallback restore = onRestore_;
        co_await restore(content);
        if (!self || !isVisible()) co_return;
        QWidget* window = ModalOverlay::of(this) ? ModalOverlay::of(this)->parentWidget() : nullptr;
        finish(Outcome::restored);
        if (window) showWindowMessage(window, texts().history_restored());
        else SignalService::instance().emitSignal(SignalType::saved, texts().history_restored());
    } catch (const std::exception& e) {
        if (self) self->showSnack(texts().msg_operation_failed(userMessage(e)));
    }
}

}  // namespace skerrow
