#include "widgets/help/editor_empty_state.h"

#include "config/s.h"
#include "utils/clock.h"
#include "widgets/common/theme_roles.h"
#include "widgets/help/welcome_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace skerrow {

namespace {

bool isSyncing(SyncStatus s) { return s == SyncStatus::connecting || s == SyncStatus::syncing; }

// A ring that turns on the clock, only while told to.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(32, 32);
        setAccessibleName(QString());
    }
    void setTurning(bool on) {
        if (on == timer_.isActive()) return;
        if (on) {
            timer_.startPeriodic(16, [this] {
                angle_ = (angle_ + 6) % 360;
                update();
            });
        } else {
            timer_.stop();
        }
    }
    bool turning() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(UiColors::of(*this).primary, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(3, 3, 26, 26), -angle_ * 16, 270 * 16);
    }

private:
    Timer timer_;
    int angle_ = 0;
};

class IconTile : public QLabel {
public:
    IconTile(const QString& glyph, int side, int glyphSize, QWidget* parent) : QLabel(parent) {
        setFixedSize(side, side);
        setAlignment(Qt::AlignCenter);
        setText(iconGlyph(glyph));
        setFont(iconFont(glyphSize));
    }
};

QLabel* text(QWidget* parent, int px, bool bold, const QString& objectName = {}) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(px);
    if (bold) f.setWeight(QFont::Bold);
    l->setFont(f);
    return l;
}

QWidget* column(QWidget* parent, int maxWidth, QVBoxLayout*& col) {
    auto* page = new QWidget(parent);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(32, 32, 32, 32);
    auto* inner = new QWidget(page);
    if (maxWidth > 0) inner->setMaximumWidth(maxWidth);
    col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addStretch(1);
    outer->addStretch(1);
    outer->addWidget(inner, 100);
    outer->addStretch(1);
    return page;
}

void tint(QLabel* tile, const UiColors& ui) {
    tile->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:18px;")
                            .arg(ui.primary.name(), faded(ui.primary, 0.1).name(QColor::HexArgb)));
}

}  // namespace

