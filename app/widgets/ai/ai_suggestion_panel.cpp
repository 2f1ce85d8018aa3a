#include "widgets/ai/ai_suggestion_panel.h"

#include "config/s.h"
#include "widgets/editor_kit/layers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QPushButton* button(QWidget* parent, const char* name, const char* en, const char* zh) {
    auto* b = new QPushButton(tr2(en, zh), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(tr2(en, zh));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

void AiSuggestionController::dismiss() {
    if (!panel_) return;
    AiSuggestionPanel* p = panel_;
    panel_.clear();
    p->hide();
    p->deleteLater();
}

void AiSuggestionController::updateStream(std::shared_ptr<AiTextStream> stream) {
    if (panel_) panel_->setStream(std::move(stream), false);
}

void AiSuggestionController::updateFollowUpStream(std::shared_ptr<AiTextStream> stream) {
    if (panel_) panel_->setStream(std::move(stream), true);
}

AiSuggestionPanel::AiSuggestionPanel(AiWritingAction action, QColor ink, QColor surface, AiSuggestionCallbacks callbacks,
                                     std::optional<AiTranslateLanguage> language)
    : action_(action), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("ai_suggestion_panel"));
    setAccessibleName(tr2("AI suggestion", "AI 建议"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QColor border = ink;
    border.setAlphaF(0.15f);
    setStyleSheet(QStringLiteral("#ai_suggestion_panel { background: %1; color: %2; border: 1px solid %3; border-radius: 12px; }")
                      .arg(surface.name(), ink.name(), border.name(QColor::HexArgb)));
    resize(kWidth, kHeight);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(12, 10, 12, 10);
    auto* head = new QHBoxLayout;
    title_ = new QLabel(aiWritingActionLabel(action), this);
    title_->setObjectName(QStringLiteral("ai_suggestion_title"));
    QFont tf = title_->font();
    tf.setBold(true);
    title_->setFont(tf);
    head->addWidget(title_);
    head->addStretch(1);
    if (action == AiWritingAction::translate) {
        language_ = new QComboBox(this);
        language_->setObjectName(QStringLiteral("ai_translate_language"));
        language_->setAccessibleName(tr2("Target language", "目标语言"));
        language_->setFocusPolicy(Qt::ClickFocus);
        for (AiTranslateLanguage l : aiTranslateLanguages())
            language_->addItem(aiTranslateLanguageLabel(l), aiTranslateLanguageCode(l));
        if (language) language_->setCurrentIndex(language_->findData(aiTranslateLanguageCode(*language)));
        connect(language_, &QComboBox::activated, this, [this](int index) {
            const std::optional<AiTranslateLanguage> l = AiWritingService::langFromCode(language_->itemData(index).toString());
            if (l && callbacks_.onTranslateLanguageChanged) callbacks_.onTranslateLanguageChanged(*l);
        });
        head->addWidget(language_);
    }
    box->addLayout(head);
    answer_ = new QPlainTextEdit(this);
    answer_->setObjectName(QStringLiteral("ai_suggestion_answer"));
    answer_->setAccessibleName(tr2("AI answer", "AI 回答"));
    answer_->setReadOnly(true);
    box->addWidget(answer_, 1);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("ai_suggestion_state"));
    box->addWidget(state_);
    auto* ask = new QHBoxLayout;
    followUp_ = new QLineEdit(this);
    followUp_->setObjectName(QStringLiteral("ai_follow_up"));
    followUp_->setPlaceholderText(tr2("Ask a follow-up...", "继续提问…"));
    followUp_->setAccessibleName(tr2("Follow-up question", "追问"));
    connect(followUp_, &QLineEdit::returnPressed, this, &AiSuggestionPanel::askFollowUp);
    send_ = button(this, "ai_follow_up_send", "Ask", "提问");
    connect(send_, &QPushButton::clicked, this, &AiSuggestionPanel::askFollowUp);
    ask->addWidget(followUp_, 1);
    ask->addWidget(send_);
    box->addLayout(ask);
    // No follow-up without someone to answer it (extraction has none).
    followUp_->setVisible(bool(callbacks_.onFollowUp));
    send_->setVisible(bool(callbacks_.onFollowUp));
    auto* buttons = new QHBoxLayout;
    retry_ = button(this, "ai_retry", "Retry", "重试");
    reject_ = button(this, "ai_reject", "Reject", "放弃");
    apply_ = button(this, "ai_apply", "Apply", "应用");
    connect(retry_, &QPushButton::clicked, this, &AiSuggestionPanel::retry);
    connect(reject_, &QPushButton::clicked, this, &AiSuggestionPanel::reject);
    connect(apply_, &QPushButton::clicked, this, &AiSuggestionPanel::apply);
    buttons->addWidget(retry_);
    buttons->addStretch(1);
    buttons->addWidget(reject_);
    buttons->addWidget(apply_);
    box->addLayout(buttons);
}

