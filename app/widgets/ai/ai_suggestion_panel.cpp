#include "widgets/ai/ai_suggestion_panel.h"

#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/ai/rag/rag_service.h"
#include "l10n/app_localizations.h"
#include "utils/color_utils.h"
#include "widgets/ai/ai_panel_actions.h"
#include "widgets/ai/ai_panel_content.h"
#include "widgets/ai/ai_panel_conversation.h"
#include "widgets/ai/ai_panel_sources.h"
#include "widgets/ai/ai_panel_title_bar.h"
#include "widgets/editor_kit/layers.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

// Screen readers meet the panel as a dialog named by its title.
QAccessibleInterface* panelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("skerrow::AiSuggestionPanel") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
    return nullptr;
}

QFrame* divider(QWidget* parent, QColor ink) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    ink.setAlphaF(0.12f);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(ink.name(QColor::HexArgb)));
    return line;
}

// The detail keeps to a few lines, so a long error body never grows the panel.
constexpr int kDetailChars = 100;

}  // namespace

namespace {

// A run of characters with no break (a token, a URL) gets break chances, so that the wrapped
// line never runs past the panel's edge.
QString breakable(const QString& text) {
    constexpr int kRun = 24;
    QString out;
    out.reserve(text.size() + text.size() / kRun);
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        out += c;
        run = c.isSpace() ? 0 : run + 1;
        if (run >= kRun && !c.isHighSurrogate()) {
            out += QChar(0x200B);
            run = 0;
        }
    }
    return out;
}

}  // namespace

QString aiFailureText(std::optional<int> status, bool timedOut, const QString& detail) {
    const AppLocalizations& t = S::currentOrEnglish();
    QString summary;
    if (timedOut)
        summary = t.ai_failed_timeout();
    else if (!status)
        summary = t.ai_failed_unreachable();
    else if (*status == 401 || *status == 403)
        summary = t.ai_failed_key(*status);
    else if (*status == 404)
        summary = t.ai_failed_not_found(*status);
    else if (*status == 429)
        summary = t.ai_failed_busy(*status);
    else if (*status >= 500)
        summary = t.ai_failed_server(*status);
    else
        summary = t.ai_failed_request(*status);
    QString masked = AiService::sanitizeError(detail).simplified();
    if (masked.isEmpty()) return summary;
    if (masked.size() > kDetailChars) {
        int cut = kDetailChars - 1;
        if (masked.at(cut - 1).isHighSurrogate()) --cut;
        masked = masked.left(cut) + QChar(0x2026);
    }
    return summary + u'\n' + masked;
}

void AiSuggestionController::dismiss() {
    if (!panel_) return;
    AiSuggestionPanel* p = panel_;
    panel_.clear();
    p->releaseFocus();
    p->hide();
    p->deleteLater();
}

void AiSuggestionController::updateStream(std::shared_ptr<AiTextStream> stream) {
    if (panel_) panel_->setStream(std::move(stream), false);
}

void AiSuggestionController::updateFollowUpStream(std::shared_ptr<AiTextStream> stream) {
    if (panel_) panel_->setStream(std::move(stream), true);
}

void AiSuggestionController::setSources(const std::shared_ptr<AiTextStream>& of, const QStringList& titles) {
    if (panel_) panel_->setSources(of, titles);
}

void AiSuggestionController::takeSourcesOf(const AiWritingHandle& handle) {
    if (panel_) panel_->takeSourcesOf(handle);
}

QColor AiSuggestionPanel::accentFor(const QColor& surface) {
    return relativeLuminance(surface) > 0.5 ? QColor(0xFF6366F1) : QColor(0xFF818CF8);
}

QPoint AiSuggestionPanel::placement(QSize host, QPoint anchor, QPoint drag, QSize panel) {
    const int W = host.width(), H = host.height(), w = panel.width(), h = panel.height();
    int x = anchor.x();
    if (x + w + kMargin > W) x = W - w - kMargin;
    if (x < kMargin) x = kMargin;
    const int top = kMargin, bottom = H - kMargin;
    int y = anchor.y() + kMargin;
    if (y + h > bottom) y = anchor.y() - kMargin - h;
    if (y < top) y = top;
    const int left = std::clamp(x + drag.x(), kMargin, std::max(kMargin, W - w - kMargin));
    const int upper = std::clamp(y + drag.y(), top, std::max(top, bottom - 60));
    return {left, upper};
}

