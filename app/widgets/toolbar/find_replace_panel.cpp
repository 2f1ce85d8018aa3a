#include "widgets/toolbar/find_replace_panel.h"

#include "config/s.h"
#include "core/commands/command_bindings.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

namespace skerrow::rich {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

// "Label (Keys)", the tooltip form of a control with a shortcut.
QString withKeys(const QString& label, const char* keys) { return label + QStringLiteral(" (") + QLatin1String(keys) + QLatin1Char(')'); }

QToolButton* makeButton(QWidget* parent, const QString& objectName, const QString& glyph) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setText(glyph);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);  // the editor's selection survives a click
    return b;
}

QToolButton* makeChip(QWidget* parent, const QString& objectName, const QString& label) {
    auto* b = makeButton(parent, objectName, label);
    b->setCheckable(true);
    return b;
}

void nameButton(QToolButton* b, const QString& name, const QString& tooltip) {
    b->setAccessibleName(name);
    b->setToolTip(tooltip);
}

}  // namespace

FindReplacePanel::FindReplacePanel(QWidget* parent, Flavour flavour) : QFrame(parent), flavour_(flavour) {
    const bool source = flavour == Flavour::source;
    setObjectName(QStringLiteral("findReplacePanel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(8, 6, 8, 6);
    rows->setSpacing(4);

    auto* top = new QHBoxLayout;
    modeToggle_ = makeButton(this, QStringLiteral("toggleReplace"), QStringLiteral("⇄"));
    modeToggle_->setCheckable(true);
    query_ = new QLineEdit(this);
    query_->setObjectName(QStringLiteral("findField"));
    query_->setClearButtonEnabled(false);
    counter_ = new QLabel(QStringLiteral("0/0"), this);
    counter_->setObjectName(QStringLiteral("matchCounter"));
    counter_->setMinimumWidth(44);
    counter_->setAlignment(Qt::AlignCenter);
    auto* prev = makeButton(this, QStringLiteral("previous"), QStringLiteral("↑"));
    auto* next = makeButton(this, QStringLiteral("next"), QStringLiteral("↓"));
    auto* close = makeButton(this, QStringLiteral("close"), QStringLiteral("✕"));
    top->addWidget(modeToggle_);
    top->addWidget(query_, 1);
    top->addWidget(counter_);
    top->addWidget(prev);
    top->addWidget(next);
    top->addWidget(close);
    rows->addLayout(top);

    optionsRow_ = new QWidget(this);
    auto* options = new QHBoxLayout(optionsRow_);
    options->setContentsMargins(0, 0, 0, 0);
    caseChip_ = makeChip(this, QStringLiteral("caseSensitive"), QStringLiteral("Aa"));
    wordChip_ = makeChip(this, QStringLiteral("wholeWord"), QString());
    regexChip_ = makeChip(this, QStringLiteral("regex"), QStringLiteral(".*"));
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("findError"));
    error_->setWordWrap(true);
    error_->setMaximumHeight(fontMetrics().lineSpacing() * 2 + 2);
    error_->setStyleSheet(QStringLiteral("color: #c62828;"));
    options->addWidget(caseChip_);
    options->addWidget(wordChip_);
    options->addWidget(regexChip_);
    options->addWidget(error_, 1);
    rows->addWidget(optionsRow_);
    // The source bar finds literal, case-sensitive text only.
    optionsRow_->setVisible(!source);

    replaceRow_ = new QWidget(this);
    auto* bottom = new QHBoxLayout(replaceRow_);
    bottom->setContentsMargins(0, 0, 0, 0);
    replace_ = new QLineEdit(replaceRow_);
    replace_->setObjectName(QStringLiteral("replaceField"));
    auto* one = makeButton(replaceRow_, QStringLiteral("replace"), QString());
    auto* all = makeButton(replaceRow_, QStringLiteral("replaceAll"), QString());
    bottom->addWidget(replace_, 1);
    bottom->addWidget(one);
    bottom->addWidget(all);
    rows->addWidget(replaceRow_);

    query_->installEventFilter(this);
    replace_->installEventFilter(this);
    auto replaceOne = [this] {
        if (!query_->text().isEmpty()) emit replaceRequested(query_->text(), replace_->text());
    };
    connect(query_, &QLineEdit::textEdited, this, &FindReplacePanel::queryEdited);
    connect(query_, &QLineEdit::returnPressed, this, [this] { emit navigate(1); });
    connect(replace_, &QLineEdit::textEdited, this, &FindReplacePanel::replacementEdited);
    if (!source) connect(replace_, &QLineEdit::returnPressed, this, replaceOne);
    connect(prev, &QToolButton::clicked, this, [this] { emit navigate(-1); });
    connect(next, &QToolButton::clicked, this, [this] { emit navigate(1); });
    connect(close, &QToolButton::clicked, this, &FindReplacePanel::closeRequested);
    connect(modeToggle_, &QToolButton::clicked, this, &FindReplacePanel::replaceModeToggled);
    auto options3 = [this] { emit optionsChanged(caseChip_->isChecked(), wordChip_->isChecked(), regexChip_->isChecked()); };
    connect(caseChip_, &QToolButton::clicked, this, options3);
    connect(wordChip_, &QToolButton::clicked, this, options3);
    connect(regexChip_, &QToolButton::clicked, this, options3);
    connect(one, &QToolButton::clicked, this, replaceOne);
    connect(all, &QToolButton::clicked, this, [this] {
        if (!query_->text().isEmpty()) emit replaceAllRequested(query_->text(), replace_->text());
    });
    retranslate();
    refresh(state_);
}

void FindReplacePanel::retranslate() {
    const bool source = flavour_ == Flavour::source;
    setAccessibleName(tr2("Find and replace", "查找和替换"));
    query_->setPlaceholderText(source ? tr2("Search", "搜索") + QStringLiteral("...") : tr2("Find", "查找"));
    query_->setAccessibleName(tr2("Find", "查找"));
    counter_->setAccessibleName(tr2("Matches", "匹配"));
    nameButton(button(QStringLiteral("previous")), tr2("Previous", "上一步"),
               withKeys(tr2("Previous", "上一步"), source ? "Shift+Enter" : "Shift+F3"));
    nameButton(button(QStringLiteral("next")), tr2("Next", "下一步"),
               withKeys(tr2("Next", "下一步"), source ? "Enter" : "F3"));
    nameButton(button(QStringLiteral("close")), tr2("Close", "关闭"), withKeys(tr2("Close", "关闭"), "Esc"));
    nameButton(caseChip_, tr2("Case Sensitive", "区分大小写"), tr2("Case Sensitive", "区分大小写"));
    wordChip_->setText(tr2("Whole Word", "全词匹配"));
    nameButton(wordChip_, wordChip_->text(), wordChip_->text());
    nameButton(regexChip_, tr2("Regex (Regular Expression)", "正则表达式"),
               tr2("Regex (Regular Expression)", "正则表达式"));
    replace_->setPlaceholderText(source ? tr2("Replace", "替换") + QStringLiteral(" ...") : tr2("Replace", "替换"));
    replace_->setAccessibleName(tr2("Replace with", "替换为"));
    for (const auto& [id, en, zh] :
         {std::tuple{"replace", "Replace", "替换"}, std::tuple{"replaceAll", "Replace All", "替换全部"}}) {
        QToolButton* b = button(QString::fromLatin1(id));
        b->setText(tr2(en, zh));
        nameButton(b, b->text(), b->text());
    }
}

void FindReplacePanel::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    retranslate();
    applyToggleTexts();
    adjustSize();
}

