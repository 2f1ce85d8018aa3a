#include "widgets/dialogs/master_password_dialog.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/vault/password_strength.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <iterator>

namespace skerrow {

namespace {

void keepRoomWhenHidden(QWidget* w) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}

const QColor kAmber(0xD9, 0x77, 0x06);
const QColor kAmberDark(0xB4, 0x53, 0x09);
const QColor kAmberLight(0xFE, 0xF3, 0xC7);
const QColor kOrange(0xE6, 0x7E, 0x22);
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);
constexpr int kBodyWidth = 420;

struct ModeTexts {
    QString title;
    QString subtitle;
    QString confirm;
    QString icon;
};

ModeTexts textsOf(MasterPasswordMode mode, const std::optional<QString>& vaultName) {
    switch (mode) {
        case MasterPasswordMode::create:
            return {localized(QStringLiteral("Set Vault Password (Required)"), QStringLiteral("设置库密码（必需）")),
                    localized(QStringLiteral("Used to encrypt this vault. Cannot be recovered if forgotten."),
                              QStringLiteral("用于加密此库，忘记无法恢复。")),
                    localized(QStringLiteral("Create Vault"), QStringLiteral("确认并创建库")), QStringLiteral("lock")};
        case MasterPasswordMode::unlock:
            return {localized(QStringLiteral("Unlock Vault"), QStringLiteral("解锁笔记库")),
                    vaultName ? QStringLiteral("「") + *vaultName + QStringLiteral("」") : QString(),
                    localized(QStringLiteral("Unlock"), QStringLiteral("解锁")), QStringLiteral("key")};
        case MasterPasswordMode::setNotePassword:
            return {localized(QStringLiteral("Lock Note"), QStringLiteral("锁定笔记")),
                    localized(QStringLiteral("Add password protection to this note."),
                              QStringLiteral("为此笔记添加密码保护。")),
                    localized(QStringLiteral("Confirm"), QStringLiteral("确认设置")), QStringLiteral("lock")};
        case MasterPasswordMode::unlockNote:
            return {localized(QStringLiteral("Unlock Note"), QStringLiteral("解锁笔记")),
                    localized(QStringLiteral("This note is locked."), QStringLiteral("此笔记已锁定。")),
                    localized(QStringLiteral("Unlock"), QStringLiteral("解锁")), QStringLiteral("article")};
        case MasterPasswordMode::enterOldMaster:
            return {localized(QStringLiteral("Verify Current Vault Password"), QStringLiteral("验证当前库密码")),
                    localized(QStringLiteral("Please enter your current vault password."),
                              QStringLiteral("请输入当前的库密码。")),
                    localized(QStringLiteral("Verify"), QStringLiteral("验证")), QStringLiteral("key")};
        case MasterPasswordMode::setNewMaster:
            return {localized(QStringLiteral("Set New Vault Password"), QStringLiteral("设置新库密码")),
                    localized(QStringLiteral("The new password will be used to encrypt this vault."),
                              QStringLiteral("新密码将用于加密此库。")),
                    localized(QStringLiteral("Confirm Change"), QStringLiteral("确认修改")), QStringLiteral("lock")};
    }
    return {};
}

// A tinted box of wrapped text; its accessible name is its text.
QLabel* box(const QString& text, const QColor& tint, QWidget* parent, const QString& name) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setAccessibleName(text);
    l->setContentsMargins(10, 8, 10, 8);
    l->setStyleSheet(
        QStringLiteral("QLabel#%1 { background: rgba(%2, %3, %4, 38); border: 1px solid rgba(%2, %3, %4, 110); "
                       "border-radius: 8px; }")
            .arg(name)
            .arg(tint.red())
            .arg(tint.green())
            .arg(tint.blue()));
    return l;
}

// The meter's bar: a track filled to the level's share in its colour.
class StrengthBar final : public QWidget {
public:
    explicit StrengthBar(QWidget* parent) : QWidget(parent) { setFixedSize(64, 6); }
    void setLevel(double fill, QColor color) {
        fill_ = fill;
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(faded(palette().color(QPalette::WindowText), 0.15));
        p.drawRoundedRect(rect(), 3, 3);
        p.setBrush(color_);
        p.drawRoundedRect(QRectF(0, 0, width() * fill_, height()), 3, 3);
    }

private:
    double fill_ = 0;
    QColor color_;
};

