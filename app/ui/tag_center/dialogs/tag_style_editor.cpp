#include "ui/tag_center/dialogs/tag_style_editor.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/tags/tag_icon_catalog.h"
#include "core/tags/tag_icons.h"
#include "core/tags/tag_service_v2.h"
#include "services/process/signal_service.h"
#include "services/session/vault_session.h"
#include "ui/tag_center/dialogs/tag_style_editor_tabs.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/next_emission.h"
#include "widgets/qvtag_chip.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include <qcoro/qcorotask.h>

namespace skerrow {

namespace {

QWidget* scrolling(QWidget* content) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

}  // namespace

TagStyleEditor::TagStyleEditor(TagServiceV2& service, QString tagId, QWidget* parent)
    : QDialog(parent), service_(service), tagId_(std::move(tagId)) {
    setModal(true);
    setWindowTitle(localized(QStringLiteral("Edit Style"), QStringLiteral("修改样式")));
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && screen->availableSize().width() < 600) {
        setMaximumSize(screen->availableSize());
        resize(screen->availableSize());
    } else {
        // No taller than the window it stands over (its tabs scroll), nor than the screen.
        int height = 700;
        if (parent && parent->window()) height = std::min(height, parent->window()->height() - 40);
        if (screen) height = std::min(height, screen->availableSize().height() - 40);
        height = std::max(height, 360);
        setMaximumSize(480, height);
        resize(480, height);
    }
    // The preview starts in the application's brightness and is independent of it afterwards.
    previewDark_ = appBrightness() == Brightness::dark;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    root->setSpacing(10);

    // Header.
    auto* header = new QHBoxLayout;
    auto* paletteIcon = new QLabel(tagIconGlyph(u"palette"));
    paletteIcon->setFont(tagIconFont(22));
    paletteIcon->setForegroundRole(QPalette::Highlight);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(localized(QStringLiteral("Edit Style"), QStringLiteral("修改样式")));
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    auto* nameLabel = new QLabel;
    nameLabel->setObjectName(QStringLiteral("tagNameLabel"));
    nameLabel->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(title);
    titles->addWidget(nameLabel);
    close_ = new QToolButton;
    close_->setText(tagIconGlyph(u"close"));
    close_->setFont(tagIconFont(20));
    close_->setAutoRaise(true);
    close_->setToolTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close_->setAccessibleName(close_->toolTip());  // it shows a glyph
    connect(close_, &QToolButton::clicked, this, [this] { finish(false); });
    header->addWidget(paletteIcon);
    header->addLayout(titles, 1);
    header->addWidget(close_, 0, Qt::AlignTop);
    root->addLayout(header);

    // Preview band.
    root->addWidget(new QLabel(localized(QStringLiteral("Preview"), QStringLiteral("预览"))));
    auto* band = new QHBoxLayout;
    previewBox_ = new QFrame;
    previewBox_->setMinimumHeight(64);
    auto* boxLayout = new QHBoxLayout(previewBox_);
    boxLayout->setAlignment(Qt::AlignCenter);
    preview_ = new QVTagChip(QVTagChip::Options{}, previewBox_);
    preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
    boxLayout->addWidget(preview_);
    previewToggle_ = new QToolButton;
    previewToggle_->setAutoRaise(true);
    previewToggle_->setFont(tagIconFont(20));
    previewToggle_->setToolTip(localized(QStringLiteral("Preview theme"), QStringLiteral("预览主题")));
    previewToggle_->setAccessibleName(previewToggle_->toolTip());
    connect(previewToggle_, &QToolButton::clicked, this, [this] {
        previewDark_ = !previewDark_;
        refreshPreview();
    });
    band->addWidget(previewBox_, 1);
    band->addWidget(previewToggle_);
    root->addLayout(band);

    // Tabs.
    tabs_ = new QTabWidget;
    styleTab_ = new StyleTab(*this);
    textureTab_ = new TextureTab(*this);
    rulesTab_ = new RulesInfoTab(*this);
    tabs_->addTab(scrolling(styleTab_), localized(QStringLiteral("Style"), QStringLiteral("样式")));
    tabs_->addTab(scrolling(textureTab_), localized(QStringLiteral("Texture"), QStringLiteral("质感")));
    // A lone "&" in a tab marks a shortcut and hid itself: doubled, it shows.
    tabs_->addTab(scrolling(rulesTab_), localized(QStringLiteral("Rules && Info"), QStringLiteral("规则与信息")));
    root->addWidget(tabs_, 1);

    // Actions.
    auto* actions = new QHBoxLayout;
    reset_ = new QPushButton(localized(QStringLiteral("Reset to Default"), QStringLiteral("重置为默认")));
    reset_->setAutoDefault(false);
    connect(reset_, &QPushButton::clicked, this, [this] { resetToDefault(); });
    cancel_ = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    save_ = new QPushButton(localized(QStringLiteral("Save"), QStringLiteral("保存")));
    save_->setAutoDefault(false);
    save_->setDefault(false);
    save_->setStyleSheet(QStringLiteral("QPushButton{background:palette(highlight);color:palette(highlighted-text);"
                                        "border-radius:6px;padding:6px 16px;font-weight:600;}"));
    connect(save_, &QPushButton::clicked, this, [this] {
        // The coroutine guards itself against the dialog going away.
        QCoro::Task<void> running = save();
    });
    actions->addWidget(reset_);
    actions->addStretch(1);
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    root->addLayout(actions);