AiSuggestionPanel::AiSuggestionPanel(AiWritingAction action, QColor ink, QColor surface,
                                     AiSuggestionCallbacks callbacks, std::optional<AiTranslateLanguage> language)
    : action_(action), callbacks_(std::move(callbacks)), ink_(ink), surface_(surface), accent_(accentFor(surface)) {
    static const bool accessible = [] {
        QAccessible::installFactory(panelAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("ai_suggestion_panel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QColor border = ink;
    border.setAlphaF(0.15f);
    QColor fill = surface;
    fill.setAlphaF(0.98f);
    setStyleSheet(
        QStringLiteral("#ai_suggestion_panel { background: %1; color: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(fill.name(QColor::HexArgb), ink.name(), border.name(QColor::HexArgb)));
    // A fixed size: pieces and texts arriving never move the panel or its buttons.
    setFixedSize(kWidth, kMaxHeight);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(12, 8, 12, 10);
    box->setSpacing(6);
    const bool withLanguage = action == AiWritingAction::translate && bool(callbacks_.onTranslateLanguageChanged);
    titleBar_ = new AiPanelTitleBar(ink, accent_, language, withLanguage, this);
    connect(titleBar_, &AiPanelTitleBar::closeRequested, this, &AiSuggestionPanel::reject);
    connect(titleBar_, &AiPanelTitleBar::dragged, this, &AiSuggestionPanel::dragBy);
    connect(titleBar_, &AiPanelTitleBar::languagePicked, this, [this](AiTranslateLanguage l) {
        if (language_) language_->setCurrentIndex(language_->findData(aiTranslateLanguageCode(l)));
        if (callbacks_.onTranslateLanguageChanged) callbacks_.onTranslateLanguageChanged(l);
    });
    box->addWidget(titleBar_);
    if (withLanguage) {
        box->addWidget(titleBar_->pickerRow());
        language_ = new QComboBox(this);
        language_->setObjectName(QStringLiteral("ai_translate_language"));
        for (AiTranslateLanguage l : aiTranslateLanguages())
            language_->addItem(aiTranslateLanguageLabel(l), aiTranslateLanguageCode(l));
        if (language) language_->setCurrentIndex(language_->findData(aiTranslateLanguageCode(*language)));
        language_->hide();
        connect(language_, &QComboBox::activated, this, [this](int index) {
            if (const auto l = AiWritingService::langFromCode(language_->itemData(index).toString()))
                chooseLanguage(*l);
        });
    }
    box->addWidget(divider(this, ink));
    views_ = new QStackedWidget(this);
    content_ = new AiPanelContent(ink, views_);
    conversationView_ = new AiPanelConversation(ink, accent_, views_);
    views_->addWidget(content_);
    views_->addWidget(conversationView_);
    box->addWidget(views_, 1);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("ai_suggestion_state"));
    state_->setWordWrap(true);
    state_->setTextFormat(Qt::PlainText);
    state_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for a failure and its detail at every state, so the answer keeps its height.
    state_->setFixedHeight(state_->fontMetrics().lineSpacing() * 5);
    box->addWidget(state_);
    askRow_ = new QWidget(this);
    auto* ask = new QHBoxLayout(askRow_);
    ask->setContentsMargins(0, 0, 0, 0);
    followUp_ = new QLineEdit(askRow_);
    followUp_->setObjectName(QStringLiteral("ai_follow_up"));
    followUp_->setPlaceholderText(tr2("Type a follow-up message...", "输入追问消息…"));
    followUp_->setAccessibleName(tr2("Follow-up question", "追问"));
    connect(followUp_, &QLineEdit::returnPressed, this, &AiSuggestionPanel::askFollowUp);
    send_ = new QPushButton(QStringLiteral("➤ ") + tr2("Ask", "提问"), askRow_);
    send_->setObjectName(QStringLiteral("ai_follow_up_send"));
    send_->setAccessibleName(tr2("Ask", "提问"));
    send_->setToolTip(send_->accessibleName());
    send_->setAutoDefault(false);
    send_->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(accent_.name()));
    connect(send_, &QPushButton::clicked, this, &AiSuggestionPanel::askFollowUp);
    ask->addWidget(followUp_, 1);
    ask->addWidget(send_);
    box->addWidget(askRow_);
    sources_ = new AiPanelSources(ink, accent_, this);
    box->addWidget(sources_);
    box->addWidget(divider(this, ink));
    actions_ = new AiPanelActions(accent_, this);
    connect(actions_, &AiPanelActions::applyClicked, this, &AiSuggestionPanel::apply);
    connect(actions_, &AiPanelActions::rejectClicked, this, &AiSuggestionPanel::reject);
    connect(actions_, &AiPanelActions::retryClicked, this, &AiSuggestionPanel::retry);
    connect(actions_, &AiPanelActions::editClicked, this, &AiSuggestionPanel::edit);
    connect(actions_, &AiPanelActions::applyEditClicked, this, &AiSuggestionPanel::applyEdit);
    connect(actions_, &AiPanelActions::copyClicked, this, &AiSuggestionPanel::copy);
    box->addWidget(actions_);
    // The fade in, on the clock; the effect goes once it is whole, so later pieces repaint only the panel.
    fadeEffect_ = new QGraphicsOpacityEffect(this);
    fadeEffect_->setOpacity(0);
    setGraphicsEffect(fadeEffect_);
    fadeStart_ = Clock::current().nowMs();
    fade_.startPeriodic(16, [this] { fadeStep(); });
    refresh();
}

AiSuggestionPanel::~AiSuggestionPanel() = default;

void AiSuggestionPanel::fadeStep() {
    const double t = std::clamp(double(Clock::current().nowMs() - fadeStart_) / double(kFadeMs), 0.0, 1.0);
    opacity_ = 1.0 - (1.0 - t) * (1.0 - t);  // ease-out
    if (t >= 1.0) {
        fade_.stop();
        opacity_ = 1.0;
        setGraphicsEffect(nullptr);
        fadeEffect_ = nullptr;
        // Whole now: its repaints stop at the panel and never repaint the editor under it (its
        // rounded corners keep what was drawn there).
        setAttribute(Qt::WA_OpaquePaintEvent);
        return;
    }
    if (fadeEffect_) fadeEffect_->setOpacity(opacity_);
}

QPushButton* AiSuggestionPanel::applyButton() const { return actions_->applyButton(); }
QPushButton* AiSuggestionPanel::retryButton() const { return actions_->retryButton(); }
QPushButton* AiSuggestionPanel::rejectButton() const { return actions_->rejectButton(); }
QPushButton* AiSuggestionPanel::editButton() const { return actions_->editButton(); }
QPushButton* AiSuggestionPanel::copyButton() const { return actions_->copyButton(); }
QPushButton* AiSuggestionPanel::closeButton() const { return titleBar_->closeButton(); }
QPlainTextEdit* AiSuggestionPanel::answerView() const { return content_->answerView(); }
bool AiSuggestionPanel::isEditing() const { return content_->isEditing(); }
bool AiSuggestionPanel::inConversation() const { return conversationMode_ && conversation_.size() > 1; }

void AiSuggestionPanel::refresh() {
    const bool busy = isStreaming();
    const bool editing = content_->isEditing();
    QString heading;
    if (titleBar_->languageChip())
        heading = aiWritingActionLabel(action_);
    else if (inConversation())
        heading = tr2("AI Conversation", "AI 对话");
    else
        heading = customTitle_.isEmpty() ? aiWritingActionLabel(action_) : customTitle_;
    titleBar_->setTitle(heading);
    setAccessibleName(heading);
    titleBar_->setBusy(busy);
    // The edit field stands over the latest answer, also in a conversation: what is applied is what shows.
    views_->setCurrentWidget(inConversation() && !editing ? static_cast<QWidget*>(conversationView_) : content_);
    content_->setWaiting(streaming_ && buffer_.isEmpty());
    const bool asking = conversationMode_ && !editing && bool(callbacks_.onFollowUp);
    askRow_->setVisible(asking);
    followUp_->setVisible(asking);
    send_->setVisible(asking);
    send_->setEnabled(!busy && !failed_);
    actions_->setState({!buffer_.isEmpty(), busy, failed_, editing});
    // The focus on a control just hidden or disabled moves on within the panel instead of leaving it.
    QWidget* f = focusWidget();
    if (f && isAncestorOf(f) && (!f->isEnabled() || !f->isVisibleTo(this))) {
        if (retryButton()->isEnabled())
            retryButton()->setFocus(Qt::OtherFocusReason);
        else
            rejectButton()->setFocus(Qt::OtherFocusReason);
    }
}

void AiSuggestionPanel::setStatus(const QString& status) {
    status_ = status;
    const bool streaming = status == QLatin1String("streaming");
    const bool failed = status.startsWith(QLatin1String("failed: "));
    QString text;
    QString colour = ink_.name();
    if (streaming) {
        text = tr2("Writing...", "正在生成…");
    } else if (failed) {
        text = aiFailureText(stream_ ? stream_->errorStatus() : std::nullopt, stream_ && stream_->errorIsTimeout(),
                             status.mid(8));
        colour = QStringLiteral("#d32f2f");
    } else if (buffer_.isEmpty()) {
        text = tr2("No answer came. Retry, or reject.", "没有收到回答。可重试或拒绝。");
    } else {
        text = tr2("Done. You can edit the answer before applying it.", "已完成，可在应用前编辑回答。");
    }
    state_->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    state_->setText(breakable(text));
    state_->setAccessibleName(text);
    refresh();
    emit statusChanged(status_);
}

QString AiSuggestionPanel::stateText() const { return state_->accessibleName(); }

void AiSuggestionPanel::onPiece(const QString& piece) {
    ++pieces_;
    if (followUpStream_) {
        followUpBuffer_ += piece;
        conversationView_->appendPending(piece);
        return;
    }
    const bool first = buffer_.isEmpty();
    buffer_ += piece;
    content_->append(piece);
    // The first piece ends the waiting: only then do the buttons change.
    if (first) {
        readSourceList();
        refresh();
    }
}

void AiSuggestionPanel::onFinished() {
    if (followUpStream_) {
        followUpStreaming_ = false;
        conversationView_->setPending(std::nullopt);
        if (!followUpBuffer_.isEmpty()) {
            conversation_.push_back({false, followUpBuffer_});
            buffer_ = followUpBuffer_;
            content_->reset(buffer_, false);
            conversationView_->setTurns(conversation_);
        }
    } else {
        streaming_ = false;
        readSourceList();
        if (!buffer_.isEmpty() && callbacks_.onFollowUp) {
            conversationMode_ = true;
            if (conversation_.empty()) conversation_.push_back({false, buffer_});
            conversationView_->setTurns(conversation_);
        }
    }
    setStatus(QStringLiteral("done"));
}

void AiSuggestionPanel::onFailed(const QString& message) {
    if (followUpStream_) {
        followUpStreaming_ = false;
        conversationView_->setPending(std::nullopt);
        conversationView_->setError(aiFailureText(stream_->errorStatus(), stream_->errorIsTimeout(), message));
    } else {
        streaming_ = false;
    }
    failed_ = true;
    setStatus(QStringLiteral("failed: ") + message);
}

void AiSuggestionPanel::setStream(std::shared_ptr<AiTextStream> stream, bool followUp) {
    // One stream at a time: the one before is heard no more.
    if (stream_) disconnect(stream_.get(), nullptr, this, nullptr);
    stream_ = std::move(stream);
    followUpStream_ = followUp;
    failed_ = false;
    conversationView_->setError({});
    if (followUp) {
        followUpBuffer_.clear();
        followUpStreaming_ = bool(stream_);
        conversationView_->setPending(QString());
    } else {
        buffer_.clear();
        streaming_ = bool(stream_);
        content_->reset({}, streaming_);
        conversation_.clear();
        conversationMode_ = false;
        conversationView_->setTurns(conversation_);
        followUpBuffer_.clear();
        followUpStreaming_ = false;
        conversationView_->setPending(std::nullopt);
        // A new request names its own sources, if any.
        sourcesOf_.reset();
        sourceList_.reset();
        sources_->setTitles({});
    }
    if (!stream_) {
        setStatus(QStringLiteral("done"));
        return;
    }
    // What came before the panel listened.
    if (!stream_->text().isEmpty()) {
        const QString so = stream_->text();
        if (followUp) {
            followUpBuffer_ = so;
            conversationView_->setPending(so);
        } else {
            buffer_ = so;
            content_->reset(so, false);
        }
    }
    if (!followUp) sourcesOf_ = stream_;
    connect(stream_.get(), &AiTextStream::piece, this, &AiSuggestionPanel::onPiece);
    connect(stream_.get(), &AiTextStream::finished, this, &AiSuggestionPanel::onFinished);
    connect(stream_.get(), &AiTextStream::failed, this, &AiSuggestionPanel::onFailed);
    if (stream_->isDone()) {
        if (stream_->error().isEmpty())
            onFinished();
        else
            onFailed(stream_->error());
    } else {
        setStatus(QStringLiteral("streaming"));
    }
}

void AiSuggestionPanel::setSources(const std::shared_ptr<AiTextStream>& of, const QStringList& titles) {
    const std::shared_ptr<AiTextStream> mine = sourcesOf_.lock();
    if (!of || of != mine || titles.isEmpty()) return;
    sources_->setTitles(titles);
}

void AiSuggestionPanel::takeSourcesOf(const AiWritingHandle& handle) {
    if (!handle.stream || handle.stream != sourcesOf_.lock()) return;
    sourceList_ = handle.sourceList;
    readSourceList();
}

void AiSuggestionPanel::readSourceList() {
    if (!sourceList_ || sourceList_->empty()) return;
    QStringList titles;
    for (const RagSource& s : *sourceList_) titles << s.title;
    setSources(sourcesOf_.lock(), titles);
}

void AiSuggestionPanel::setTitle(const QString& title) {
    customTitle_ = title;
    refresh();
}

QString AiSuggestionPanel::title() const { return titleBar_->title(); }

QString AiSuggestionPanel::answerText() const { return content_->text(); }

void AiSuggestionPanel::closeThen(const std::function<void()>& callback) {
    releaseFocus();
    hide();
    deleteLater();
    if (callback) callback();
}

void AiSuggestionPanel::apply() {
    if (!applyButton()->isEnabled()) return;
    const QString shown = answerText();
    if (shown != buffer_ && callbacks_.onApplyText) {
        const auto callback = callbacks_.onApplyText;
        closeThen([callback, shown] { callback(shown); });
        return;
    }
    closeThen(callbacks_.onApply);
}

void AiSuggestionPanel::applyEdit() {
    if (!content_->isEditing() || !actions_->ready()) return;
    const QString shown = answerText();
    if (callbacks_.onApplyText) {
        const auto callback = callbacks_.onApplyText;
        closeThen([callback, shown] { callback(shown); });
        return;
    }
    closeThen(callbacks_.onApply);
}

void AiSuggestionPanel::edit() {
    if (!actions_->ready() || content_->isEditing()) return;
    // The field holds the latest answer, the one Apply would hand over.
    content_->reset(buffer_, false);
    content_->setEditing(true);
    refresh();
    content_->answerView()->setFocus(Qt::OtherFocusReason);
}

void AiSuggestionPanel::copy() {
    if (!actions_->ready() || content_->isEditing()) return;
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(buffer_);
}

void AiSuggestionPanel::reject() { closeThen(callbacks_.onReject); }

void AiSuggestionPanel::retry() {
    if (isStreaming()) return;
    if (callbacks_.onRetry) callbacks_.onRetry();
}

void AiSuggestionPanel::chooseLanguage(AiTranslateLanguage language) { titleBar_->pick(language); }

void AiSuggestionPanel::dragBy(QPoint delta) {
    drag_ += delta;
    QWidget* host = parentWidget();
    if (!host) {
        move(pos() + delta);
        return;
    }
    const QPoint anchor = property("anchor").toPoint();
    move(placement(host->size(), anchor, drag_, size()));
}

void AiSuggestionPanel::askFollowUp() {
    const QString question = followUp_->text().trimmed();
    if (question.isEmpty() || isStreaming() || failed_ || !callbacks_.onFollowUp || !conversationMode_) return;
    std::vector<AiConversationTurn> before = conversation_;
    conversation_.push_back({true, question});
    followUp_->clear();
    followUpBuffer_.clear();
    followUpStreaming_ = true;
    content_->setEditing(false);
    content_->reset(buffer_, false);
    conversationView_->setTurns(conversation_);
    conversationView_->setPending(QString());
    setStatus(QStringLiteral("streaming"));
    followUp_->setFocus(Qt::OtherFocusReason);
    callbacks_.onFollowUp(question, before);
}

QList<QWidget*> AiSuggestionPanel::focusChain() const {
    QList<QWidget*> chain;
    QList<QWidget*> all;
    if (titleBar_->languageChip()) all << titleBar_->languageChip();
    for (QPushButton* c : titleBar_->languageChips()) all << c;
    all << answerView() << followUp_ << send_;
    for (QPushButton* b : actions_->buttons()) all << b;
    all << titleBar_->closeButton();
    for (QWidget* w : all)
        if (w && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain << w;
    return chain;
}

bool AiSuggestionPanel::focusNextPrevChild(bool next) {
    // Tab goes round the panel: leaving it would put the keys into the text under it.
    const QList<QWidget*> chain = focusChain();
    if (chain.isEmpty()) return true;
    QWidget* now = focusWidget();
    qsizetype at = chain.indexOf(now);
    if (at < 0) at = next ? -1 : 0;
    const qsizetype to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void AiSuggestionPanel::takeFocus(QWidget* target) {
    returnFocus_ = target;
    answerView()->setFocus(Qt::OtherFocusReason);
}

void AiSuggestionPanel::releaseFocus() {
    fade_.stop();
    titleBar_->setBusy(false);
    QWidget* focus = QApplication::focusWidget();
    if (!focus) focus = window() ? window()->focusWidget() : nullptr;
    const bool inside = focus && (focus == this || isAncestorOf(focus));
    if (inside && returnFocus_ && returnFocus_->isVisible())
        returnFocus_->setFocus(Qt::OtherFocusReason);
    else if (inside)
        clearFocus();
}

void AiSuggestionPanel::paintEvent(QPaintEvent* event) {
    // Once opaque nothing is erased under the panel: its whole rectangle is painted in the
    // surface (the corners too, in the paper's own colour), then the rounded frame over it.
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        QPainter p(this);
        p.fillRect(rect(), surface_);
    }
    QFrame::paintEvent(event);
    // The edge, drawn here so it reads on paper of the panel's own colour.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor edge = ink_;
    edge.setAlphaF(0.28f);
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void AiSuggestionPanel::keyPressEvent(QKeyEvent* event) {
    event->accept();
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        // Escape closes the language row first when it is open.
        if (titleBar_->pickerOpen())
            titleBar_->setPickerOpen(false);
        else
            reject();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        if (button && isAncestorOf(button) && button->isEnabled()) button->click();
        return;
    }
    // A key with Control, Alt or Meta is the window's (its commands), never the text's under
    // the panel; every other key that no control here took ends here.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        if (QWidget* w = window(); w && w != this) QCoreApplication::sendEvent(w, event);
    }
}

std::shared_ptr<AiSuggestionController> showAiSuggestionPanel(
    AiWritingAction action, QPoint anchor, QColor ink, AiSuggestionCallbacks callbacks, kit::OverlayHost& overlay,
    QColor surface, std::shared_ptr<AiTextStream> stream, std::optional<AiTranslateLanguage> currentTranslateLanguage) {
    auto* panel = new AiSuggestionPanel(action, ink, surface, std::move(callbacks), currentTranslateLanguage);
    QWidget* host = overlay.host();
    const QPointer<QWidget> h = host;
    const QPoint local = host ? host->mapFromGlobal(anchor) : anchor;
    panel->setProperty("anchor", local);
    // At most 420 high, less in a short editor, so it never leaves the editor's edges.
    if (host)
        panel->setFixedHeight(std::clamp(host->height() - 2 * AiSuggestionPanel::kMargin, AiSuggestionPanel::kMinHeight,
                                         AiSuggestionPanel::kMaxHeight));
    const QPointer<AiSuggestionPanel> p = panel;
    overlay.insert(panel, [h, local, p] {
        if (!h || !p) return local;
        return AiSuggestionPanel::placement(h->size(), local, p->dragOffset(), p->size());
    });
    panel->setStream(std::move(stream), false);
    panel->takeFocus(host);
    return std::make_shared<AiSuggestionController>(panel);
}

}  // namespace skerrow