// The body's scroll area asks for the body's whole height at its width (measured as wrapped
// beside a scroll bar, so none is needed), up to its maximum; only a longer body scrolls.
class BodyScroll final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const QWidget* body = widget();
        if (!body) return QScrollArea::sizeHint();
        const int width = kBodyWidth - verticalScrollBar()->sizeHint().width();
        const int height = body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
        // The body's own hint is laid out narrower than it shows, so it is never too short for a
        // text whose wrapping the measure at the width misjudges.
        const int whole = std::max({height, body->minimumSizeHint().height(), body->sizeHint().height()});
        // Two lines to spare: the wrapping of Chinese text and of emoji in the boxes is measured
        // shorter than it draws, and the last box was cut off by a scroll.
        return {kBodyWidth, std::min(maximumHeight(), whole + 2 * frameWidth() + 2 * fontMetrics().lineSpacing())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // A line that shows while typing (the strength, the match, a warning) makes the body taller:
    // the panel is placed again at the new height instead of the body scrolling its tip away.
    void followBody() { widget()->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            QTimer::singleShot(0, this, [self = QPointer<BodyScroll>(this)] {
                if (!self) return;
                if (ModalOverlay* overlay = ModalOverlay::of(self)) overlay->updatePlacement();
            });
        }
        return QScrollArea::eventFilter(watched, event);
    }
};

QToolButton* eyeButton(QWidget* parent) {
    auto* eye = new QToolButton(parent);
    eye->setCheckable(true);
    eye->setMinimumSize(36, 36);
    eye->setAutoRaise(true);
    return eye;
}

void setEye(QToolButton* eye, QLineEdit* field) {
    const bool hidden = field->echoMode() == QLineEdit::Password;
    const QString tip = hidden ? localized(QStringLiteral("Show password"), QStringLiteral("显示密码"))
                               : localized(QStringLiteral("Hide password"), QStringLiteral("隐藏密码"));
    eye->setToolTip(tip);
    eye->setAccessibleName(tip);
    // One glyph: dimmed while the text shows, as the pressed state says.
    const QColor ink = eye->palette().color(QPalette::WindowText);
    eye->setIcon(iconFontIcon(QStringLiteral("visibility"), hidden ? ink : faded(ink, 0.45), 20));
}

QLineEdit* field(const QString& label, bool secret, QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (secret) e->setEchoMode(QLineEdit::Password);
    e->setPlaceholderText(label);
    e->setAccessibleName(label);
    // The theme pads fields by 12 px above and below and draws a 2 px focus border: the text's
    // own height must fit inside (a CJK font's line is taller than 36 - 28 px, and was cut).
    e->setMinimumHeight(std::max(36, e->fontMetrics().height() + 2 * 12 + 2 * 2 + 2));
    return e;
}

}  // namespace

bool MasterPasswordDialog::needsConfirm(MasterPasswordMode mode) {
    return mode == MasterPasswordMode::create || mode == MasterPasswordMode::setNotePassword ||
           mode == MasterPasswordMode::setNewMaster;
}

bool MasterPasswordDialog::isNoteMode(MasterPasswordMode mode) {
    return mode == MasterPasswordMode::setNotePassword || mode == MasterPasswordMode::unlockNote;
}