    snack_ = new QLabel(this);
    snack_->setStyleSheet(QStringLiteral("QLabel{background:#323232;color:white;border-radius:6px;padding:8px 14px;}"));
    snack_->hide();

    loadCurrentStyle();
    nameLabel->setText(tagName_);
    changed();
}

TagStyleEditor::~TagStyleEditor() = default;

Brightness TagStyleEditor::appBrightness() const {
    return palette().color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

void TagStyleEditor::loadCurrentStyle() {
    const std::optional<TagNode> tag = service_.getTag(tagId_);
    tagName_ = tag ? tag->name : tagId_;
    const TagStyle style = service_.getStyle(tagId_);
    if (tag) {
        rulesTab_->aliasesField()->setPlainText(tag->aliases.join(QLatin1Char('\n')));
        rulesTab_->descriptionField()->setPlainText(tag->description.value_or(QString()));
    }
    draft_ = TagStyleDraft::fromStyle(style);
    const bool customEmoji =
        style.icon.type == TagIconType::emoji && style.icon.value && !quickEmojis().contains(*style.icon.value);
    styleTab_->customEmojiField()->setText(customEmoji ? *style.icon.value : QString());
}

void TagStyleEditor::applyStyle(const TagStyle& style) {
    draft_.applyStyle(style);
    changed();
}

void TagStyleEditor::changed() {
    refreshPreview();
    styleTab_->refresh();
    textureTab_->refresh();
    rulesTab_->refresh();
}

void TagStyleEditor::refreshPreview() {
    QVTagChip::Options o;
    o.label = tagName_;
    o.style = draft_.build();
    preview_->setOptions(o);
    preview_->setBrightness(previewDark_ ? Brightness::dark : Brightness::light);
    previewBox_->setStyleSheet(QStringLiteral("QFrame{background:%1;border:1px solid %2;border-radius:10px;}")
                                   .arg(previewDark_ ? QStringLiteral("#1E1E1E") : QStringLiteral("#FFFFFF"),
                                        previewDark_ ? QStringLiteral("#3A3A3A") : QStringLiteral("#E5E7EB")));
    previewToggle_->setText(tagIconGlyph(previewDark_ ? u"dark_mode" : u"light_mode"));
    preview_->adjustSize();
}

void TagStyleEditor::resetToDefault() {
    draft_.reset();
    changed();
}

void TagStyleEditor::showSnack(const QString& text) {
    snack_->setText(text);
    snack_->adjustSize();
    snack_->move((width() - snack_->width()) / 2, height() - snack_->height() - 64);
    snack_->raise();
    snack_->show();
    QPointer<QLabel> label = snack_;
    Clock::current().schedule(1000, [label] {
        if (label) label->hide();
    });
}

void TagStyleEditor::bindToSession(std::shared_ptr<VaultSession> session) {
    session_ = session;
    sessionBound_ = true;
}

QCoro::Task<void> TagStyleEditor::save() {
    if (sessionBound_) {
        const std::shared_ptr<VaultSession> session = session_.lock();
        if (!session || !session->isOpen()) {
            showSnack(localized(QStringLiteral("The vault was closed; the style was not saved"),
                                QStringLiteral("仓库已关闭，样式未保存")));
            co_return;
        }
    }
    QPointer<TagStyleEditor> self = this;
    ++saving_;
    // Everything is read before the first wait: the dialog may go away meanwhile.
    const QString tagId = tagId_;
    const TagStyle style = draft_.build();
    QStringList aliases;
    const QString aliasText = rulesTab_->aliasesField()->toPlainText().trimmed();
    if (!aliasText.isEmpty())
        for (const QString& line : aliasText.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) aliases.push_back(line.trimmed());
    const QString descText = rulesTab_->descriptionField()->toPlainText().trimmed();
    const std::optional<QString> description = descText.isEmpty() ? std::nullopt : std::optional<QString>(descText);
    TagServiceV2& service = service_;
    try {
        co_await service.setStyle(tagId, style);
        co_await service.updateTagAliases(tagId, aliases);
        co_await service.updateTagDescription(tagId, description);
    } catch (const std::exception& e) {
        // The later writes are not made; the dialog stays open with its working copy.
        log::error(QStringLiteral("Tags"), QStringLiteral("Saving the style of %1 failed: %2").arg(tagId, errorText(e)));
        if (self) --self->saving_;
        co_return;
    }
    if (!self) co_return;
    --self->saving_;
    self->finish(true);
}

void TagStyleEditor::finish(bool result) {
    outcome_ = result;
    done(result ? QDialog::Accepted : QDialog::Rejected);
}

void TagStyleEditor::reject() {
    outcome_.reset();  // a dismissal answers nothing
    QDialog::done(QDialog::Rejected);
}

QCoro::Task<std::optional<bool>> TagStyleEditor::showModal(QWidget* parent, std::weak_ptr<VaultSession> session,
                                                           QString tagId) {
    std::shared_ptr<VaultSession> open = session.lock();
    if (!open || !open->isOpen()) {
        SignalService::instance().emitSignal(SignalType::error, errorCodeText(ErrorCode::locked));
        co_return std::nullopt;
    }
    QPointer<TagStyleEditor> dialog = new TagStyleEditor(open->tags(), tagId, parent);
    dialog->bindToSession(std::move(open));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    co_await nextEmission(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    const std::optional<bool> outcome = dialog->outcome();
    dialog->deleteLater();
    co_return outcome;
}

}  // namespace skerrow
