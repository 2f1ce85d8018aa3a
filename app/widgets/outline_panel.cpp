#include "widgets/outline_panel.h"

#include "config/s.h"
#include "models/note_model.h"
#include "utils/color_utils.h"
#include "utils/log.h"

#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("OutlinePanel");

QString kindName(NoteKind kind) { return noteKindName(kind).toUpper(); }

// A chip of the quick actions: icon text and label, tinted when active.
class Chip final : public QAbstractButton {
public:
    Chip(QColor active, QWidget* parent) : QAbstractButton(parent), active_(active) {
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
    }
    void setInk(QColor ink) {
        ink_ = ink;
        update();
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 28, 28}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fg = isChecked() ? active_ : withOpacity(ink_, 0.4);
        const QColor bg = isChecked() ? withOpacity(active_, 0.1) : withOpacity(ink_, 0.05);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        if (hasFocus()) {
            p.setPen(QPen(withOpacity(ink_, 0.5), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        }
        p.setPen(fg);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor active_, ink_;
};

// The note-lock switch: shows whether the note has its own password; a tap asks the pane,
// whose prompt decides, so the knob moves only when the note's metadata did.
class LockSwitch final : public QAbstractButton {
public:
    explicit LockSwitch(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
    }
    void setInk(QColor ink) {
        ink_ = ink;
        update();
    }
    QSize sizeHint() const override { return {36, 20}; }

protected:
    void nextCheckState() override {}  // the note's state, not the tap, sets it
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor on(0xFB, 0x8C, 0x00);
        const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? withOpacity(on, 0.5) : withOpacity(ink_, 0.2));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const qreal d = height() - 4;
        const qreal x = isChecked() ? width() - d - 2 : 2;
        p.setBrush(isChecked() ? on : QColor(0xFA, 0xFA, 0xFA));
        p.drawEllipse(QRectF(x, 2, d, d));
        if (hasFocus()) {
            p.setPen(QPen(withOpacity(ink_, 0.5), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        }
    }

private:
    QColor ink_ = Qt::black;
};

QLabel* sectionHeading(const QString& text, const QColor& accent, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(12);
    f.setWeight(QFont::Bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, accent);
    l->setPalette(pal);
    return l;
}

QFrame* divider(const QColor& color, QWidget* parent) {
    auto* d = new QFrame(parent);
    d->setFixedHeight(1);
    d->setAutoFillBackground(true);
    QPalette pal = d->palette();
    pal.setColor(QPalette::Window, color);
    d->setPalette(pal);
    return d;
}

}  // namespace

// ---- the panel ----------------------------------------------------------------------------------

OutlinePanel::OutlinePanel(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)), tab_(in_.initialTab) {
    setObjectName(QStringLiteral("outlinePanel"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 0, 0);  // the left border
    layout->setSpacing(0);
    buildTabBar();
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_, 1);
    for (int i = 0; i < 3; ++i) {
        scroll_[i] = new QScrollArea(stack_);
        scroll_[i]->setWidgetResizable(true);
        scroll_[i]->setFrameShape(QFrame::NoFrame);
        scroll_[i]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_[i]->viewport()->setAutoFillBackground(false);
        stack_->addWidget(scroll_[i]);
    }
    scroll_[0]->setAccessibleName(localized(QStringLiteral("Outline"), QStringLiteral("大纲")));
    scroll_[1]->setAccessibleName(localized(QStringLiteral("Backlinks"), QStringLiteral("反向链接")));
    scroll_[2]->setAccessibleName(localized(QStringLiteral("Note information"), QStringLiteral("笔记信息")));
    applyColors();
    rebuildOutline();
    rebuildBacklinks();
    rebuildInfo();
    setCurrentTab(tab_);
    // The file's statistics are read once, after the panel is shown.
    QPointer<OutlinePanel> self = this;
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->in_.entry || self->in_.storedFile.isEmpty()) return;
        const QFileInfo info(self->in_.storedFile);
        if (!info.exists()) {
            log::info(kTag, QStringLiteral("Load stat failed: no file"));
            return;
        }
        self->fileSize_ = info.size();
        QDateTime birth = info.birthTime();
        if (!birth.isValid()) birth = info.metadataChangeTime();
        if (birth.isValid()) self->fileBirth_ = birth;
        if (info.lastModified().isValid()) self->fileModified_ = info.lastModified();
        self->rebuildInfo();
    });
}