MasterPasswordDialog::MasterPasswordDialog(MasterPasswordMode mode, MasterPasswordRequest request, QWidget* parent)
    : QFrame(parent), mode_(mode), request_(std::move(request)) {
    setProperty("card", true);
    setObjectName(QStringLiteral("dialogPanel"));
    setAutoFillBackground(true);
    setFixedWidth(kBodyWidth + 48);
    const bool confirmSection = needsConfirm(mode_);
    const bool amber = mode_ == MasterPasswordMode::unlockNote;
    const QColor accent = amber ? kAmber : dialog_parts::kBrand;
    const ModeTexts texts = textsOf(mode_, request_.vaultName);
    setAccessibleName(texts.title);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(10);
    // Title row: the mode's icon on a tinted square, then the title.
    QColor tint = accent;
    tint.setAlpha(40);
    const dialog_parts::TitleRow head = dialog_parts::titleRow(
        texts.icon, {.icon = amber ? kAmberDark : accent, .tile = amber ? kAmberLight : tint}, texts.title, this);
    head.title->setObjectName(QStringLiteral("masterPasswordTitle"));
    head.title->setAccessibleName(texts.title);
    col->addLayout(head.layout);

    auto* body = new QWidget;
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(8);
    if (!texts.subtitle.isEmpty()) {
        auto* sub = new QLabel(texts.subtitle, body);
        sub->setObjectName(QStringLiteral("masterPasswordSubtitle"));
        sub->setWordWrap(true);
        sub->setForegroundRole(QPalette::PlaceholderText);
        sub->setAccessibleName(texts.subtitle);
        b->addWidget(sub);
    }
    if (confirmSection) {
        const QString warning =
            mode_ == MasterPasswordMode::setNotePassword
                ? localized(QStringLiteral(
                                "We cannot recover your note password. If forgotten, this note will be inaccessible. "
                                "Please store it safely."),
                            QStringLiteral("我们无法恢复笔记密码。如果忘记，已锁定的笔记将无法访问，请妥善保管。"))
                : localized(
                      QStringLiteral("We cannot recover your vault password. If forgotten, notes will be permanently "
                                     "inaccessible. Please store it safely."),
                      QStringLiteral("我们无法恢复库密码。如果忘记，笔记将永久无法访问，请妥善保管。"));
        b->addWidget(
            box(localized(QStringLiteral("Important"), QStringLiteral("重要提示")) + QStringLiteral("\n") + warning,
                kAmber, body, QStringLiteral("importantBox")));
    }
    const QString label = isNoteMode(mode_) ? localized(QStringLiteral("Note Password"), QStringLiteral("笔记密码"))
                                            : localized(QStringLiteral("Vault Password"), QStringLiteral("库密码"));
    fieldRow_ = new QWidget(body);
    auto* fr = new QHBoxLayout(fieldRow_);
    fr->setContentsMargins(0, 0, 0, 0);
    fr->setSpacing(4);
    password_ = field(label, true, fieldRow_, QStringLiteral("masterPasswordField"));
    eye_ = eyeButton(fieldRow_);
    eye_->setObjectName(QStringLiteral("masterPasswordEye"));
    fr->addWidget(password_, 1);
    fr->addWidget(eye_);
    b->addWidget(fieldRow_);

    auto* capsRow = new QHBoxLayout;
    caps_ = new QLabel(
        QStringLiteral("⚠ ") + localized(QStringLiteral("Caps Lock is ON"), QStringLiteral("Caps Lock 已开启")), body);
    caps_->setObjectName(QStringLiteral("capsLockWarning"));
    caps_->setAccessibleName(caps_->text());
    caps_->setStyleSheet(QStringLiteral("color: %1;").arg(kOrange.name()));
    caps_->hide();
    capsRow->addWidget(caps_);
    capsRow->addStretch(1);
    strengthRow_ = new QWidget(body);
    auto* sr = new QHBoxLayout(strengthRow_);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->setSpacing(6);
    auto* strengthLabel =
        new QLabel(localized(QStringLiteral("Strength"), QStringLiteral("强度")) + QStringLiteral(": "), strengthRow_);
    strengthBar_ = new StrengthBar(strengthRow_);
    strengthText_ = new QLabel(strengthRow_);
    strengthText_->setObjectName(QStringLiteral("passwordStrength"));
    sr->addWidget(strengthLabel);
    sr->addWidget(strengthBar_);
    sr->addWidget(strengthText_);
    // The line keeps its room while hidden: shown at the first key it moved the buttons below
    // under the pointer.
    keepRoomWhenHidden(strengthRow_);
    strengthRow_->hide();
    capsRow->addWidget(strengthRow_);
    b->addLayout(capsRow);

    if (confirmSection) {
        auto* cr = new QHBoxLayout;
        cr->setSpacing(4);
        confirm_ = field(localized(QStringLiteral("Confirm Password"), QStringLiteral("确认密码")), true, body,
                         QStringLiteral("masterPasswordConfirm"));
        confirmEye_ = eyeButton(body);
        confirmEye_->setObjectName(QStringLiteral("masterPasswordConfirmEye"));
        cr->addWidget(confirm_, 1);
        cr->addWidget(confirmEye_);
        b->addLayout(cr);
        match_ = new QLabel(body);
        match_->setObjectName(QStringLiteral("passwordMatch"));
        keepRoomWhenHidden(match_);
        match_->hide();
        b->addWidget(match_);
        const QString hintLabel =
            localized(QStringLiteral("Password hint (optional)"), QStringLiteral("密码提示（可选）"));
        auto* hl = new QLabel(hintLabel, body);
        b->addWidget(hl);
        hint_ = field(hintLabel, false, body, QStringLiteral("masterPasswordHint"));
        hint_->setPlaceholderText(localized(QStringLiteral("e.g.: Graduation year + pet name"),
                                            QStringLiteral("例如：大学毕业年份 + 宠物名字")));
        hint_->setMaxLength(kHintMaxLength);
        hl->setBuddy(hint_);
        b->addWidget(hint_);
        auto* plain =
            new QLabel(localized(QStringLiteral("Hint is stored in plaintext. Do not include the password itself."),
                                 QStringLiteral("提示以明文保存在库文件中，请勿包含密码本身。")),
                       body);
        plain->setWordWrap(true);
        plain->setForegroundRole(QPalette::PlaceholderText);
        QFont small = plain->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        plain->setFont(small);
        b->addWidget(plain);
        hintWarning_ = box(
            QStringLiteral("⚠ ") + localized(QStringLiteral("Hint is too similar to the password, reducing security."),
                                             QStringLiteral("密码提示与密码过于相似，这会降低安全性。")),
            kAmber, body, QStringLiteral("hintTooSimilar"));
        hintWarning_->hide();
        b->addWidget(hintWarning_);
    }
    if (request_.existingHint && !request_.existingHint->isEmpty()) {
        // The modes without the field keep it only to hand it back.
        if (!hint_) {
            hint_ = new QLineEdit(body);
            hint_->setMaxLength(kHintMaxLength);
            hint_->hide();
        }
        hint_->setText(*request_.existingHint);
    }

    errorBox_ = box(QString(), kRed, body, QStringLiteral("masterPasswordError"));
    errorBox_->hide();
    b->addWidget(errorBox_);

    if (!confirmSection) {
        inputCheck_ =
            box(QStringLiteral("⌨ ") +
                    localized(QStringLiteral("Please check your input method, Caps Lock, and keyboard layout."),
                              QStringLiteral("请检查输入法、大写锁定和键盘布局。")),
                kOrange, body, QStringLiteral("inputCheck"));
        inputCheck_->hide();
        b->addWidget(inputCheck_);
        if (request_.passwordHint && !request_.passwordHint->isEmpty()) {
            viewHint_ =
                new QPushButton(localized(QStringLiteral("View password hint"), QStringLiteral("查看密码提示")), body);
            viewHint_->setObjectName(QStringLiteral("viewPasswordHint"));
            viewHint_->setAccessibleName(viewHint_->text());
            viewHint_->setFlat(true);
            viewHint_->setAutoDefault(true);
            viewHint_->hide();
            b->addWidget(viewHint_, 0, Qt::AlignLeft);
            hintBox_ = box(localized(QStringLiteral("Password Hint"), QStringLiteral("密码提示")) +
                               QStringLiteral("\n") + *request_.passwordHint,
                           dialog_parts::kBrand, body, QStringLiteral("passwordHintBox"));
            hintBox_->hide();
            b->addWidget(hintBox_);
            connect(viewHint_, &QPushButton::clicked, this, [this] {
                hintRevealed_ = true;
                refresh();
                hintBox_->setFocus();
            });
            hintBox_->setFocusPolicy(Qt::TabFocus);
        }
        tooMany_ = new QWidget(body);
        tooMany_->setObjectName(QStringLiteral("tooManyAttempts"));
        auto* tm = new QVBoxLayout(tooMany_);
        tm->setContentsMargins(0, 0, 0, 0);
        const QString tooManyText =
            mode_ == MasterPasswordMode::unlockNote
                ? localized(
                      QStringLiteral(
                          "We cannot recover your note password. If forgotten, this note will be inaccessible. "
                          "Check if you saved the password elsewhere."),
                      QStringLiteral(
                          "我们无法恢复笔记密码。如果忘记，已锁定的笔记将无法访问。请确认是否在其他地方保存了密码。"))
                : localized(
                      QStringLiteral(
                          "We cannot recover your password. If forgotten, encrypted data will be inaccessible. "
                          "Check if you saved the password elsewhere."),
                      QStringLiteral(
                          "我们无法恢复您的密码。如果忘记密码，加密数据将无法访问。请确认是否在其他地方保存了密码。"));
        tm->addWidget(box(localized(QStringLiteral("Too many failed attempts"), QStringLiteral("尝试次数过多")) +
                              QStringLiteral("\n") + tooManyText,
                          kRed, tooMany_, QStringLiteral("tooManyBox")));
        if (mode_ != MasterPasswordMode::unlockNote) {
            if (request_.hasRecoveryKey && request_.onUseRecoveryKey) {
                recovery_ = dialog_parts::button(
                    localized(QStringLiteral("Enter Recovery Key"), QStringLiteral("输入恢复密钥")), false, tooMany_);
                recovery_->setObjectName(QStringLiteral("enterRecoveryKey"));
                recovery_->setIcon(iconFontIcon(QStringLiteral("key"), palette().color(QPalette::WindowText), 18));
                tm->addWidget(recovery_, 0, Qt::AlignLeft);
                connect(recovery_, &QPushButton::clicked, this, [this] {
                    const std::function<void()> use = request_.onUseRecoveryKey;
                    finish({});
                    if (use) use();
                });
            } else {
                noKey_ = new QLabel(
                    localized(QStringLiteral("You have no recovery key. Forgetting your password means permanent "
                                             "data loss. Set one up while you still remember your password."),
                              QStringLiteral("你没有恢复密钥，忘记密码将永久无法恢复数据。建议在记得密码时尽快设置。")),
                    tooMany_);
                noKey_->setObjectName(QStringLiteral("noRecoveryKey"));
                noKey_->setWordWrap(true);
                noKey_->setAccessibleName(noKey_->text());
                noKey_->setForegroundRole(QPalette::PlaceholderText);
                tm->addWidget(noKey_);
            }
        }
        tooMany_->hide();
        b->addWidget(tooMany_);
    }
    if (confirmSection) {
        const QString tip = mode_ == MasterPasswordMode::setNotePassword
                                ? localized(QStringLiteral("This password will be required to view this note"),
                                            QStringLiteral("锁定后需要此密码才能查看笔记内容"))
                                : localized(QStringLiteral("Recommended: 8+ characters with letters and numbers"),
                                            QStringLiteral("建议使用 8 位以上、包含字母和数字的密码"));
        b->addWidget(box(QStringLiteral("💡 ") + tip, dialog_parts::kBrand, body, QStringLiteral("passwordTip")));
    }
    b->addStretch(1);

    auto* scroll = new BodyScroll(this);
    scroll->setObjectName(QStringLiteral("masterPasswordBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the fields, not to a nameless area
    scroll->setWidget(body);
    // The card's own surface shows through (setWidget has the body fill itself).
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    scroll->followBody();
    scroll->setFocusPolicy(Qt::NoFocus);
    col->addWidget(scroll, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    left_ = dialog_parts::button(mode_ == MasterPasswordMode::create
                                     ? localized(QStringLiteral("Go Back"), QStringLiteral("返回上一步"))
                                     : localized(QStringLiteral("Cancel"), QStringLiteral("取消")),
                                 false, this);
    left_->setObjectName(QStringLiteral("masterPasswordLeft"));
    ok_ = dialog_parts::button(texts.confirm, true, this);
    ok_->setObjectName(QStringLiteral("masterPasswordConfirmButton"));
    ok_->setIcon(iconFontIcon(texts.icon, Qt::white, 18));
    if (amber)
        ok_->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1; border-radius: 6px; "
                           "padding: 4px 16px; } QPushButton:focus { border: 2px solid %3; } "
                           "QPushButton:disabled { background: %2; border-color: %2; }")
                .arg(kAmber.name(), kAmber.lighter(150).name(), kAmberDark.darker(150).name()));
    row->addWidget(left_);
    row->addWidget(ok_);
    col->addLayout(row);

    shake_ = new QVariantAnimation(this);
    shake_->setDuration(request_.skipAnimation ? 0 : 400);
    shake_->setEasingCurve(QEasingCurve::InOutQuad);
    // 0, -10, 10, -10, 10, 0 with weights 1, 2, 2, 2, 1.
    shake_->setKeyValueAt(0.0, 0.0);
    shake_->setKeyValueAt(1.0 / 8, -10.0);
    shake_->setKeyValueAt(3.0 / 8, 10.0);
    shake_->setKeyValueAt(5.0 / 8, -10.0);
    shake_->setKeyValueAt(7.0 / 8, 10.0);
    shake_->setKeyValueAt(1.0, 0.0);
    connect(shake_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const int dx = qRound(v.toDouble());
        fieldRow_->layout()->setContentsMargins(std::max(0, dx), 0, std::max(0, -dx), 0);
    });

    connect(eye_, &QToolButton::toggled, this, [this](bool shown) {
        password_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        setEye(eye_, password_);
    });
    setEye(eye_, password_);
    password_->installEventFilter(this);
    connect(password_, &QLineEdit::textChanged, this, [this] {
        setError({});
        refresh();
    });
    connect(password_, &QLineEdit::returnPressed, this, [this] {
        if (confirm_)
            confirm_->setFocus();
        else
            submit();
    });
    if (confirm_) {
        connect(confirmEye_, &QToolButton::toggled, this, [this](bool shown) {
            confirm_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
            setEye(confirmEye_, confirm_);
        });
        setEye(confirmEye_, confirm_);
        confirm_->installEventFilter(this);
        connect(confirm_, &QLineEdit::textChanged, this, [this] {
            setError({});
            refresh();
        });
        connect(confirm_, &QLineEdit::returnPressed, this, &MasterPasswordDialog::submit);
        connect(hint_, &QLineEdit::textChanged, this, [this] {
            hintTooSimilar_ = false;
            refresh();
        });
        connect(hint_, &QLineEdit::returnPressed, this, &MasterPasswordDialog::submit);
    }
    connect(ok_, &QPushButton::clicked, this, &MasterPasswordDialog::submit);
    connect(left_, &QPushButton::clicked, this, [this] {
        if (mode_ == MasterPasswordMode::create)
            goBack();
        else
            cancel();
    });

    if (confirm_) {
        // Tab goes from field to field, as typing a password twice expects; the eyes come after.
        QWidget* order[] = {password_, confirm_, hint_, eye_, confirmEye_, left_, ok_};
        for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    }
    if (request_.initialThrottleState) {
        failCount_ = int(std::min<qint64>(request_.initialThrottleState->failCount, 1'000'000));
        const qint64 seconds = request_.initialThrottleState->remainingMs / 1000;  // a wait under a second starts none
        if (seconds > 0) startCooldown(int(seconds));
    }
    refresh();
    password_->setFocus();
    scroll_ = scroll;
    body_ = body;
    body->installEventFilter(this);  // its new height reaches the scroll area
    fitToWindowHeight(760);
}

