#include "widgets/help/welcome_dialog.h"

#include "config/s.h"
#include "core/commands/command_bindings.h"
#include "utils/prepared_images.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QString leafKey(double size, const QColor& color, qreal ratio) {
    return QStringLiteral("%1|%2|%3").arg(size).arg(color.rgba()).arg(ratio);
}

// The leaves drawn ahead (FernLeafIcon::prepare): pictures only, the same in every window.
PreparedImages& preparedLeaves() {
    static PreparedImages leaves;
    return leaves;
}

QLabel* glyphLabel(const QString& name, int px, QWidget* parent, const QColor& color) {
    auto* l = new QLabel(iconGlyph(name), parent);
    l->setFont(iconFont(px));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return l;
}

QWidget* pageFrame(QWidget* parent, const QString& glyph, const QString& heading, const QString& subtitle,
                   QVBoxLayout** body, const QColor& primary) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 16, 24, 16);
    v->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(glyphLabel(glyph, 22, page, primary));
    auto* h = new QLabel(heading, page);
    QFont hf = h->font();
    hf.setPixelSize(17);
    hf.setWeight(QFont::DemiBold);
    h->setFont(hf);
    head->addWidget(h, 1);
    v->addLayout(head);
    auto* sub = new QLabel(subtitle, page);
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("color: palette(dark);"));
    v->addWidget(sub);
    v->addSpacing(4);
    *body = v;
    scroll->setWidget(page);
    return scroll;
}

}  // namespace

FernLeafIcon::FernLeafIcon(double size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), size_(size), color_(std::move(color)) {
    setFixedSize(QSizeF(size, size).toSize());
}

void FernLeafIcon::setAppTile(bool tile) {
    tile_ = tile;
    update();
}

QSize FernLeafIcon::sizeHint() const { return QSizeF(size_, size_).toSize(); }

void FernLeafIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (color_ && !tile_) {
        if (const QImage kept = prepared(size_, *color_, devicePixelRatioF()); !kept.isNull()) {
            p.drawImage(QPointF(0, 0), kept);
            return;
        }
    }
    paint(p, size_, color_, tile_);
}

QImage FernLeafIcon::prepared(double size, const QColor& color, qreal devicePixelRatio) {
    return preparedLeaves().value(leafKey(size, color, devicePixelRatio));
}

void FernLeafIcon::prepare(const QList<double>& sizes, const QColor& color, qreal devicePixelRatio) {
    for (const double size : sizes)
        preparedLeaves().insert(leafKey(size, color, devicePixelRatio), drawn(size, color, false, devicePixelRatio));
}

QImage FernLeafIcon::drawn(double size, const std::optional<QColor>& color, bool tile, qreal devicePixelRatio) {
    const int side = int(std::ceil(size * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        paint(p, size, color, tile);
    }
    return image;
}

QImage FernLeafIcon::applicationIcon(int px) { return drawn(px, std::nullopt, true, 1.0); }

QIcon FernLeafIcon::applicationIconSet() {
    QIcon icon;
    for (int px : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(applicationIcon(px)));
    return icon;
}

void FernLeafIcon::paint(QPainter& p, double s, const std::optional<QColor>& color, bool tile) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = color.value_or(QColor(0x5B7553));
    if (tile) {
        QPainterPath tilePath;
        tilePath.addRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);
        QLinearGradient g(0, 0, 0, s);
        g.setColorAt(0, QColor(0x7A9A70));
        g.setColorAt(1, QColor(0x4A6343));
        p.fillPath(tilePath, g);
        ink = color.value_or(QColor(0xF4F1E8));
    }
    const double m = tile ? s * 0.2 : s * 0.06;
    const QRectF box(m, m, s - 2 * m, s - 2 * m);
    // A leaf: two arcs from the stem to the tip, with a midrib and veins cut out.
    QPainterPath leaf;
    const QPointF stem(box.left() + box.width() * 0.12, box.bottom() - box.height() * 0.08);
    const QPointF tip(box.right() - box.width() * 0.06, box.top() + box.height() * 0.06);
    leaf.moveTo(stem);
    leaf.cubicTo(QPointF(box.left() + box.width() * 0.02, box.top() + box.height() * 0.35),
                 QPointF(box.left() + box.width() * 0.45, box.top()), tip);
    leaf.cubicTo(QPointF(box.right(), box.top() + box.height() * 0.55),
                 QPointF(box.left() + box.width() * 0.65, box.bottom()), stem);
    p.fillPath(leaf, ink);
    QPen vein(tile ? QColor(0x5B7553) : QColor(255, 255, 255, 200), std::max(1.0, s * 0.035), Qt::SolidLine, Qt::RoundCap);
    if (!tile && color) vein.setColor(QColor(255, 255, 255, 170));
    p.setPen(vein);
    const QPointF base(box.left() + box.width() * 0.04, box.bottom());
    p.drawLine(base, QPointF(box.left() + box.width() * 0.78, box.top() + box.height() * 0.22));
    for (double t : {0.35, 0.5, 0.65}) {
        const QPointF on(base.x() + (box.width() * 0.74) * t, base.y() - (box.height() * 0.78) * t);
        p.drawLine(on, on + QPointF(box.width() * 0.16, box.height() * 0.06));
        p.drawLine(on, on + QPointF(-box.width() * 0.05, -box.height() * 0.15));
    }
    p.restore();
}