bool OutlinePanel::dark() const { return relativeLuminance(QVcolorWithFallback(in_.paperColorHex, Qt::white)) < 0.5; }

QColor OutlinePanel::textColor() const { return dark() ? withOpacity(Qt::white, 0.9) : withOpacity(Qt::black, 0.87); }

QColor OutlinePanel::accentColor() const { return dark() ? QColor(0x82, 0xB1, 0xFF) : palette().color(QPalette::Highlight); }

void OutlinePanel::applyColors() {
    QPalette pal = palette();
    const QColor paper = QVcolorWithFallback(in_.paperColorHex, Qt::white);
    pal.setColor(QPalette::Window, paper);
    pal.setColor(QPalette::Base, paper);
    pal.setColor(QPalette::WindowText, textColor());
    pal.setColor(QPalette::Text, textColor());
    pal.setColor(QPalette::ButtonText, textColor());
    setPalette(pal);
    // The lists lie on the panel's own paper, whatever the window's style gives scroll areas.
    stack_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"
                                         "QScrollArea > QWidget > QWidget{background:transparent;}"));
    update();
}

void OutlinePanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect(), QVcolorWithFallback(in_.paperColorHex, Qt::white));
    p.fillRect(QRect(0, 0, 1, height()), withOpacity(textColor(), 0.08));
}

void OutlinePanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && in_.onClose) {
        in_.onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OutlinePanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

void OutlinePanel::retranslate() {
    buildTabBar();
    rebuildOutline();
    rebuildBacklinks();
    rebuildInfo();
    setCurrentTab(tab_);
}

void OutlinePanel::buildTabBar() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    QWidget* old = findChild<QWidget*>(QStringLiteral("outlinePanelTabs"), Qt::FindDirectChildrenOnly);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("outlinePanelTabs"));
    bar->setFixedHeight(48);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString labels[3] = {QStringLiteral("☰  ") + localized(QStringLiteral("Outline"), QStringLiteral("大纲")), QString(),
                               QStringLiteral("ⓘ  ") + localized(QStringLiteral("Info"), QStringLiteral("属性"))};
    const QString names[3] = {localized(QStringLiteral("Outline"), QStringLiteral("大纲")),
                              localized(QStringLiteral("Backlinks"), QStringLiteral("反向链接")),
                              localized(QStringLiteral("Info"), QStringLiteral("属性"))};
    // The tab bar's order: outline, info, backlinks.
    const SideBarTab order[3] = {SideBarTab::outline, SideBarTab::info, SideBarTab::backlinks};
    for (SideBarTab t : order) {
        const int i = int(t);
        auto* b = new QToolButton(bar);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::TabFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setText(t == SideBarTab::backlinks ? QStringLiteral("🔗") : labels[i]);
        b->setAccessibleName(names[i]);
        b->setToolTip(names[i]);
        connect(b, &QToolButton::clicked, this, [this, t] { setCurrentTab(t); });
        row->addWidget(b, 1);
        tabs_[i] = b;
    }
    close_ = new QToolButton(bar);
    close_->setAutoRaise(true);
    close_->setFixedWidth(40);
    close_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    close_->setText(QStringLiteral("✕"));
    close_->setCursor(Qt::PointingHandCursor);
    close_->setFocusPolicy(Qt::TabFocus);
    close_->setToolTip(localized(QStringLiteral("Close Sidebar"), QStringLiteral("关闭侧边栏")));
    close_->setAccessibleName(close_->toolTip());
    connect(close_, &QToolButton::clicked, this, [this] {
        if (in_.onClose) in_.onClose();
    });
    row->addWidget(close_);
    if (old) {
        delete layout->replaceWidget(old, bar);  // the old bar's layout item
        old->hide();
        old->deleteLater();
    } else {
        layout->insertWidget(0, bar);
    }
}