MasterPasswordDialog::~MasterPasswordDialog() { *alive_ = false; }

void MasterPasswordDialog::fitToWindowHeight(int windowHeight) {
    // The body at most the window's height less 140, within 120..600; it scrolls when longer.
    scroll_->setMaximumHeight(std::clamp(windowHeight - 140, 120, 600));
    refresh();
}

std::optional<QString> MasterPasswordDialog::trimmedHint() const {
    if (!hint_) return std::nullopt;
    const QString h = hint_->text().trimmed();
    if (h.isEmpty()) return std::nullopt;
    return h;
}

QString MasterPasswordDialog::confirmText() const {
    if (verifying_) return localized(QStringLiteral("Verifying..."), QStringLiteral("验证中..."));
    if (cooldown_ >= 1)
        return localizedCount(cooldown_, QStringLiteral("Please wait %1 second"),
                              QStringLiteral("Please wait %1 seconds"), QStringLiteral("请等待 %1 秒"))
            .arg(cooldown_);
    return textsOf(mode_, request_.vaultName).confirm;
}

void MasterPasswordDialog::refresh() {
    const bool showInputCheck = failCount_ >= 3;
    const bool tooMany = failCount_ >= 10;
    password_->setEnabled(!verifying_);
    if (confirm_) confirm_->setEnabled(!verifying_);
    if (hint_) hint_->setEnabled(!verifying_);
    left_->setEnabled(!verifying_);
    ok_->setEnabled(!verifying_ && cooldown_ <= 0);
    ok_->setText(confirmText());
    ok_->setAccessibleName(ok_->text());
    caps_->setVisible(capsLock_);
    if (needsConfirm(mode_)) {
        const QString typed = password_->text();
        strengthRow_->setVisible(!typed.isEmpty());
        if (!typed.isEmpty()) {
            const PasswordStrength level = passwordStrength(typed);
            const QColor color = passwordStrengthColor(level);
            static_cast<StrengthBar*>(strengthBar_)->setLevel(passwordStrengthFill(level), color);
            strengthText_->setText(passwordStrengthText(level));
            strengthText_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(color.name()));
            strengthRow_->setAccessibleName(localized(QStringLiteral("Strength"), QStringLiteral("强度")) +
                                            QStringLiteral(": ") + strengthText_->text());
            strengthText_->setAccessibleName(strengthRow_->accessibleName());
        }
        const QString again = confirm_->text();
        match_->setVisible(!again.isEmpty());
        if (!again.isEmpty()) {
            const bool same = again == typed;
            match_->setText(same ? QStringLiteral("✓ ") + localized(QStringLiteral("Match"), QStringLiteral("匹配"))
                                 : QStringLiteral("✗ ") +
                                       localized(QStringLiteral("Mismatch"), QStringLiteral("不匹配")));
            match_->setStyleSheet(QStringLiteral("color: %1;").arg((same ? kGreen : kRed).name()));
            match_->setAccessibleName(match_->text());
        }
        hintWarning_->setVisible(hintTooSimilar_);
    } else {
        inputCheck_->setVisible(showInputCheck);
        if (viewHint_) {
            viewHint_->setVisible(showInputCheck && !hintRevealed_);
            hintBox_->setVisible(showInputCheck && hintRevealed_);
        }
        tooMany_->setVisible(tooMany);
    }
    errorBox_->setText(error_.isEmpty() ? QString() : QStringLiteral("⊘ ") + error_);
    errorBox_->setAccessibleName(error_);
    errorBox_->setVisible(!error_.isEmpty());
    if (scroll_ && body_) {
        body_->layout()->invalidate();  // a box shown or hidden just now counts at once
        scroll_->updateGeometry();
    }
}