EditorEmptyState::EditorEmptyState(bool hasVault, bool vaultEmpty, std::function<void()> newNote, QWidget* parent)
    : QWidget(parent), hasVault_(hasVault), vaultEmpty_(vaultEmpty), newNote_(std::move(newNote)) {
    setObjectName(QStringLiteral("editorEmptyState"));
    stack_ = new QStackedLayout(this);
    const UiColors ui = UiColors::of(*this);

    QVBoxLayout* col = nullptr;
    // 1. No vault.
    pages_[0] = column(this, 400, col);
    pages_[0]->setObjectName(QStringLiteral("emptyStateNoVault"));
    auto* logoTile = new QWidget(pages_[0]);
    logoTile->setFixedSize(72, 72);
    logoTile->setStyleSheet(QStringLiteral("background:%1;border-radius:18px;").arg(faded(ui.primary, 0.1).name(QColor::HexArgb)));
    auto* logo = new FernLeafIcon(36, faded(ui.primary, 0.85), logoTile);
    logo->move(18, 18);
    col->addWidget(logoTile, 0, Qt::AlignHCenter);
    auto* product = text(pages_[0], 24, true);
    product->setText(QStringLiteral("Skerrow Notes"));
    QFont pf = product->font();
    pf.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    product->setFont(pf);
    col->addWidget(product);
    tagline_ = text(pages_[0], 14, false);
    col->addWidget(tagline_);
    noVaultHint_ = text(pages_[0], 13, false, QStringLiteral("emptyStateHint"));
    noVaultHint_->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;padding:10px 14px;")
                                    .arg(faded(ui.onSurface, 0.05).name(QColor::HexArgb)));
    col->addWidget(noVaultHint_);
    col->addStretch(1);

    // 2. Syncing an empty vault.
    pages_[1] = column(this, 0, col);
    pages_[1]->setObjectName(QStringLiteral("emptyStateSyncing"));
    auto* spinner = new Spinner(pages_[1]);
    spinner_ = spinner;
    col->addWidget(spinner, 0, Qt::AlignHCenter);
    syncTitle_ = text(pages_[1], 16, true);
    col->addWidget(syncTitle_);
    syncLine_ = text(pages_[1], 13, false);
    col->addWidget(syncLine_);
    col->addStretch(1);

    // 3. An empty vault.
    pages_[2] = column(this, 420, col);
    pages_[2]->setObjectName(QStringLiteral("emptyStateFirstNote"));
    auto* editTile = new IconTile(QStringLiteral("edit_note"), 80, 40, pages_[2]);
    tint(editTile, ui);
    col->addWidget(editTile, 0, Qt::AlignHCenter);
    firstTitle_ = text(pages_[2], 22, true);
    col->addWidget(firstTitle_);
    firstLine_ = text(pages_[2], 14, false);
    col->addWidget(firstLine_);
    firstButton_ = new QPushButton(pages_[2]);
    firstButton_->setObjectName(QStringLiteral("emptyStateCreateFirst"));
    firstButton_->setProperty("filled", true);
    firstButton_->setMinimumHeight(52);
    firstButton_->setIcon(iconFontIcon(QStringLiteral("add"), ui.onPrimary, 18));
    firstButton_->setDefault(true);
    col->addWidget(firstButton_);
    firstTip_ = text(pages_[2], 12, false);
    firstTip_->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;padding:10px 14px;")
                                 .arg(faded(ui.onSurface, 0.05).name(QColor::HexArgb)));
    col->addWidget(firstTip_);
    col->addStretch(1);

    // 4. A vault with notes.
    pages_[3] = column(this, 380, col);
    pages_[3]->setObjectName(QStringLiteral("emptyStateSelect"));
    auto* touchTile = new IconTile(QStringLiteral("touch_app"), 64, 32, pages_[3]);
    tint(touchTile, ui);
    col->addWidget(touchTile, 0, Qt::AlignHCenter);
    selectTitle_ = text(pages_[3], 20, true);
    col->addWidget(selectTitle_);
    selectLine_ = text(pages_[3], 13, false);
    col->addWidget(selectLine_);
    orLabel_ = text(pages_[3], 12, false);
    orLabel_->setStyleSheet(QStringLiteral("color:%1;").arg(faded(ui.onSurface, 0.5).name(QColor::HexArgb)));
    col->addWidget(orLabel_);
    newButton_ = new QPushButton(pages_[3]);
    newButton_->setObjectName(QStringLiteral("emptyStateNewNote"));
    newButton_->setMinimumHeight(44);
    newButton_->setIcon(iconFontIcon(QStringLiteral("add"), ui.primary, 18));
    col->addWidget(newButton_);
    col->addStretch(1);

    for (QWidget* page : pages_) stack_->addWidget(page);
    for (QPushButton* b : {firstButton_, newButton_})
        connect(b, &QPushButton::clicked, this, [this] {
            if (newNote_) newNote_();
        });
    retranslate();
    choose();
}

EditorEmptyState::~EditorEmptyState() = default;

void EditorEmptyState::setSyncStatus(SyncStatus status) {
    const bool syncing = isSyncing(status);
    if (syncing == syncing_) return;
    syncing_ = syncing;
    choose();
}

void EditorEmptyState::setVault(bool hasVault, bool vaultEmpty) {
    if (hasVault == hasVault_ && vaultEmpty == vaultEmpty_) return;
    hasVault_ = hasVault;
    vaultEmpty_ = vaultEmpty;
    choose();
}