WelcomeDialog::WelcomeDialog(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("welcomeDialog"));
    setAutoFillBackground(true);
    const UiColors c = UiColors::of(*this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("welcomeHeader"));
    header->setStyleSheet(QStringLiteral("QWidget#welcomeHeader { background: %1; }").arg(faded(c.primary, 0.14).name(QColor::HexArgb)));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(24, 18, 24, 18);
    h->addWidget(new QLabel(QStringLiteral("👋"), header));
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(tr2("Welcome to Skerrow Notes", "欢迎使用 Skerrow Notes"), header);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    titles->addWidget(title);
    titles->addWidget(new QLabel(tr2("Simple · Secure · Smart", "简单 · 安心 · 灵犀"), header));
    h->addLayout(titles, 1);
    outer->addWidget(header);

    pages_ = new QStackedWidget(this);
    QVBoxLayout* body = nullptr;

    // Shortcuts.
    pages_->addWidget(pageFrame(pages_, QStringLiteral("keyboard"), tr2("Essential Shortcuts", "核心快捷键"),
                                tr2("Master these shortcuts to supercharge your productivity", "掌握这些快捷键，让您的效率飞起来"),
                                &body, c.primary));
    const struct {
        const char* glyph;
        const char* en;
        const char* zh;
        const char* keyId;  // its keys come from the shared key table
    } shortcuts[] = {
        {"add", "New note", "新建笔记", "file.newNote"},
        {"search", "Search notes", "搜索笔记", "window.openSearch"},
        {"link", "Insert Wikilink", "插入双链", "editor.insertLink"},
        {"terminal", "Command palette", "命令面板", "help.commandPalette"},
        {"manage_search", "Find & Replace", "搜索替换", "editor.find"},
        {"keyboard", "Keyboard shortcuts", "快捷键速查", "help.shortcuts"},
        {"save", "Save", "保存", "file.save"},
        {"folder", "Switch vault", "切换笔记库", "window.openVault"},
    };
    for (const auto& row : shortcuts) {
        auto* r = new QHBoxLayout;
        r->addWidget(glyphLabel(QString::fromLatin1(row.glyph), 18, body->parentWidget(), c.primary));
        r->addWidget(new QLabel(tr2(row.en, row.zh), body->parentWidget()), 1);
        auto* keys = new QLabel(keyTextOf(QString::fromLatin1(row.keyId)).value_or(QString()), body->parentWidget());
        keys->setFont(monoFont(12));
        keys->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 2px 8px; }")
                                .arg(faded(c.onSurface, 0.07).name(QColor::HexArgb)));
        r->addWidget(keys);
        body->addLayout(r);
    }
    body->addStretch(1);

    // Features.
    pages_->addWidget(pageFrame(pages_, QStringLiteral("auto_awesome"), tr2("Key Features", "核心功能"),
                                tr2("Skerrow Notes is designed for power users", "Skerrow Notes 专为专业用户设计"), &body,
                                c.primary));
    auto* chipsBox = new QWidget(body->parentWidget());
    auto* chips = new FlowLayout(chipsBox, 8);
    chips->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* glyph;
        const char* en;
        const char* zh;
    } features[] = {
        {"auto_awesome", "AI Writing Assistant", "AI 写作助手"},
        {"api", "AI Agent API", "AI Agent API"},
        {"build", "AI Tool Calling", "AI 工具调用"},
        {"dashboard", "25+ AI Templates", "AI 25+ 专业模板"},
        {"psychology", "RAG Knowledge Q&A", "RAG 知识问答"},
        {"auto_fix_high", "AI Knowledge Organizer", "AI 知识组织"},
        {"link", "Bidirectional Links", "双向链接"},
        {"account_tree", "Knowledge Graph", "知识图谱"},
        {"draw", "Whiteboard", "白板"},
        {"lock", "End-to-End Encryption", "端到端加密"},
        {"functions", "Math Equations", "数学公式"},
        {"schema", "Mermaid Diagrams", "Mermaid 图表"},
        {"history", "Note History", "笔记历史"},
        {"alarm", "Reminders", "提醒系统"},
        {"expand_more", "Collapsible Blocks", "折叠块"},
    };
    for (const auto& f : features) {
        auto* chip = new QFrame(chipsBox);
        chip->setObjectName(QStringLiteral("featureChip"));
        chip->setStyleSheet(QStringLiteral("QFrame#featureChip { background: %1; border-radius: 8px; }")
                                .arg(faded(c.primary, 0.1).name(QColor::HexArgb)));
        auto* ch = new QHBoxLayout(chip);
        ch->setContentsMargins(8, 4, 10, 4);
        ch->setSpacing(4);
        ch->addWidget(glyphLabel(QString::fromLatin1(f.glyph), 15, chip, c.primary));
        auto* label = new QLabel(tr2(f.en, f.zh), chip);
        label->setObjectName(QStringLiteral("featureLabel"));
        QFont lf = label->font();
        lf.setWeight(QFont::Medium);
        label->setFont(lf);
        ch->addWidget(label);
        chips->addWidget(chip);
    }
    body->addWidget(chipsBox);
    body->addStretch(1);

    // Tips.
    pages_->addWidget(pageFrame(pages_, QStringLiteral("lightbulb"), tr2("Pro Tips", "使用技巧"),
                                tr2("A few tips to help you work more efficiently", "几个让您更高效的小技巧"), &body, c.primary));
    const struct {
        const char* en;
        const char* zh;
    } tips[] = {
        {"Press Ctrl+Shift+P to open the command palette for quick access to any action",
         "按 Ctrl+Shift+P 打开命令面板，快速执行任何操作"},
        {"Type [[ to create bidirectional links between your notes", "输入 [[ 创建双向链接，连接您的知识"},
        {"Press Ctrl+F to open Find & Replace and quickly locate content", "按 Ctrl+F 打开搜索替换，快速定位笔记内容"},
        {"Press Ctrl+, to open settings and customize your experience", "按 Ctrl+, 打开设置，自定义您的编辑体验"},
    };
    int n = 0;
    for (const auto& t : tips) {
        auto* r = new QHBoxLayout;
        auto* num = new QLabel(QString::number(++n), body->parentWidget());
        num->setFixedSize(24, 24);
        num->setAlignment(Qt::AlignCenter);
        num->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 12px; font-weight: 600; }")
                               .arg(c.primary.name(), c.onPrimary.name()));
        auto* text = new QLabel(tr2(t.en, t.zh), body->parentWidget());
        text->setWordWrap(true);
        r->addWidget(num, 0, Qt::AlignTop);
        r->addWidget(text, 1);
        body->addLayout(r);
    }
    body->addStretch(1);
    outer->addWidget(pages_, 1);

    auto* bar = new QWidget(this);
    auto* b = new QHBoxLayout(bar);
    b->setContentsMargins(24, 10, 16, 14);
    dots_ = new QWidget(bar);
    dots_->setFixedSize(3 * 8 + 2 * 6, 8);
    b->addWidget(dots_);
    b->addStretch(1);
    previous_ = new QPushButton(tr2("Previous", "上一步"), bar);
    previous_->setObjectName(QStringLiteral("previousButton"));
    previous_->setFlat(true);
    next_ = new QPushButton(bar);
    next_->setObjectName(QStringLiteral("nextButton"));
    next_->setDefault(true);
    next_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px; padding: 6px 16px; }")
                             .arg(c.primary.name(), c.onPrimary.name()));
    b->addWidget(previous_);
    b->addWidget(next_);
    outer->addWidget(bar);
    connect(previous_, &QPushButton::clicked, this, &WelcomeDialog::previousPage);
    connect(next_, &QPushButton::clicked, this, &WelcomeDialog::nextPage);
    setFocusProxy(next_);
    refresh();
}