void MasterPasswordDialog::setError(const QString& text) {
    if (error_ == text) return;
    error_ = text;
    refresh();
}

std::optional<QString> MasterPasswordDialog::validate() const {
    // The same text in every mode, the note modes included.
    if (password_->text().isEmpty())
        return localized(QStringLiteral("Please enter vault password"), QStringLiteral("请输入库密码"));
    if (!needsConfirm(mode_)) return std::nullopt;
    if (confirm_->text().isEmpty())
        return localized(QStringLiteral("Please confirm your password"), QStringLiteral("请再次输入密码"));
    if (confirm_->text() != password_->text())
        return localized(QStringLiteral("Passwords do not match"), QStringLiteral("两次输入不一致"));
    return std::nullopt;
}

void MasterPasswordDialog::submit() {
    if (done_ || verifying_ || cooldown_ > 0) return;
    if (const std::optional<QString> problem = validate()) {
        setError(*problem);
        shake();
        return;
    }
    if (needsConfirm(mode_)) {
        const bool similar = isHintTooSimilar(hint_->text(), password_->text());
        if (similar && !hintTooSimilar_) {
            // Shown once; a second submit with the warning standing keeps the hint.
            hintTooSimilar_ = true;
            refresh();
            return;
        }
        hintTooSimilar_ = similar;
    }
    const QString typed = password_->text();  // as typed: spaces are part of a password
    if (!request_.onValidate) {
        finish({typed, false, trimmedHint()});
        return;
    }
    auto started = runValidator(typed);
    Q_UNUSED(started);
}

