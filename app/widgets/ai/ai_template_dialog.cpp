#include "widgets/ai/ai_template_dialog.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "widgets/common/modal_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(text);
    b->setAutoDefault(false);
    return b;
}

bool plainEnter(const QKeyEvent& e) {
    return (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) && !(e.modifiers() & ~Qt::KeypadModifier);
}

}  // namespace

QColor AiTemplateDialog::accentFor(const QColor& surface) {
    return relativeLuminance(surface) > 0.5 ? QColor(0xFF6366F1u) : QColor(0xFF818CF8u);
}

AiTemplateDialog::AiTemplateDialog(QColor ink, QColor surface, Generate generate, Cancel cancel,
                                   std::function<void(const QString&)> onNewNote, QWidget* parent)
    : QFrame(parent),
      generate_fn_(std::move(generate)),
      cancel_fn_(std::move(cancel)),
      onNewNote_(std::move(onNewNote)),
      ink_(ink),
      surface_(surface),
      accent_(accentFor(surface)) {
    const AppLocalizations& t = S::currentOrEnglish();
    chinese_ = localizedOrEnglish(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh");
    setObjectName(QStringLiteral("ai_template_dialog"));
    setAccessibleName(t.ai_template_title());
    setFocusPolicy(Qt::NoFocus);
    const QString border = withOpacity(ink, 0.15).name(QColor::HexArgb);
    const QString faint = withOpacity(ink, 0.6).name(QColor::HexArgb);
    setStyleSheet(QStringLiteral(
                      "#ai_template_dialog { background: %1; color: %2; border: 1px solid %3; border-radius: 12px; }"
                      " #ai_template_dialog QLabel { color: %2; background: transparent; }"
                      " #ai_template_dialog QScrollArea, #ai_template_grid { background: transparent; }"
                      " QToolButton[templateCard=\"true\"] { color: %2; background: transparent; border: 1px solid %3;"
                      "   border-radius: 8px; padding: 4px; }"
                      " QToolButton[templateCard=\"true\"]:focus { border: 1px solid %4; }"
                      " QToolButton[templateCard=\"true\"]:checked { border: 2px solid %4; background: %5; font-weight: bold; }"
                      " #ai_template_error { color: #D32F2F; }"
                      " #ai_template_preview, #ai_template_topic { color: %2; background: transparent; border: 1px solid %3;"
                      "   border-radius: 6px; }"
                      " #ai_template_topic:disabled { color: %6; }"
                      " #ai_template_insert, #ai_template_generate { background: %4; color: white; border: none;"
                      "   border-radius: 6px; padding: 6px 14px; }"
                      " #ai_template_insert:disabled, #ai_template_generate:disabled { background: %7; }")
                      .arg(surface.name(), ink.name(QColor::HexArgb), border, accent_.name(),
                           withOpacity(accent_, 0.12).name(QColor::HexArgb), faint,
                           withOpacity(accent_, 0.3).name(QColor::HexArgb)));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(16, 12, 16, 14);
    box->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("▦"), this);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(accent_.name()));
    auto* title = new QLabel(t.ai_template_title(), this);
    title->setObjectName(QStringLiteral("ai_template_heading"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    title->setFont(tf);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("ai_template_close"));
    close_->setText(QStringLiteral("✕"));
    close_->setAutoRaise(true);
    close_->setAccessibleName(t.btn_close());
    close_->setToolTip(t.btn_close());
    connect(close_, &QToolButton::clicked, this, &AiTemplateDialog::close);
    header->addWidget(icon);
    header->addWidget(title, 1);
    header->addWidget(close_);
    box->addLayout(header);

    // The failure row: above the grid after an early failure (with Retry), above the text after a late one.
    errorRow_ = new QWidget(this);
    auto* errorBox = new QHBoxLayout(errorRow_);
    errorBox->setContentsMargins(0, 0, 0, 0);
    error_ = new QLabel(errorRow_);
    error_->setObjectName(QStringLiteral("ai_template_error"));
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    retry_ = button(errorRow_, "ai_template_retry", t.ai_template_retry());
    connect(retry_, &QPushButton::clicked, this, &AiTemplateDialog::generate);
    errorBox->addWidget(error_, 1);
    errorBox->addWidget(retry_, 0, Qt::AlignTop);
    errorRow_->hide();
    box->addWidget(errorRow_);

    body_ = new QStackedWidget(this);
    auto* scroll = new QScrollArea(body_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // Three cards a row always fit: the grid scrolls down only.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* grid = new QWidget(scroll);
    grid->setObjectName(QStringLiteral("ai_template_grid"));
    grid->setAccessibleName(t.ai_template_grid());
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(8);
    const std::vector<AiTemplate>& templates = aiTemplates();
    for (int i = 0; i < int(templates.size()); ++i) {
        const AiTemplate& tpl = templates[size_t(i)];
        auto* card = new QToolButton(grid);
        const QString name = chinese_ ? tpl.nameZh : tpl.nameEn;
        card->setObjectName(QStringLiteral("ai_template_card_") + tpl.id);
        card->setProperty("templateCard", true);
        card->setCheckable(true);
        card->setAutoExclusive(false);
        card->setFocusPolicy(Qt::StrongFocus);
        card->setToolButtonStyle(Qt::ToolButtonTextOnly);
        card->setText((tpl.emoji.isEmpty() ? QString() : tpl.emoji + u'\n') + fontMetrics().elidedText(name, Qt::ElideRight, 140));
        card->setAccessibleName(name);
        card->setAccessibleDescription(chinese_ ? tpl.descriptionZh : tpl.descriptionEn);
        card->setToolTip(chinese_ ? tpl.descriptionZh : tpl.descriptionEn);
        card->setMinimumSize(110, 96);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        card->installEventFilter(this);
        connect(card, &QToolButton::clicked, this, [this, i] { selectTemplate(i); });
        cells->addWidget(card, i / kColumns, i % kColumns);
        cards_ << card;
    }
    scroll->setWidget(grid);
    body_->addWidget(scroll);

    auto* result = new QWidget(body_);
    auto* resultBox = new QVBoxLayout(result);
    resultBox->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar(result);
    progress_->setObjectName(QStringLiteral("ai_template_progress"));
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(4);
    preview_ = new QPlainTextEdit(result);
    preview_->setObjectName(QStringLiteral("ai_template_preview"));
    preview_->setAccessibleName(t.ai_template_result());
    preview_->setTabChangesFocus(true);
    resultBox->addWidget(progress_);
    resultBox->addWidget(preview_, 1);
    body_->addWidget(result);
    box->addWidget(body_, 1);

    bottom_ = new QStackedWidget(this);
    auto* ask = new QWidget(bottom_);
    auto* askBox = new QHBoxLayout(ask);
    askBox->setContentsMargins(0, 0, 0, 0);
    topic_ = new QLineEdit(ask);
    topic_->setObjectName(QStringLiteral("ai_template_topic"));
    topic_->setAccessibleName(t.ai_template_topic());
    topic_->installEventFilter(this);
    generate_ = button(ask, "ai_template_generate", QStringLiteral("✦ ") + t.ai_template_generate());
    generate_->setAccessibleName(t.ai_template_generate());
    connect(generate_, &QPushButton::clicked, this, &AiTemplateDialog::generate);
    askBox->addWidget(topic_, 1);
    askBox->addWidget(generate_);
    bottom_->addWidget(ask);

    auto* acts = new QWidget(bottom_);
    auto* actBox = new QHBoxLayout(acts);
    actBox->setContentsMargins(0, 0, 0, 0);
    copied_ = new QLabel(t.ai_template_copied(), acts);
    copied_->setObjectName(QStringLiteral("ai_template_copied"));
    copied_->hide();
    back_ = button(acts, "ai_template_back", t.ai_template_back());
    copy_ = button(acts, "ai_template_copy", QStringLiteral("❐ ") + t.ai_template_copy());
    copy_->setAccessibleName(t.ai_template_copy());
    newNote_ = button(acts, "ai_template_new_note", QStringLiteral("＋ ") + t.ai_template_new_note());
    newNote_->setAccessibleName(t.ai_template_new_note());
    newNote_->setVisible(bool(onNewNote_));
    insert_ = button(acts, "ai_template_insert", QStringLiteral("✓ ") + t.ai_template_insert());
    insert_->setAccessibleName(t.ai_template_insert());
    connect(back_, &QPushButton::clicked, this, &AiTemplateDialog::back);
    connect(copy_, &QPushButton::clicked, this, &AiTemplateDialog::copy);
    connect(newNote_, &QPushButton::clicked, this, &AiTemplateDialog::newNote);
    connect(insert_, &QPushButton::clicked, this, &AiTemplateDialog::insert);
    actBox->addWidget(copied_);
    actBox->addStretch(1);
    for (QPushButton* b : {back_, copy_, newNote_, insert_}) actBox->addWidget(b);
    bottom_->addWidget(acts);
    box->addWidget(bottom_);

    setMaximumSize(kMaxWidth, kMaxHeight);
    resize(kMaxWidth, kMaxHeight);
    setFocusProxy(cards_.isEmpty() ? static_cast<QWidget*>(topic_) : cards_.first());
    refreshControls();
}

AiTemplateDialog::~AiTemplateDialog() {
    stopListening();
    cancelJob();
}

QString AiTemplateDialog::unwrapFence(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression fence(QStringLiteral("^```\\w*\\s*\\n([\\s\\S]*?)\\n```\\s*$"));
    const QRegularExpressionMatch m = fence.match(t);
    return m.hasMatch() ? m.captured(1) : t;
}

std::optional<AiTemplate> AiTemplateDialog::selectedTemplate() const {
    const std::vector<AiTemplate>& all = aiTemplates();
    if (selected_ < 0 || selected_ >= int(all.size())) return std::nullopt;
    return all[size_t(selected_)];
}

QString AiTemplateDialog::errorText() const { return errorRow_->isHidden() ? QString() : error_->text(); }

void AiTemplateDialog::selectTemplate(int index) {
    if (index < 0 || index >= cards_.size() || stage_ == Stage::generating) return;
    selected_ = index;
    for (int i = 0; i < cards_.size(); ++i) cards_[i]->setChecked(i == index);
    refreshControls();
}

void AiTemplateDialog::refreshControls() {
    const AppLocalizations& t = S::currentOrEnglish();
    const std::optional<AiTemplate> tpl = selectedTemplate();
    const bool generating = stage_ == Stage::generating;
    topic_->setPlaceholderText(!tpl ? t.ai_template_pick_first() : (chinese_ ? tpl->hintZh : tpl->hintEn));
    topic_->setEnabled(tpl && !generating);
    generate_->setEnabled(tpl && !generating);
    generate_->setText((generating ? QStringLiteral("… ") : QStringLiteral("✦ ")) + t.ai_template_generate());
    body_->setCurrentIndex(stage_ == Stage::choosing ? 0 : 1);
    bottom_->setCurrentIndex(stage_ == Stage::result ? 1 : 0);
    progress_->setVisible(generating);
    preview_->setReadOnly(generating);
    // Retry only where nothing came: with text there is something to keep, Back starts again.
    retry_->setVisible(stage_ == Stage::choosing);
}

void AiTemplateDialog::setStage(Stage stage) {
    const bool changed = stage != stage_;
    stage_ = stage;
    refreshControls();
    if (changed) emit stageChanged(stage);
}

void AiTemplateDialog::setError(const QString& message) {
    error_->setText(message.isEmpty() ? QString() : S::currentOrEnglish().ai_template_failed(message));
    error_->setAccessibleName(error_->text());
    errorRow_->setVisible(!message.isEmpty());
}

void AiTemplateDialog::stopListening() {
    disconnect(piece_);
    disconnect(finished_);
    disconnect(failed_);
    stream_.reset();
}

void AiTemplateDialog::cancelJob() {
    if (!jobId_.isEmpty() && cancel_fn_) cancel_fn_(jobId_);
}

void AiTemplateDialog::generate() {
    const std::optional<AiTemplate> tpl = selectedTemplate();
    if (!tpl || stage_ == Stage::generating) return;
    const QString topic = topic_->text().trimmed();
    if (topic.isEmpty()) return;
    stopListening();
    cancelJob();
    jobId_.clear();
    result_.clear();
    preview_->clear();
    setError({});
    setStage(Stage::generating);
    AiJobHandle handle;
    try {
        if (!generate_fn_) throw std::runtime_error("AI provider is not configured");
        handle = generate_fn_(chinese_, tpl->id, topic);
    } catch (const std::exception& e) {
        setStage(Stage::choosing);
        setError(skerrow::errorText(e));
        retry_->setFocus();
        return;
    }
    jobId_ = handle.jobId;
    stream_ = handle.stream;
    if (!stream_) {
        setStage(Stage::choosing);
        return;
    }
    AiTextStream* s = stream_.get();
    piece_ = connect(s, &AiTextStream::piece, this, [this](const QString& piece) {
        result_ += piece;
        // Appended at the end, so a reader who scrolled up stays where they are.
        QTextCursor c(preview_->document());
        c.movePosition(QTextCursor::End);
        c.insertText(piece);
    });
    finished_ = connect(s, &AiTextStream::finished, this, [this] {
        stopListening();
        const bool any = !result_.isEmpty();
        setStage(any ? Stage::result : Stage::choosing);
        if (any) insert_->setFocus();
        else if (!cards_.isEmpty() && selected_ >= 0) cards_[selected_]->setFocus();
    });
    failed_ = connect(s, &AiTextStream::failed, this, [this](const QString& message) {
        stopListening();
        const bool any = !result_.isEmpty();
        setStage(any ? Stage::result : Stage::choosing);
        setError(message.isEmpty() ? QStringLiteral("?") : message);
        (any ? static_cast<QWidget*>(insert_) : static_cast<QWidget*>(retry_))->setFocus();
    });
}

void AiTemplateDialog::back() {
    if (stage_ != Stage::result) return;
    result_.clear();
    preview_->clear();
    setError({});
    setStage(Stage::choosing);
    topic_->setFocus();
}

void AiTemplateDialog::copy() {
    if (stage_ != Stage::result) return;
    QApplication::clipboard()->setText(preview_->toPlainText());
    copied_->show();
    copiedTimer_.start(kCopiedMs, [label = QPointer<QLabel>(copied_)] {
        if (label) label->hide();
    });
}

void AiTemplateDialog::insert() {
    if (stage_ != Stage::result) return;
    const QString text = preview_->toPlainText();
    close();
    emit inserted(text);
}

void AiTemplateDialog::newNote() {
    if (stage_ != Stage::result || !onNewNote_) return;
    const QString text = preview_->toPlainText();
    const auto callback = onNewNote_;
    close();
    callback(text);
}

void AiTemplateDialog::close() {
    stopListening();
    cancelJob();
    jobId_.clear();
    ModalOverlay* overlay = ModalOverlay::of(this);
    if (!overlay) hide();
    else if (!overlay->isDismissed()) overlay->dismiss();
}

void AiTemplateDialog::moveCard(int from, int dx, int dy) {
    const int n = int(cards_.size());
    int to = from;
    if (dx) to = std::clamp(from + dx, 0, n - 1);
    if (dy) {
        const int next = from + dy * kColumns;
        if (next >= 0 && next < n) to = next;
        else if (dy > 0 && from / kColumns < (n - 1) / kColumns) to = n - 1;  // a short last row
    }
    cards_[to]->setFocus(Qt::TabFocusReason);
}

bool AiTemplateDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    if (watched == topic_) {
        if (plainEnter(*e)) {
            generate();
            return true;
        }
        if (e->key() == Qt::Key_Up && !e->modifiers() && selected_ >= 0) {
            cards_[selected_]->setFocus(Qt::TabFocusReason);
            return true;
        }
        return QFrame::eventFilter(watched, event);
    }
    const int i = int(cards_.indexOf(qobject_cast<QToolButton*>(watched)));
    if (i < 0 || (e->modifiers() & ~Qt::KeypadModifier)) return QFrame::eventFilter(watched, event);
    switch (e->key()) {
    case Qt::Key_Left: moveCard(i, -1, 0); return true;
    case Qt::Key_Right: moveCard(i, 1, 0); return true;
    case Qt::Key_Up: moveCard(i, 0, -1); return true;
    case Qt::Key_Down: moveCard(i, 0, 1); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Chosen: the topic is what comes next.
        selectTemplate(i);
        topic_->setFocus(Qt::TabFocusReason);
        return true;
    default: return QFrame::eventFilter(watched, event);
    }
}

ModalOverlay* showAiTemplateDialog(QWidget* host, AiTemplateDialog* dialog) {
    auto* overlay = new ModalOverlay(host, dialog);
    overlay->setPlacement(ModalOverlay::bounded(QSize(AiTemplateDialog::kMaxWidth, AiTemplateDialog::kMaxHeight),
                                                QMargins(24, 24, 24, 24)));
    overlay->updatePlacement();
    // Escape, a click outside and the window's own closing end the job as the close button does.
    QObject::connect(overlay, &ModalOverlay::closed, dialog, [dialog] { dialog->close(); });
    if (!dialog->cards().isEmpty()) dialog->cards().first()->setFocus(Qt::OtherFocusReason);
    return overlay;
}

}  // namespace skerrow