int WelcomeDialog::currentPage() const { return pages_->currentIndex(); }

void WelcomeDialog::setPage(int page) {
    page = std::clamp(page, 0, kPages - 1);
    const int from = pages_->currentIndex();
    if (page == from) return;
    // The old page slides out and the new one in, 300 ms, easing in and out.
    auto* snapshot = new QLabel(pages_);
    snapshot->setPixmap(pages_->currentWidget()->grab());
    snapshot->setGeometry(pages_->rect());
    pages_->setCurrentIndex(page);
    refresh();
    snapshot->show();
    snapshot->raise();
    const int w = pages_->width();
    const int direction = page > from ? -1 : 1;
    QWidget* incoming = pages_->currentWidget();
    auto* group = new QParallelAnimationGroup(this);
    auto* out = new QPropertyAnimation(snapshot, "pos", group);
    out->setEndValue(QPoint(direction * w, 0));
    auto* in = new QPropertyAnimation(incoming, "pos", group);
    in->setStartValue(QPoint(-direction * w, 0));
    in->setEndValue(QPoint(0, 0));
    for (QPropertyAnimation* a : {out, in}) {
        a->setDuration(300);
        a->setEasingCurve(QEasingCurve::InOutCubic);
    }
    connect(group, &QAbstractAnimation::finished, snapshot, &QObject::deleteLater);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void WelcomeDialog::nextPage() {
    if (currentPage() == kPages - 1) {
        if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
        return;
    }
    setPage(currentPage() + 1);
}

void WelcomeDialog::previousPage() {
    if (currentPage() > 0) setPage(currentPage() - 1);
}

void WelcomeDialog::refresh() {
    previous_->setVisible(currentPage() > 0);
    next_->setText(currentPage() == kPages - 1 ? tr2("Get Started", "开始使用") : tr2("Next", "下一步"));
    update();
}

void WelcomeDialog::wheelEvent(QWheelEvent* event) {
    // A horizontal swipe on a touchpad turns the page.
    const int dx = event->angleDelta().x();
    if (std::abs(dx) >= 60 && std::abs(dx) > std::abs(event->angleDelta().y())) {
        if (dx < 0)
            setPage(currentPage() + 1);
        else
            previousPage();
        event->accept();
        return;
    }
    QFrame::wheelEvent(event);
}

void WelcomeDialog::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const UiColors c = UiColors::of(*this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPoint origin = dots_->mapTo(this, QPoint(0, 0));
    for (int i = 0; i < kPages; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(i == currentPage() ? c.primary : c.outline);
        p.drawEllipse(QRect(origin.x() + i * 14, origin.y(), 8, 8));
    }
}

ModalOverlay* showWelcomeDialog(QWidget* host) {
    ModalOverlay::Options options;
    options.dismissOnBarrier = false;
    auto* dialog = new WelcomeDialog;
    auto* overlay = new ModalOverlay(host, dialog, options);
    overlay->setPlacement([](const QSize& area, const QWidget&) {
        if (area.width() < 600) return QRect(16, 24, area.width() - 32, area.height() - 48);
        const int w = std::min(520, area.width() - 80);
        const int h = std::min(480, area.height() - 48);
        return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    });
    dialog->nextButton()->setFocus(Qt::OtherFocusReason);
    return overlay;
}

}  // namespace skerrow