QCoro::Task<void> MasterPasswordDialog::runValidator(QString typed) {
    const std::shared_ptr<bool> alive = alive_;
    verifying_ = true;
    error_.clear();
    refresh();
    // The frame keeps its own copy: the dialog may close while the validator runs.
    const MasterPasswordRequest::Validator validate = request_.onValidate;
    std::optional<QString> verdict;
    try {
        verdict = co_await validate(typed);
    } catch (const std::exception& e) {
        if (!*alive || done_) co_return;
        verifying_ = false;
        error_ = userMessage(e);
        refresh();
        co_return;
    }
    if (!*alive || done_) co_return;
    verifying_ = false;
    if (!verdict) {
        finish({typed, false, needsConfirm(mode_) ? trimmedHint() : std::nullopt});
        co_return;
    }
    ++failCount_;
    const int wait = failCount_ >= 10 ? 30 : failCount_ >= 5 ? 5 : 0;
    error_ = failCount_ >= 3 ? localized(QStringLiteral("Incorrect password. Check input method and Caps Lock."),
                                         QStringLiteral("密码不正确，请检查输入法和大写锁定。"))
                             : *verdict;
    shake();
    {
        const QSignalBlocker quiet(password_);  // emptying the field must not clear the error
        password_->clear();
    }
    refresh();
    password_->setFocus();
    if (wait > 0) startCooldown(wait);
}