void EditorEmptyState::choose() {
    view_ = !hasVault_ ? View::noVault : !vaultEmpty_ ? View::selectNote : syncing_ ? View::syncing : View::firstNote;
    QWidget* page = pages_[int(view_)];
    if (stack_->currentWidget() != page) stack_->setCurrentWidget(page);
    const QString names[] = {noVaultHint_->accessibleName(), syncTitle_->text(), firstTitle_->text(), selectTitle_->text()};
    setAccessibleName(names[int(view_)]);
    updateSpinner();
}

QPushButton* EditorEmptyState::button() const {
    return view_ == View::firstNote ? firstButton_ : view_ == View::selectNote ? newButton_ : nullptr;
}

bool EditorEmptyState::spinning() const { return static_cast<Spinner*>(spinner_)->turning(); }

void EditorEmptyState::updateSpinner() {
    const QWidget* w = window();
    const bool seen = view_ == View::syncing && isVisible() && w && w->isActiveWindow();
    static_cast<Spinner*>(spinner_)->setTurning(seen);
}

void EditorEmptyState::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window()) window()->installEventFilter(this);
    updateSpinner();
}

void EditorEmptyState::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateSpinner();
}

bool EditorEmptyState::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
        updateSpinner();
    return QWidget::eventFilter(watched, event);
}

void EditorEmptyState::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

void EditorEmptyState::retranslate() {
    const bool zh = localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh");
    tagline_->setText(localized(QStringLiteral("Simple · Secure · Smart"), QStringLiteral("简单 · 安心 · 灵犀")));
    QFont tf = tagline_->font();
    tf.setPixelSize(zh ? 16 : 14);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, zh ? 2 : 0);
    tagline_->setFont(tf);
    noVaultHint_->setText(QStringLiteral("←  ") + localized(QStringLiteral("Create or open a vault from the left panel"),
                                                             QStringLiteral("请在左侧创建或打开笔记库")));
    noVaultHint_->setAccessibleName(localized(QStringLiteral("Create or open a vault from the left panel"), QStringLiteral("请在左侧创建或打开笔记库")));
    syncTitle_->setText(localized(QStringLiteral("Syncing from cloud..."), QStringLiteral("正在从云端同步...")));
    syncLine_->setText(localized(QStringLiteral("Your notes are being downloaded and will appear automatically."),
                                 QStringLiteral("笔记下载完成后将自动显示，请稍候。")));
    firstTitle_->setText(localized(QStringLiteral("Start Your First Note"), QStringLiteral("开始你的第一篇笔记")));
    firstLine_->setText(localized(QStringLiteral("Your vault is ready. Click the button below to create a note\nand begin your knowledge management journey."),
                                  QStringLiteral("笔记库已准备就绪，点击下方按钮创建笔记，\n开启你的知识管理之旅。")));
    firstButton_->setText(localized(QStringLiteral("Create First Note"), QStringLiteral("创建第一篇笔记")));
    firstTip_->setText(QStringLiteral("💡 ") +
                       localized(QStringLiteral("Tip: After creating a note, the editor toolbar will show more features"),
                                 QStringLiteral("提示：创建笔记后，编辑器工具栏将显示更多功能")));
    firstTip_->setAccessibleName(localized(QStringLiteral("Tip: After creating a note, the editor toolbar will show more features"),
                                           QStringLiteral("提示：创建笔记后，编辑器工具栏将显示更多功能")));
    selectTitle_->setText(localized(QStringLiteral("Select a Note"), QStringLiteral("从左侧选择笔记")));
    selectLine_->setText(localized(QStringLiteral("Click any note in the left panel to start editing"),
                                   QStringLiteral("点击左侧笔记列表中的任意笔记开始编辑")));
    orLabel_->setText(QStringLiteral("—————  ") + localized(QStringLiteral("or"), QStringLiteral("或者")) + QStringLiteral("  —————"));
    orLabel_->setAccessibleName(localized(QStringLiteral("or"), QStringLiteral("或者")));
    newButton_->setText(localized(QStringLiteral("New Note"), QStringLiteral("新建笔记")));
    choose();
}

}  // namespace skerrow
