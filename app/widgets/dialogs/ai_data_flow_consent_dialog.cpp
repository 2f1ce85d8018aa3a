#include "widgets/dialogs/ai_data_flow_consent_dialog.h"

#include "config/s.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace skerrow {

namespace {
QString pair(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }
}  // namespace

AiDataFlowConsentDialog::AiDataFlowConsentDialog(QWidget* parent) : QFrame(parent) {
    setProperty("card", true);
    setObjectName(QStringLiteral("dialogPanel"));
    setAutoFillBackground(true);
    setMaximumWidth(528);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    outer->addWidget(icon);
    auto* title = dialog_parts::titleLabel(pair("AI Access Will Send Note Content to External AI Servers",
                                                "AI 访问会将笔记内容发送到外部 AI 服务器"),
                                           this);
    title->setObjectName(QStringLiteral("consentTitle"));
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    outer->addWidget(title);

    // The content scrolls when the window is too low for it.
    auto* content = new QWidget;
    content->setMaximumWidth(480);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    auto* body = new QLabel(
        pair("Enabling the Agent API lets external AI clients (Claude Code, Cursor, etc.) read, search, and modify "
             "your notes. When an AI client reads a note, the note's content is sent to that client's AI provider "
             "(Anthropic, OpenAI, etc.) for processing. This conflicts with Skerrow's encrypted-and-offline promise "
             "for any vault you enable AI access on.",
             "启用 Agent API 后，外部 AI 客户端（Claude Code、Cursor 等）将能读取、搜索和修改你的笔记。当 AI "
             "客户端读取笔记时，笔记内容会发送到该客户端的 AI 提供商（Anthropic、OpenAI "
             "等）进行处理。这与 Skerrow 对启用了 AI 访问的库所做的「加密+离线」承诺存在冲突。"),
        content);
    body->setObjectName(QStringLiteral("consentBody"));
    body->setWordWrap(true);
    col->addWidget(body);
    auto* box = new QFrame(content);
    box->setObjectName(QStringLiteral("consentBox"));
    box->setStyleSheet(QStringLiteral("#consentBox { border: 1px solid palette(mid); border-radius: 6px; }"));
    auto* boxCol = new QVBoxLayout(box);
    boxCol->setContentsMargins(12, 8, 12, 8);
    auto* suitable = new QLabel(pair("Suitable for: everyday notes, brainstorming, code snippets.",
                                     "适合：日常笔记、头脑风暴、代码片段。"),
                                box);
    suitable->setWordWrap(true);
    boxCol->addWidget(suitable);
    auto* unsuitable = new QLabel(pair("Not suitable for: confidential legal, medical, or financial documents.",
                                       "不适合：涉密的法律、医疗或财务文档。"),
                                  box);
    unsuitable->setObjectName(QStringLiteral("consentUnsuitable"));
    unsuitable->setWordWrap(true);
    QFont strong = unsuitable->font();
    strong.setWeight(QFont::DemiBold);
    unsuitable->setFont(strong);
    unsuitable->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    boxCol->addWidget(unsuitable);
    col->addSpacing(8);
    col->addWidget(box);
    col->addSpacing(8);
    understood_ = new QCheckBox(pair("I understand and want to enable AI access", "我已了解并希望启用 AI 访问"), content);
    understood_->setObjectName(QStringLiteral("consentUnderstood"));
    understood_->setAccessibleName(understood_->text());
    col->addWidget(understood_);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Tall enough for the whole content where the window allows; it scrolls below that.
    scroll->setMinimumHeight(300);
    outer->addWidget(scroll, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel = dialog_parts::button(pair("Cancel", "取消"), false, this);
    cancel->setObjectName(QStringLiteral("consentCancel"));
    row->addWidget(cancel);
    enable_ = dialog_parts::button(pair("Enable AI Access", "启用 AI 访问"), true, this);
    enable_->setObjectName(QStringLiteral("consentEnable"));
    enable_->setEnabled(false);
    row->addWidget(enable_);
    outer->addLayout(row);
    connect(understood_, &QCheckBox::toggled, enable_, &QPushButton::setEnabled);
    connect(cancel, &QPushButton::clicked, this, [this] { emit finished(false); });
    connect(enable_, &QPushButton::clicked, this, [this] {
        if (understood()) emit finished(true);
    });
    setFocusProxy(understood_);
}

bool AiDataFlowConsentDialog::understood() const { return understood_->isChecked(); }

QCoro::Task<bool> showAiDataFlowConsentDialog(QWidget* host) {
    auto* dialog = new AiDataFlowConsentDialog;
    auto enable = std::make_shared<bool>(false);
    QObject::connect(dialog, &AiDataFlowConsentDialog::finished, dialog, [dialog, enable](bool yes) {
        *enable = yes;
        if (ModalOverlay* overlay = ModalOverlay::of(dialog)) overlay->dismiss();
    });
    co_await DialogService::showPanel(host, dialog, false, true);
    co_return *enable;
}

}  // namespace skerrow