void MasterPasswordDialog::startCooldown(int seconds) {
    cooldown_ = std::max(0, seconds);
    cooldownTimer_.stop();
    refresh();
    if (cooldown_ == 0) return;
    const std::shared_ptr<bool> alive = alive_;
    cooldownTimer_.startPeriodic(1000, [this, alive] {
        if (!*alive) return;
        cooldown_ = std::max(0, cooldown_ - 1);
        if (cooldown_ == 0) cooldownTimer_.stop();
        refresh();
    });
}

void MasterPasswordDialog::shake() {
    shake_->stop();
    shake_->start();
}

void MasterPasswordDialog::cancel() {
    if (!verifying_) finish({});
}

void MasterPasswordDialog::goBack() {
    if (!verifying_) finish({std::nullopt, true, std::nullopt});
}

void MasterPasswordDialog::finish(MasterPasswordResult result) {
    if (done_) return;
    done_ = true;
    cooldownTimer_.stop();
    emit finished(result);
}

void MasterPasswordDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        event->accept();
        if (mode_ == MasterPasswordMode::create)
            goBack();
        else
            cancel();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool MasterPasswordDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == body_ && event->type() == QEvent::LayoutRequest && scroll_) scroll_->updateGeometry();
    // Qt cannot read the lock state, so it is told by what the keys type: a letter whose case
    // disagrees with Shift means Caps Lock is on. Never consumes the event.
    if ((watched == password_ || watched == confirm_) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        bool on = capsLock_;
        if (text.size() == 1 && text[0].isLetter() && text[0].toUpper() != text[0].toLower())
            on = text[0].isUpper() != bool(key->modifiers() & Qt::ShiftModifier);
        else if (key->key() == Qt::Key_CapsLock)
            on = !capsLock_;
        if (on != capsLock_) {
            capsLock_ = on;
            refresh();
        }
    }
    return QFrame::eventFilter(watched, event);
}