void AiSuggestionPanel::setStatus(const QString& status) {
    status_ = status;
    const bool streaming = status == QLatin1String("streaming");
    retry_->setEnabled(!streaming);
    send_->setEnabled(!streaming);
    answer_->setReadOnly(streaming);
    if (streaming) state_->setText(tr2("Writing...", "正在生成…"));
    else if (status.startsWith(QLatin1String("failed: "))) state_->setText(status.mid(8));
    else state_->setText(tr2("Done. You can edit the answer before applying it.", "已完成，可在应用前编辑回答。"));
    emit statusChanged(status_);
}

void AiSuggestionPanel::setStream(std::shared_ptr<AiTextStream> stream, bool followUp) {
    if (stream_) disconnect(stream_.get(), nullptr, this, nullptr);
    if (followUp && !lastQuestion_.isEmpty()) {
        conversation_.push_back({false, answerText()});
        conversation_.push_back({true, lastQuestion_});
    } else if (!followUp) {
        conversation_.clear();
    }
    stream_ = std::move(stream);
    streamed_.clear();
    answer_->clear();
    if (!stream_) {
        setStatus(QStringLiteral("done"));
        return;
    }
    streamed_ = stream_->text();
    answer_->setPlainText(streamed_);
    connect(stream_.get(), &AiTextStream::piece, this, [this](const QString& piece) {
        streamed_ += piece;
        answer_->setPlainText(streamed_);
        answer_->moveCursor(QTextCursor::End);
    });
    connect(stream_.get(), &AiTextStream::finished, this, [this] { setStatus(QStringLiteral("done")); });
    connect(stream_.get(), &AiTextStream::failed, this,
            [this](const QString& m) { setStatus(QStringLiteral("failed: ") + m); });
    if (stream_->isDone())
        setStatus(stream_->error().isEmpty() ? QStringLiteral("done") : QStringLiteral("failed: ") + stream_->error());
    else
        setStatus(QStringLiteral("streaming"));
}

void AiSuggestionPanel::setTitle(const QString& title) {
    title_->setText(title);
    setAccessibleName(title);
}

QString AiSuggestionPanel::title() const { return title_->text(); }

QString AiSuggestionPanel::answerText() const { return answer_->toPlainText(); }

void AiSuggestionPanel::closeThen(const std::function<void()>& callback) {
    hide();
    deleteLater();
    if (callback) callback();
}

void AiSuggestionPanel::apply() {
    const QString shown = answerText();
    if (shown != streamed_ && callbacks_.onApplyText) {
        const auto callback = callbacks_.onApplyText;
        closeThen([callback, shown] { callback(shown); });
        return;
    }
    closeThen(callbacks_.onApply);
}

void AiSuggestionPanel::reject() { closeThen(callbacks_.onReject); }

void AiSuggestionPanel::retry() {
    if (isStreaming()) return;
    if (callbacks_.onRetry) callbacks_.onRetry();
}

void AiSuggestionPanel::askFollowUp() {
    const QString question = followUp_->text().trimmed();
    if (question.isEmpty() || isStreaming() || !callbacks_.onFollowUp) return;
    lastQuestion_ = question;
    followUp_->clear();
    std::vector<AiConversationTurn> so = conversation_;
    so.push_back({false, answerText()});
    callbacks_.onFollowUp(question, so);
}

void AiSuggestionPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        reject();
        return;
    }
    QFrame::keyPressEvent(event);
}

std::shared_ptr<AiSuggestionController> showAiSuggestionPanel(AiWritingAction action, QPoint anchor, QColor ink,
                                                              AiSuggestionCallbacks callbacks, kit::OverlayHost& overlay,
                                                              QColor surface, std::shared_ptr<AiTextStream> stream,
                                                              std::optional<AiTranslateLanguage> currentTranslateLanguage) {
    auto* panel = new AiSuggestionPanel(action, ink, surface, std::move(callbacks), currentTranslateLanguage);
    QWidget* host = overlay.host();
    const QPointer<QWidget> h = host;
    const QPoint local = host ? host->mapFromGlobal(anchor) : anchor;
    overlay.insert(panel, [h, local, panel] {
        if (!h) return local;
        const int x = std::clamp(local.x() - panel->width() / 2, 8, std::max(8, h->width() - panel->width() - 8));
        const int y = std::clamp(local.y(), 8, std::max(8, h->height() - panel->height() - 8));
        return QPoint(x, y);
    });
    panel->setStream(std::move(stream), false);
    return std::make_shared<AiSuggestionController>(panel);
}

}  // namespace skerrow