void OutlinePanel::setCurrentTab(SideBarTab tab) {
    tab_ = tab;
    const QColor text = textColor(), accent = accentColor(), line = withOpacity(text, 0.08);
    const int badge = in_.backlinkCount;
    for (int i = 0; i < 3; ++i) {
        const bool on = i == int(tab);
        tabs_[i]->setChecked(on);
        tabs_[i]->setStyleSheet(
            QStringLiteral("QToolButton{border:none;border-bottom:%1px solid %2;background:transparent;color:%3;font-weight:%4;}")
                .arg(on ? 2 : 1)
                .arg((on ? accent : line).name(QColor::HexArgb), (on ? accent : withOpacity(text, 0.5)).name(QColor::HexArgb))
                .arg(on ? 700 : 400));
    }
    QToolButton* links = tabs_[int(SideBarTab::backlinks)];
    links->setText(badge > 0 ? QStringLiteral("🔗  %1").arg(badge) : QStringLiteral("🔗"));
    const QString name = localized(QStringLiteral("Backlinks"), QStringLiteral("反向链接"));
    links->setAccessibleName(badge > 0 ? QStringLiteral("%1 (%2)").arg(name).arg(badge) : name);
    close_->setStyleSheet(QStringLiteral("QToolButton{border:none;border-bottom:1px solid %1;background:transparent;color:%2;}")
                              .arg(line.name(QColor::HexArgb), withOpacity(text, 0.6).name(QColor::HexArgb)));
    stack_->setCurrentIndex(int(tab));
}

QToolButton* OutlinePanel::tabButton(SideBarTab tab) const { return tabs_[int(tab)]; }

void OutlinePanel::setHeadings(std::vector<markdown::OutlineItem> headings) {
    if (headings == in_.headings) return;
    in_.headings = std::move(headings);
    rebuildOutline();
}

void OutlinePanel::setCurrentOffset(int offset) {
    if (offset == in_.currentOffset) return;
    const std::optional<int> before = markdown::OutlineHelper::activeOffset(in_.headings, in_.currentOffset);
    in_.currentOffset = offset;
    if (markdown::OutlineHelper::activeOffset(in_.headings, offset) != before) rebuildOutline();
}

void OutlinePanel::setBacklinks(std::vector<BacklinkEntry> backlinks, int count) {
    in_.backlinks = std::move(backlinks);
    in_.backlinkCount = count;
    rebuildBacklinks();
    setCurrentTab(tab_);
}

void OutlinePanel::setPaperColorHex(const QString& hex) {
    if (hex == in_.paperColorHex) return;
    in_.paperColorHex = hex;
    applyColors();
    retranslate();
}

void OutlinePanel::refreshInfo() { rebuildInfo(); }

std::vector<OutlineRowInfo> OutlinePanel::outlineRows() const {
    if (!outlineList_ || outlineList_->isHidden()) return {};
    return outlineList_->rowsModel()->rows();
}