QCoro::Task<MasterPasswordResult> showMasterPasswordDialog(QWidget* host, MasterPasswordMode mode,
                                                           MasterPasswordRequest request) {
    auto* dialog = new MasterPasswordDialog(mode, std::move(request));
    if (host && host->window()) dialog->fitToWindowHeight(host->window()->height());
    auto result = std::make_shared<MasterPasswordResult>();
    QObject::connect(dialog, &MasterPasswordDialog::finished, dialog, [dialog, result](const MasterPasswordResult& r) {
        *result = r;
        if (ModalOverlay* overlay = ModalOverlay::of(dialog)) overlay->dismiss();
    });
    // Escape is the dialog's own: Go Back in create mode, nothing while verifying.
    co_await DialogService::showPanel(host, dialog, false, false);
    co_return *result;
}

QCoro::Task<bool> showRemoveNotePasswordDialog(QWidget* host, MasterPasswordRequest::Validator validator,
                                               std::optional<QString> noteHint) {
    QPointer<QWidget> screen(host);
    MasterPasswordRequest request;
    request.passwordHint = std::move(noteHint);
    request.onValidate = std::move(validator);
    const MasterPasswordResult verified =
        co_await showMasterPasswordDialog(host, MasterPasswordMode::unlockNote, request);
    if (!verified.isSuccess() || !screen) co_return false;

    auto answer = std::make_shared<bool>(false);
    QFrame* panel = dialog_parts::panelFrame(400);
    panel->setObjectName(QStringLiteral("removeNotePassword"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(10);
    const QString titleText = localized(QStringLiteral("Remove Note Password"), QStringLiteral("移除笔记密码"));
    panel->setAccessibleName(titleText);
    col->addLayout(
        dialog_parts::titleRow(QStringLiteral("key"), {.icon = kAmberDark, .tile = kAmberLight}, titleText, panel).layout);
    auto* line = new QLabel(localized(QStringLiteral("This note will no longer require a separate password."),
                                      QStringLiteral("此笔记将不再需要单独密码。")),
                            panel);
    line->setWordWrap(true);
    line->setAccessibleName(line->text());
    col->addWidget(line);
    col->addWidget(
        box(localized(QStringLiteral("Please Note"), QStringLiteral("请注意")) + QStringLiteral("\n") +
                localized(QStringLiteral("After removing, this note will only be protected by the vault password. You "
                                         "can re-add a note password at any time."),
                          QStringLiteral("移除后，此笔记仅受库密码保护。你可以随时重新设置笔记密码。")),
            kAmber, panel, QStringLiteral("removeNoteBox")));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel =
        dialog_parts::button(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), false, panel);
    cancel->setObjectName(QStringLiteral("removeNoteCancel"));
    QPushButton* remove =
        dialog_parts::button(localized(QStringLiteral("Remove Password"), QStringLiteral("移除密码")), true, panel);
    remove->setObjectName(QStringLiteral("removeNoteConfirm"));
    remove->setIcon(iconFontIcon(QStringLiteral("key"), Qt::white, 18));
    remove->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1; border-radius: 6px; "
                       "padding: 4px 16px; } QPushButton:focus { border: 2px solid %2; }")
            .arg(kAmber.name(), kAmberDark.darker(150).name()));
    row->addWidget(cancel);
    row->addWidget(remove);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { ModalOverlay::of(panel)->dismiss(); });
    QObject::connect(remove, &QPushButton::clicked, panel, [panel, answer] {
        *answer = true;
        ModalOverlay::of(panel)->dismiss();
    });
    remove->setFocus();
    co_await DialogService::showPanel(screen, panel, false);
    co_return *answer;
}

}  // namespace skerrow