QToolButton* FindReplacePanel::button(const QString& objectName) const { return findChild<QToolButton*>(objectName); }

void FindReplacePanel::refresh(const FindPanelState& state) {
    state_ = state;
    if (query_->text() != state.query) query_->setText(state.query);
    if (replace_->text() != state.replacement) replace_->setText(state.replacement);
    counter_->setText(state.counter);
    error_->setText(state.error);
    error_->setVisible(!state.error.isEmpty());
    optionsRow_->setVisible(flavour_ == Flavour::rich);
    caseChip_->setChecked(state.caseSensitive);
    wordChip_->setChecked(state.wholeWord);
    regexChip_->setChecked(state.regex);
    for (QToolButton* chip : {caseChip_, wordChip_, regexChip_}) {
        QFont f = chip->font();
        f.setBold(chip->isChecked());
        chip->setFont(f);
    }
    replaceRow_->setVisible(state.replaceVisible);
    modeToggle_->setChecked(state.replaceVisible);
    applyToggleTexts();
    adjustSize();
}

void FindReplacePanel::applyToggleTexts() {
    const bool replacing = state_.replaceVisible;
    // The toggle names the mode it switches to.
    const QString mode = replacing ? tr2("Find", "查找") : tr2("Replace", "替换");
    modeToggle_->setAccessibleName(mode);
    if (flavour_ == Flavour::source) {
        modeToggle_->setText(replacing ? QStringLiteral("▾") : QStringLiteral("▸"));
        modeToggle_->setToolTip(withKeys(mode, replacing ? "Ctrl+F" : "Ctrl+G"));
    } else {
        const QString keys = keyTextOf(replacing ? QStringLiteral("editor.find") : QStringLiteral("editor.findReplace"))
                                 .value_or(QString());
        modeToggle_->setToolTip(keys.isEmpty() ? mode : mode + QStringLiteral(" (") + keys + QLatin1Char(')'));
    }
}

void FindReplacePanel::setCounterError(bool error) {
    counter_->setStyleSheet(error ? QStringLiteral("color: #c62828;") : QString());
}

void FindReplacePanel::focusQuery() {
    query_->setFocus();
    query_->selectAll();
}

bool FindReplacePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == query_ || watched == replace_)) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool cmd = k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        if (k->key() == Qt::Key_Escape) {
            emit closeRequested();
            return true;
        }
        if (flavour_ == Flavour::source) {
            if (cmd && (k->key() == Qt::Key_F || k->key() == Qt::Key_G)) {
                emit openRequested(k->key() == Qt::Key_G);
                return true;
            }
        } else if (const bool replace = keyMatches(QStringLiteral("editor.findReplace"), *k);
                   replace || keyMatches(QStringLiteral("editor.find"), *k)) {
            // The shared table's exact keys: Ctrl+Shift+H goes on to the window.
            emit openRequested(replace);
            return true;
        }
        if (flavour_ == Flavour::source && watched == query_ && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            (k->modifiers() & Qt::ShiftModifier)) {
            emit navigate(-1);
            return true;
        }
        if (k->key() == Qt::Key_F3) {
            emit navigate(k->modifiers() & Qt::ShiftModifier ? -1 : 1);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace skerrow::rich