void OutlinePanel::rebuildOutline() {
    if (!outlineList_) {
        // One list for the panel's life: its scroll position stays across rebuilds.
        outlineList_ = new OutlineRowsView(this);
        outlineList_->hide();
        connect(outlineList_, &OutlineRowsView::headingTapped, this, [this](int offset) {
            if (in_.onHeadingTap) in_.onHeadingTap(offset);
        });
        connect(outlineList_, &OutlineRowsView::foldToggled, this, [this](int offset) {
            if (!collapsed_.remove(offset)) collapsed_.insert(offset);
            rebuildOutline();
            // The keyboard stays on the row it folded.
            const std::vector<OutlineRowInfo>& rows = outlineList_->rowsModel()->rows();
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].offset == offset) outlineList_->setCurrentIndex(outlineList_->model()->index(int(i), 0));
        });
    }
    const int keep = scroll_[0]->verticalScrollBar()->value();
    const QColor text = textColor(), accent = accentColor();
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 4, 0, 8);
    col->setSpacing(0);
    collapseAll_ = nullptr;
    if (in_.headings.empty()) {
        col->addStretch(1);
        auto* icon = new QLabel(QStringLiteral("☰"), body);
        icon->setAlignment(Qt::AlignCenter);
        QFont f = icon->font();
        f.setPixelSize(40);
        icon->setFont(f);
        QPalette pal = icon->palette();
        pal.setColor(QPalette::WindowText, withOpacity(text, 0.2));
        icon->setPalette(pal);
        col->addWidget(icon);
        auto* hint = new QLabel(localized(QStringLiteral("No Headings"), QStringLiteral("暂无标题")), body);
        hint->setAlignment(Qt::AlignCenter);
        pal.setColor(QPalette::WindowText, withOpacity(text, 0.5));
        hint->setPalette(pal);
        col->addWidget(hint);
        col->addStretch(2);
    } else {
        const std::vector<markdown::OutlineNode> tree = markdown::OutlineHelper::buildTree(in_.headings);
        auto* tools = new QHBoxLayout;
        tools->setContentsMargins(8, 0, 8, 4);
        tools->addStretch(1);
        collapseAll_ = new QToolButton(body);
        collapseAll_->setAutoRaise(true);
        collapseAll_->setCursor(Qt::PointingHandCursor);
        collapseAll_->setFocusPolicy(Qt::TabFocus);
        const bool expandAll = !collapsed_.isEmpty();
        collapseAll_->setText(expandAll ? QStringLiteral("⊞") : QStringLiteral("⊟"));
        collapseAll_->setToolTip(expandAll ? localized(QStringLiteral("Expand All"), QStringLiteral("全部展开"))
                                           : localized(QStringLiteral("Collapse All"), QStringLiteral("全部折叠")));
        collapseAll_->setAccessibleName(collapseAll_->toolTip());
        collapseAll_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;color:%1;font-size:16px;}")
                                        .arg(withOpacity(text, 0.6).name(QColor::HexArgb)));
        connect(collapseAll_, &QToolButton::clicked, this, [this, expandAll] {
            if (expandAll) collapsed_.clear();
            else collapsed_ = markdown::OutlineHelper::parentOffsets(markdown::OutlineHelper::buildTree(in_.headings));
            QTimer::singleShot(0, this, [this] { rebuildOutline(); });
        });
        tools->addWidget(collapseAll_);
        col->addLayout(tools);
        const std::optional<int> active = markdown::OutlineHelper::activeOffset(in_.headings, in_.currentOffset);
        outlineList_->rowDelegate()->setColors(text, accent);
        outlineList_->rowsModel()->setRows(markdown::OutlineHelper::flattenVisible(tree, collapsed_), active, collapsed_);
        outlineList_->viewport()->update();
        col->addWidget(outlineList_, 1);
        outlineList_->show();
    }
    if (in_.headings.empty()) {
        outlineList_->hide();
        outlineList_->setParent(this);
        outlineList_->rowsModel()->setRows({}, std::nullopt, collapsed_);
    }
    scroll_[0]->setWidget(body);  // deletes the old body
    outlineBody_ = body;
    scroll_[0]->verticalScrollBar()->setValue(keep);
}

void OutlinePanel::rebuildBacklinks() {
    const int keep = scroll_[1]->verticalScrollBar()->value();
    const QColor text = textColor(), accent = accentColor();
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(2);
    QPalette pal = body->palette();
    if (in_.backlinks.empty()) {
        col->addStretch(1);
        auto* icon = new QLabel(QStringLiteral("🔗"), body);
        icon->setAlignment(Qt::AlignCenter);
        QFont f = icon->font();
        f.setPixelSize(36);
        icon->setFont(f);
        auto* effect = new QLabel(localized(QStringLiteral("No Backlinks"), QStringLiteral("暂无反向链接")), body);
        effect->setAlignment(Qt::AlignCenter);
        pal.setColor(QPalette::WindowText, withOpacity(text, 0.5));
        effect->setPalette(pal);
        icon->setPalette(pal);
        auto* hint = new QLabel(localized(QStringLiteral("References from other notes will appear here"),
                                          QStringLiteral("其他笔记引用此页时会显示在这里")),
                                body);
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        QFont hf = hint->font();
        hf.setPixelSize(11);
        hint->setFont(hf);
        pal.setColor(QPalette::WindowText, withOpacity(text, 0.4));
        hint->setPalette(pal);
        col->addWidget(icon);
        col->addWidget(effect);
        col->addWidget(hint);
        col->addStretch(2);
    } else {
        const int n = int(in_.backlinks.size());
        auto* head =
            new QLabel(QStringLiteral("🔗  ") + localizedCount(n, QStringLiteral("%1 note references this page"),
                                                              QStringLiteral("%1 notes reference this page"),
                                                              QStringLiteral("%1 篇笔记引用了此页"))
                                                   .arg(n),
                       body);
        pal.setColor(QPalette::WindowText, withOpacity(text, 0.6));
        head->setPalette(pal);
        col->addWidget(head);
        col->addSpacing(6);
        for (const BacklinkEntry& e : in_.backlinks) {
            // A push button: its text starts at the left (a tool button centres it).
            auto* b = new QPushButton(body);
            b->setObjectName(QStringLiteral("outlinePanelBacklink"));
            b->setFlat(true);
            b->setFocusPolicy(Qt::TabFocus);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            b->setFixedHeight(32);
            const QString title = e.exists ? (e.title.isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题")) : e.title)
                                           : e.noteId;
            b->setText(QStringLiteral("•  ") + title + (e.exists ? QStringLiteral("   ›") : QString()));
            b->setAccessibleName(title);
            b->setToolTip(e.context.value_or(title));
            b->setEnabled(e.exists);
            b->setCursor(e.exists ? Qt::PointingHandCursor : Qt::ArrowCursor);
            b->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;color:%1;padding-left:12px;}"
                                            "QPushButton:hover{background:%2;}")
                                 .arg(withOpacity(text, 0.9).name(QColor::HexArgb), withOpacity(text, 0.05).name(QColor::HexArgb)));
            const BacklinkEntry entry = e;
            connect(b, &QPushButton::clicked, this, [this, entry] {
                if (in_.onOpenBacklink) in_.onOpenBacklink(entry);
            });
            col->addWidget(b);
        }
        col->addStretch(1);
        Q_UNUSED(accent);
    }
    scroll_[1]->setWidget(body);
    backlinksBody_ = body;
    scroll_[1]->verticalScrollBar()->setValue(keep);
}

std::vector<QAbstractButton*> OutlinePanel::backlinkRows() const {
    std::vector<QAbstractButton*> out;
    if (!backlinksBody_) return out;
    for (auto* b : backlinksBody_->findChildren<QPushButton*>(QStringLiteral("outlinePanelBacklink"))) out.push_back(b);
    return out;
}

QString OutlinePanel::formatDate(const std::optional<QDateTime>& time) {
    if (!time || !time->isValid()) return QStringLiteral("-");
    return time->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString OutlinePanel::formatSize(std::optional<qint64> bytes) {
    if (!bytes) return QStringLiteral("-");
    if (*bytes < 1024) return QStringLiteral("%1 B").arg(*bytes);
    if (*bytes >= 1048576) return QStringLiteral("%1 MB").arg(double(*bytes) / 1048576.0, 0, 'f', 1);
    return QStringLiteral("%1 KB").arg(double(*bytes) / 1024.0, 0, 'f', 1);
}

QStringList OutlinePanel::infoLines() const { return infoLines_; }

void OutlinePanel::rebuildInfo() {
    const int keep = scroll_[2]->verticalScrollBar()->value();
    const QColor text = textColor(), accent = accentColor();
    infoLines_.clear();
    pinChip_ = hiddenChip_ = nullptr;
    lockSwitch_ = nullptr;
    techFold_ = nullptr;
    techRows_ = nullptr;
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(6);
    if (!in_.entry) {
        scroll_[2]->setWidget(body);
        infoBody_ = body;
        return;
    }
    const NoteMeta& meta = in_.entry->meta;
    auto addRow = [&](const QString& label, const QString& value, bool mono, int size) {
        auto* l = new QLabel(label, body);
        QFont lf = l->font();
        lf.setPixelSize(12);
        l->setFont(lf);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, withOpacity(text, 0.5));
        l->setPalette(pal);
        auto* v = new QLabel(value, body);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setWordWrap(true);
        QFont vf = mono ? QFont(QStringLiteral("monospace")) : v->font();
        vf.setPixelSize(size);
        if (!mono && size >= 15) vf.setWeight(QFont::Bold);
        v->setFont(vf);
        pal.setColor(QPalette::WindowText, mono ? withOpacity(text, 0.7) : text);
        v->setPalette(pal);
        v->setAccessibleName(label);
        v->setAccessibleDescription(value);
        col->addWidget(l);
        col->addWidget(v);
        col->addSpacing(6);
        infoLines_ << label + QStringLiteral(": ") + value;
    };

    col->addWidget(sectionHeading(localized(QStringLiteral("Quick Actions"), QStringLiteral("快速操作")), accent, body));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    auto* pin = new Chip(QColor(0xFB, 0x8C, 0x00), body);
    pin->setInk(text);
    pin->setChecked(meta.pinned);
    pin->setText(QStringLiteral("📌 ") + (meta.pinned ? localized(QStringLiteral("Pinned"), QStringLiteral("已置顶"))
                                                      : localized(QStringLiteral("Not Pinned"), QStringLiteral("未置顶"))));
    pin->setAccessibleName(localized(QStringLiteral("Pinned"), QStringLiteral("置顶")));
    auto* hidden = new Chip(QColor(0x75, 0x75, 0x75), body);
    hidden->setInk(text);
    hidden->setChecked(meta.hidden);
    hidden->setText(meta.hidden ? QStringLiteral("🙈 ") + localized(QStringLiteral("Hidden"), QStringLiteral("已隐藏"))
                                : QStringLiteral("👁 ") + localized(QStringLiteral("Visible"), QStringLiteral("可见")));
    hidden->setAccessibleName(localized(QStringLiteral("Hidden"), QStringLiteral("隐藏")));
    connect(pin, &QAbstractButton::clicked, this, [this] {
        in_.entry->meta.pinned = !in_.entry->meta.pinned;
        if (in_.onChanged) in_.onChanged();
        QTimer::singleShot(0, this, [this] { rebuildInfo(); });
    });
    connect(hidden, &QAbstractButton::clicked, this, [this] {
        in_.entry->meta.hidden = !in_.entry->meta.hidden;
        if (in_.onChanged) in_.onChanged();
        QTimer::singleShot(0, this, [this] { rebuildInfo(); });
    });
    pinChip_ = pin;
    hiddenChip_ = hidden;
    chips->addWidget(pin);
    chips->addWidget(hidden);
    chips->addStretch(1);
    col->addLayout(chips);
    col->addSpacing(4);
    col->addWidget(divider(withOpacity(text, 0.08), body));
    addRow(localized(QStringLiteral("Title"), QStringLiteral("标题")), meta.title, false, 15);
    addRow(localized(QStringLiteral("Type"), QStringLiteral("类型")), kindName(meta.kind), false, 13);
    if (!meta.legacyTags().isEmpty())
        addRow(localized(QStringLiteral("Tags"), QStringLiteral("标签")), meta.legacyTags().join(QStringLiteral(", ")), false, 13);
    col->addWidget(divider(withOpacity(text, 0.08), body));
    col->addWidget(sectionHeading(localized(QStringLiteral("Statistics"), QStringLiteral("统计")), accent, body));
    addRow(localized(QStringLiteral("Size"), QStringLiteral("大小")), formatSize(fileSize_), true, 11);
    addRow(localized(QStringLiteral("Word Count (Est)"), QStringLiteral("字数（估算）")),
           QString::number((in_.bodyChars ? in_.bodyChars() : std::nullopt).value_or(in_.entry->text.size())), true,
           11);
    addRow(localized(QStringLiteral("Physical Path"), QStringLiteral("物理路径")), QDir::toNativeSeparators(in_.storedFile), true, 10);
    col->addWidget(divider(withOpacity(text, 0.08), body));
    col->addWidget(sectionHeading(localized(QStringLiteral("Time Information"), QStringLiteral("时间信息")), accent, body));
    const std::optional<QDateTime> created = meta.created();
    if (created) addRow(localized(QStringLiteral("Created At"), QStringLiteral("创建时间")), formatDate(created), true, 11);
    std::optional<QDateTime> updated;
    if (meta.updatedMs) updated = QDateTime::fromMSecsSinceEpoch(*meta.updatedMs);
    addRow(localized(QStringLiteral("Last Modified"), QStringLiteral("上次修改")), formatDate(updated), true, 11);
    if (!created) addRow(localized(QStringLiteral("System Created"), QStringLiteral("系统创建")), formatDate(fileBirth_), true, 11);
    addRow(localized(QStringLiteral("Final Modified"), QStringLiteral("最后修改")), formatDate(fileModified_), true, 11);
    col->addWidget(divider(withOpacity(text, 0.08), body));
    col->addWidget(sectionHeading(localized(QStringLiteral("Security Status"), QStringLiteral("安全状态")), accent, body));
    // Only a note of the vault's store is encrypted; a plain Markdown file is not.
    const bool stored = in_.entry->isVaultNote();
    // A framed box: the storage line, then the note lock with its switch.
    auto* box = new QFrame(body);
    box->setObjectName(QStringLiteral("outlineSecurityBox"));
    box->setStyleSheet(QStringLiteral("QFrame#outlineSecurityBox{border:1px solid %1;border-radius:8px;}")
                           .arg(withOpacity(text, 0.12).name(QColor::HexArgb)));
    auto* boxCol = new QVBoxLayout(box);
    boxCol->setContentsMargins(10, 8, 10, 8);
    boxCol->setSpacing(8);
    col->addWidget(box);
    {
        const QColor green(0x43, 0xA0, 0x47);
        const QString storage = localized(QStringLiteral("Storage Encrypted"), QStringLiteral("存储加密"));
        const QString value = stored ? QStringLiteral("ON") : QStringLiteral("OFF");
        auto* line = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("🔒 ") + storage, box);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, stored ? green : withOpacity(text, 0.5));
        label->setPalette(pal);
        auto* on = new QLabel(value, box);
        QFont bold = on->font();
        bold.setWeight(QFont::Bold);
        on->setFont(bold);
        on->setPalette(pal);
        on->setAccessibleName(storage);
        on->setAccessibleDescription(value);
        line->addWidget(label, 1);
        line->addWidget(on);
        boxCol->addLayout(line);
        infoLines_ << storage + QStringLiteral(": ") + value;
    }
    {
        auto* line = new QHBoxLayout;
        auto* label = new QLabel((meta.hasNp ? QStringLiteral("🔒 ") : QStringLiteral("🔓 ")) +
                                     localized(QStringLiteral("Note Lock"), QStringLiteral("独立密码")),
                                 box);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, meta.hasNp ? QColor(0xFB, 0x8C, 0x00) : withOpacity(text, 0.5));
        label->setPalette(pal);
        auto* sw = new LockSwitch(box);
        sw->setInk(text);
        sw->setChecked(meta.hasNp);
        sw->setAccessibleName(localized(QStringLiteral("Note Lock"), QStringLiteral("独立密码")));
        sw->setToolTip(meta.hasNp ? localized(QStringLiteral("Remove the note's own password"), QStringLiteral("移除笔记的独立密码"))
                                  : localized(QStringLiteral("Set a password for this note"), QStringLiteral("为此笔记设置独立密码")));
        // The pane's prompt sets or removes the password; the sheet is rebuilt from the note after.
        connect(sw, &QAbstractButton::clicked, this, [this] {
            if (in_.onToggleLock) in_.onToggleLock();
        });
        sw->setEnabled(bool(in_.onToggleLock) && stored);
        lockSwitch_ = sw;
        line->addWidget(label, 1);
        line->addWidget(sw);
        boxCol->addLayout(line);
        infoLines_ << localized(QStringLiteral("Note Lock"), QStringLiteral("独立密码")) + QStringLiteral(": ") +
                          (meta.hasNp ? localized(QStringLiteral("On"), QStringLiteral("已开启"))
                                      : localized(QStringLiteral("Off"), QStringLiteral("未开启")));
    }
    if (meta.enc) {
        col->addSpacing(6);
        auto* fold = new QToolButton(body);
        fold->setText(localized(QStringLiteral("Technical Parameters"), QStringLiteral("技术参数")));
        fold->setAccessibleName(fold->text());
        fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        fold->setArrowType(techOpen_ ? Qt::DownArrow : Qt::RightArrow);
        fold->setCheckable(true);
        fold->setChecked(techOpen_);
        fold->setAutoRaise(true);
        fold->setCursor(Qt::PointingHandCursor);
        QPalette fp = fold->palette();
        fp.setColor(QPalette::ButtonText, withOpacity(text, 0.7));
        fold->setPalette(fp);
        auto* rows = new QWidget(body);
        auto* rowsCol = new QVBoxLayout(rows);
        rowsCol->setContentsMargins(8, 4, 0, 0);
        rowsCol->setSpacing(6);
        QVBoxLayout* outer = col;
        col = rowsCol;
        if (!meta.alg.isEmpty()) addRow(QStringLiteral("ALG"), meta.alg, true, 11);
        if (!meta.salt.isEmpty()) addRow(QStringLiteral("SALT"), meta.salt, true, 11);
        col = outer;
        rows->setVisible(techOpen_);
        connect(fold, &QToolButton::toggled, this, [this, fold, rows](bool open) {
            techOpen_ = open;
            fold->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            rows->setVisible(open);
        });
        techFold_ = fold;
        techRows_ = rows;
        col->addWidget(fold, 0, Qt::AlignLeft);
        col->addWidget(rows);
    }
    col->addStretch(1);
    scroll_[2]->setWidget(body);
    infoBody_ = body;
    scroll_[2]->verticalScrollBar()->setValue(keep);
}

}  // namespace skerrow
