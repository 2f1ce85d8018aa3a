#include "widgets/toolbox/tabs/properties_tab.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/flow_layout.h"
#include "widgets/toolbox/tabs/add_tag_dialog.h"
#include "widgets/toolbox/tabs/properties_texts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("PropertiesTab");
using Accent = PropertiesColors::Accent;

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QString kindGlyph(NoteKind k) {
    switch (k) {
    case NoteKind::note: return QStringLiteral("▤");
    case NoteKind::task: return QStringLiteral("✔");
    case NoteKind::project: return QStringLiteral("▦");
    case NoteKind::meeting: return QStringLiteral("☷");
    case NoteKind::reference: return QStringLiteral("❐");
    case NoteKind::journal: return QStringLiteral("✎");
    }
    return QStringLiteral("▤");
}

QString historyLabel(const QString& action) {
    if (action == QLatin1String("dismissed")) return localized(QStringLiteral("Dismissed"), QStringLiteral("已完成"));
    if (action == QLatin1String("snoozed")) return localized(QStringLiteral("Snoozed"), QStringLiteral("已延后"));
    if (action == QLatin1String("auto_advanced")) return localized(QStringLiteral("Auto-advanced"), QStringLiteral("自动推进"));
    if (action == QLatin1String("rescheduled")) return localized(QStringLiteral("Reschedule"), QStringLiteral("改期"));
    return action;
}

// The tag chips' hues by position: blue, teal, purple, indigo, pink, cyan. Text in shade 700 on
// light paper; on dark paper shade 300, which stays readable there.
QColor chipHue(int index, bool dark, bool cross) {
    static constexpr QRgb kText[6] = {0xFF1976D2, 0xFF00796B, 0xFF7B1FA2, 0xFF303F9F, 0xFFC2185B, 0xFF0097A7};
    static constexpr QRgb kCross[6] = {0xFF1E88E5, 0xFF00897B, 0xFF8E24AA, 0xFF3949AB, 0xFFD81B60, 0xFF00ACC1};
    static constexpr QRgb kDark[6] = {0xFF64B5F6, 0xFF4DB6AC, 0xFFBA68C8, 0xFF7986CB, 0xFFF06292, 0xFF4DD0E1};
    const int i = index % 6;
    if (dark) return QColor::fromRgba(kDark[i]);
    return QColor::fromRgba(cross ? kCross[i] : kText[i]);
}

// The note's file: a vault note's nominal "<vault>/notes/<id>.md.enc", or the loose file.
QString filePathOf(const NoteEntry& n) {
    if (!n.isVaultNote()) return n.looseFile();
    return QDir(n.vaultDir()).filePath(QStringLiteral("notes/") + n.noteId().toString() + QStringLiteral(".md.enc"));
}

QToolButton* capsule(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAccessibleName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

}  // namespace

PropertiesTab::PropertiesTab(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("propertiesTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);
    content_ = new QWidget(scroll_);
    content_->setObjectName(QStringLiteral("propertiesContent"));
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(0);
    scroll_->setWidget(content_);

    titleRow_ = new QWidget(content_);
    auto* t = new QHBoxLayout(titleRow_);
    t->setContentsMargins(0, 10, 0, 0);
    t->setSpacing(6);
    title_ = new QLineEdit(titleRow_);
    title_->setObjectName(QStringLiteral("propertiesTitle"));
    title_->setFrame(false);
    title_->setAccessibleName(localized(QStringLiteral("Title"), QStringLiteral("标题")));
    title_->installEventFilter(this);
    connect(title_, &QLineEdit::editingFinished, this, &PropertiesTab::commitTitle);
    t->addWidget(title_, 1);
    pencil_ = new QLabel(QStringLiteral("✎"), titleRow_);
    t->addWidget(pencil_);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("propertiesNotice"));
    notice_->setAlignment(Qt::AlignCenter);
    notice_->hide();

    if (in_.note) title_->setText(in_.note->meta.title);
    rebuild();
    auto loading = loadFileStat();
    Q_UNUSED(loading);
}

PropertiesTab::~PropertiesTab() {
    // The field loses the keyboard as the widgets go; what owns the tab may be gone by then.
    title_->disconnect(this);
    if (dialog_) dialog_->close();
}

QWidget* PropertiesTab::notice() const { return notice_; }

AddTagDialog* PropertiesTab::addTagDialog() const { return dialog_.data(); }

void PropertiesTab::refresh() {
    if (in_.note && !title_->hasFocus() && title_->text() != in_.note->meta.title) title_->setText(in_.note->meta.title);
    rebuild();
}

void PropertiesTab::setNote(std::shared_ptr<NoteEntry> note) {
    const bool other = note != in_.note || (note && in_.note && filePathOf(*note) != filePathOf(*in_.note));
    in_.note = std::move(note);
    if (!other) {
        refresh();
        return;
    }
    // Another note: its title replaces what was being typed, and its file is looked at.
    title_->setText(in_.note ? in_.note->meta.title : QString());
    fileStat_.reset();
    rebuild();
    auto loading = loadFileStat();
    Q_UNUSED(loading);
}

void PropertiesTab::setPaperColorHex(const QString& hex) {
    if (hex == in_.paperColorHex) return;
    in_.paperColorHex = hex;
    rebuild();
}

void PropertiesTab::commitTitle() {
    if (!in_.note) return;
    const QString t = title_->text().trimmed();
    // A blank title is not committed (a rename to nothing would empty the links to the note):
    // the stored one shows again.
    if (t.isEmpty()) {
        title_->setText(in_.note->meta.title);
        return;
    }
    if (t != in_.note->meta.title && in_.onTitleChanged) in_.onTitleChanged(t);
}

QCoro::Task<void> PropertiesTab::loadFileStat() {
    if (!in_.note || !in_.loadFileStat) co_return;
    std::weak_ptr<bool> alive = alive_;
    const quint64 ticket = ++statTicket_;
    std::shared_ptr<NoteEntry> note = in_.note;
    std::optional<NoteFileStat> stat;
    try {
        auto looking = in_.loadFileStat(note);
        stat = co_await std::move(looking);
    } catch (const std::exception& e) {
        // What was shown before stays.
        log::info(kTag, QStringLiteral("Load stat failed: %1").arg(errorText(e)));
        co_return;
    }
    if (alive.expired() || ticket != statTicket_ || note != in_.note) co_return;
    fileStat_ = stat && stat->size >= 1 ? stat : std::nullopt;
    rebuild();
}

void PropertiesTab::styleTitle(const PropertiesColors& c) {
    title_->setStyleSheet(QStringLiteral("QLineEdit{color:%1;background:transparent;border:none;border-bottom:1px solid transparent;"
                                         "font-size:18px;font-weight:bold;padding:2px 0;}"
                                         "QLineEdit:focus{border-bottom:2px solid %2;}")
                              .arg(css(c.main), css(withOpacity(c.main, 0.6 * c.main.alphaF()))));
    QPalette pal = title_->palette();
    pal.setColor(QPalette::PlaceholderText, c.secondary);
    title_->setPalette(pal);
    title_->setPlaceholderText(title_->hasFocus() ? localized(QStringLiteral("Enter title..."), QStringLiteral("输入标题..."))
                                                  : localized(QStringLiteral("Untitled"), QStringLiteral("未命名")));
    pencil_->setStyleSheet(QStringLiteral("color:%1;font-size:16px;background:transparent;").arg(css(c.secondary)));
    pencil_->setVisible(!title_->hasFocus());
}

bool PropertiesTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        styleTitle(PropertiesColors::fromPaper(in_.paperColorHex));
    return QWidget::eventFilter(watched, event);
}

void PropertiesTab::rebuild() {
    // The control that had the keys gets them back in the new build (found by its name).
    QWidget* focused = QApplication::focusWidget();
    const QString focusName = focused && focused != title_ && isAncestorOf(focused) ? focused->objectName() : QString();
    for (QWidget* old : {head_, body_}) {
        if (!old) continue;
        // A control of the old build may be the one whose click got here.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    head_ = body_ = nullptr;
    kind_ = due_ = pin_ = hidden_ = addTag_ = nullptr;
    tagRemoves_.clear();
    while (column_->count()) delete column_->takeAt(0);
    const PropertiesColors c = PropertiesColors::fromPaper(in_.paperColorHex);
    QPalette pal = content_->palette();
    pal.setColor(QPalette::Window, c.paper);
    content_->setPalette(pal);
    content_->setAutoFillBackground(true);
    styleTitle(c);
    titleRow_->setVisible(bool(in_.note));
    if (!in_.note) return;

    head_ = buildHead(c);
    column_->addWidget(head_);
    column_->addWidget(titleRow_);
    body_ = new QWidget(content_);
    auto* b = new QVBoxLayout(body_);
    b->setContentsMargins(0, 16, 0, 0);
    b->setSpacing(20);
    b->addWidget(buildQuickActions(c));
    b->addWidget(buildTags(c));
    properties::CardInputs cards;
    cards.meta = &in_.note->meta;
    cards.path = filePathOf(*in_.note);
    cards.body = in_.bodyTextProvider ? in_.bodyTextProvider() : QString();
    cards.fileStat = fileStat_;
    cards.nowMs = Clock::current().nowMs();
    cards.pickCreatedDate = in_.onPickCreatedDate;
    cards.toggleNoteLock = in_.onToggleNoteLock;
    cards.showHistory = in_.onShowHistory;
    std::weak_ptr<bool> alive = alive_;
    cards.copy = [this, alive](const QString& text, const QString& label) {
        if (alive.expired()) return;
        QGuiApplication::clipboard()->setText(text);
        showNotice(localized(QStringLiteral("%1 copied"), QStringLiteral("%1 已复制")).arg(label));
    };
    b->addWidget(properties::statsCard(c, cards, body_));
    b->addWidget(properties::timelineCard(c, cards, body_));
    b->addWidget(properties::securityCard(c, cards, body_));
    b->addWidget(properties::historyCard(c, cards, body_));
    b->addWidget(properties::pathCard(c, cards, body_));
    column_->addWidget(body_);
    column_->addStretch(1);
    if (!focusName.isEmpty())
        if (QWidget* again = content_->findChild<QWidget*>(focusName); again && again->focusPolicy() != Qt::NoFocus) again->setFocus();
}

QWidget* PropertiesTab::buildHead(const PropertiesColors& c) {
    const NoteMeta& m = in_.note->meta;
    auto* w = new QWidget(content_);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->setContentsMargins(0, 0, 0, 0);
    kind_ = capsule(kindGlyph(m.kind) + QLatin1Char(' ') + noteKindLabel(m.kind) + QStringLiteral(" ▾"),
                    localized(QStringLiteral("Kind: %1"), QStringLiteral("类型: %1")).arg(noteKindLabel(m.kind)), w);
    kind_->setObjectName(QStringLiteral("propertiesKind"));
    kind_->setPopupMode(QToolButton::InstantPopup);
    kind_->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border:none;border-radius:11px;padding:3px 10px;font-size:11px;font-weight:600;}"
                                        "QToolButton::menu-indicator{image:none;width:0;}QToolButton:focus{border:1px solid %1;}")
                             .arg(css(c.main), css(withOpacity(c.main, 0.12 * c.main.alphaF()))));
    auto* menu = new QMenu(kind_);
    menu->setObjectName(QStringLiteral("propertiesKindMenu"));
    menu->setStyleSheet(QStringLiteral("QMenu{background:%1;color:%2;border-radius:12px;padding:4px;}QMenu::item{padding:0 14px;min-height:48px;font-size:13px;}"
                                       "QMenu::item:selected{background:%3;}")
                            .arg(css(c.paper), css(c.main), css(withOpacity(c.main, 0.08 * c.main.alphaF()))));
    for (NoteKind k : allNoteKinds()) {
        const bool current = k == m.kind;
        QAction* a = menu->addAction(kindGlyph(k) + QStringLiteral("   ") + noteKindLabel(k) + (current ? QStringLiteral("   ✓") : QString()));
        QFont f = a->font();
        f.setWeight(current ? QFont::DemiBold : QFont::Normal);
        a->setFont(f);
        connect(a, &QAction::triggered, this, [this, k] { pickKind(k); });
    }
    kind_->setMenu(menu);
    badgeRow->addWidget(kind_);
    badgeRow->addStretch(1);
    col->addLayout(badgeRow);

    if (m.kind == NoteKind::task) {
        col->addSpacing(8);
        const qint64 now = Clock::current().nowMs();
        const std::optional<qint64> dueMs = m.dueDateMs;
        QString glyph = QStringLiteral("▣");
        QColor colour = c.secondary;
        int weight = 400;
        if (dueMs && *dueMs < now) {
            glyph = QStringLiteral("⚠");
            colour = QColor(0xEF, 0x53, 0x50);  // red 400
            weight = 600;
        } else if (dueMs && *dueMs - now <= 86'400'000) {
            glyph = QStringLiteral("◷");
            colour = QColor(0xFF, 0xA7, 0x26);  // orange 400
            weight = 600;
        }
        const QString text = properties::dueText(dueMs, now);
        due_ = capsule(glyph + QLatin1Char(' ') + text, text, w);
        due_->setObjectName(QStringLiteral("propertiesDue"));
        due_->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:transparent;border:none;font-size:12px;font-weight:%2;padding:2px 0;}"
                                           "QToolButton:focus{border-bottom:1px solid %1;}")
                                .arg(css(colour))
                                .arg(weight));
        connect(due_, &QToolButton::clicked, this, [this] {
            auto opening = openReminderDialog();
            Q_UNUSED(opening);
        });
        auto* dueRow = new QHBoxLayout;
        dueRow->addWidget(due_);
        dueRow->addStretch(1);
        col->addLayout(dueRow);
    }

    const QList<ReminderHistoryEntry> history = (m.remindAtMs || m.remindFiredMs) && in_.reminderHistory
                                                    ? in_.reminderHistory(in_.note->id(), kHistoryShown).mid(0, kHistoryShown)
                                                    : QList<ReminderHistoryEntry>();
    if (!history.isEmpty()) {
        col->addSpacing(10);
        const QString caption = localized(QStringLiteral("Reminder history"), QStringLiteral("提醒历史"));
        auto* toggle = capsule(QStringLiteral("⟲ ") + caption, caption, w);
        toggle->setObjectName(QStringLiteral("reminderHistory"));
        toggle->setCheckable(true);
        toggle->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:transparent;border:none;font-size:12px;font-weight:500;}").arg(css(c.secondary)));
        col->addWidget(toggle, 0, Qt::AlignLeft);
        auto* list = new QWidget(w);
        auto* l = new QVBoxLayout(list);
        l->setContentsMargins(18, 4, 0, 0);
        for (const ReminderHistoryEntry& e : history) {
            auto* line = new QLabel(historyLabel(e.action) + QStringLiteral("   ") +
                                        properties::shortDate(QDateTime::fromMSecsSinceEpoch(e.actionAtMs)),
                                    list);
            line->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(css(c.secondary)));
            l->addWidget(line);
        }
        list->hide();
        col->addWidget(list);
        connect(toggle, &QToolButton::toggled, list, &QWidget::setVisible);
    }
    return w;
}

QWidget* PropertiesTab::buildQuickActions(const PropertiesColors& c) {
    const NoteMeta& m = in_.note->meta;
    auto* w = new QWidget(body_);
    auto* flow = new FlowLayout(w, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    auto button = [&](Accent accent, const QString& glyph, const QString& label, bool active, const QString& name, std::function<void()> tap) {
        const QColor a = c.accent(accent);
        const QColor fg = active ? a : withOpacity(c.main, 0.5 * c.main.alphaF());
        QToolButton* b = capsule(glyph + QLatin1Char(' ') + label, label, w);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setChecked(active);
        b->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border:1px solid %3;border-radius:16px;padding:6px 12px;font-size:12px;font-weight:500;}"
                                        "QToolButton:focus{border:1px solid %1;}")
                             .arg(css(fg), css(active ? withOpacity(a, 0.12) : withOpacity(c.main, 0.04 * c.main.alphaF())),
                                  css(active ? withOpacity(a, 0.3) : QColor(Qt::transparent))));
        connect(b, &QToolButton::clicked, this, [tap = std::move(tap)] {
            if (tap) tap();
        });
        flow->addWidget(b);
        return b;
    };
    pin_ = button(Accent::orange, QStringLiteral("⚲"),
                  m.pinned ? localized(QStringLiteral("Pinned"), QStringLiteral("已置顶")) : localized(QStringLiteral("Pin"), QStringLiteral("置顶")),
                  m.pinned, QStringLiteral("propertiesPin"), in_.onTogglePin);
    hidden_ = button(Accent::grey, m.hidden ? QStringLiteral("◌") : QStringLiteral("◉"),
                     m.hidden ? localized(QStringLiteral("Hidden"), QStringLiteral("已隐藏")) : localized(QStringLiteral("Visible"), QStringLiteral("可见")),
                     m.hidden, QStringLiteral("propertiesHidden"), in_.onToggleHidden);
    return w;
}

QWidget* PropertiesTab::buildTags(const PropertiesColors& c) {
    auto* w = new QWidget(body_);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(properties::sectionHeader(localized(QStringLiteral("Tags"), QStringLiteral("标签")), QStringLiteral("#"), c.secondary, w));
    auto* row = new QWidget(w);
    auto* flow = new FlowLayout(row, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const QStringList tags = in_.note->meta.legacyTags();
    for (int i = 0; i < tags.size(); ++i) {
        const QString tag = tags[i];
        const QColor text = chipHue(i, c.dark, false), cross = chipHue(i, c.dark, true);
        auto* chip = new QFrame(row);
        chip->setObjectName(QStringLiteral("tagChip"));
        chip->setStyleSheet(QStringLiteral("QFrame#tagChip{background:%1;border:1px solid %2;border-radius:14px;}")
                                .arg(css(withOpacity(cross, 0.10)), css(withOpacity(cross, 0.20))));
        auto* h = new QHBoxLayout(chip);
        h->setContentsMargins(10, 3, 4, 3);
        h->setSpacing(2);
        auto* name = new QLabel(tag, chip);
        name->setStyleSheet(QStringLiteral("color:%1;font-size:12px;font-weight:500;background:transparent;").arg(css(text)));
        h->addWidget(name);
        QToolButton* remove = capsule(QStringLiteral("×"), localized(QStringLiteral("Remove tag %1"), QStringLiteral("移除标签 %1")).arg(tag), chip);
        remove->setObjectName(QStringLiteral("removeTag_%1").arg(i));
        remove->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:transparent;border:none;font-size:14px;padding:0 4px;}"
                                             "QToolButton:focus{border:1px solid %1;border-radius:7px;}")
                                  .arg(css(cross)));
        connect(remove, &QToolButton::clicked, this, [this, tag] { removeTag(tag); });
        h->addWidget(remove);
        tagRemoves_ << remove;
        flow->addWidget(chip);
    }
    addTag_ = capsule(QStringLiteral("+ ") + localized(QStringLiteral("Add"), QStringLiteral("添加")),
                      localized(QStringLiteral("Add tag"), QStringLiteral("添加标签")), row);
    addTag_->setObjectName(QStringLiteral("propertiesAddTag"));
    addTag_->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border:1px solid %3;border-radius:14px;padding:4px 10px;font-size:12px;}"
                                          "QToolButton:focus{border:1px solid %1;}")
                               .arg(css(c.secondary), css(withOpacity(c.main, 0.05 * c.main.alphaF())), css(withOpacity(c.main, 0.15 * c.main.alphaF()))));
    connect(addTag_, &QToolButton::clicked, this, &PropertiesTab::openAddTagDialog);
    flow->addWidget(addTag_);
    col->addWidget(row);
    return w;
}

void PropertiesTab::pickKind(NoteKind kind) {
    // The same kind, or a dismissed menu, changes nothing.
    if (!in_.note || kind == in_.note->meta.kind) return;
    if (in_.onKindChanged) in_.onKindChanged(kind);
}

void PropertiesTab::addTag(const QString& tag) {
    if (!in_.note) return;
    const QStringList current = in_.note->meta.legacyTags();
    // The tag service resolves names ignoring case: "work" beside "Work" would be one tag twice.
    if (current.contains(tag, Qt::CaseInsensitive)) return;
    if (in_.onTagsChanged) in_.onTagsChanged(current + QStringList{tag});
}

void PropertiesTab::removeTag(const QString& tag) {
    if (!in_.note) return;
    QStringList copy = in_.note->meta.legacyTags();
    const qsizetype at = copy.indexOf(tag);
    if (at < 0) return;
    copy.removeAt(at);
    if (in_.onTagsChanged) in_.onTagsChanged(copy);
}

void PropertiesTab::openAddTagDialog() {
    if (!in_.note || dialog_) return;
    const PropertiesColors c = PropertiesColors::fromPaper(in_.paperColorHex);
    AddTagDialog::Inputs d;
    d.background = c.paper;
    d.text = c.main;
    d.secondary = c.secondary;
    d.currentTags = in_.note->meta.legacyTags();
    d.knownTags = in_.knownTags;
    if (in_.recommend) {
        d.recommend = [recommend = in_.recommend, note = in_.note, tags = d.currentTags] { return recommend(note, tags); };
    }
    d.tagColor = in_.tagColor;
    std::weak_ptr<bool> alive = alive_;
    d.onAdd = [this, alive](const QString& tag) {
        if (!alive.expired()) addTag(tag);
    };
    dialog_ = new AddTagDialog(std::move(d), window());
    dialog_->open();
}

QCoro::Task<void> PropertiesTab::openReminderDialog() {
    if (!in_.note || !in_.showReminderDialog) co_return;
    std::weak_ptr<bool> alive = alive_;
    const NoteMeta& m = in_.note->meta;
    NoteReminderRequest request;
    if (m.remindAtMs)
        request.initialTime = QDateTime::fromMSecsSinceEpoch(*m.remindAtMs);
    else
        request.initialTime = m.dueDate();
    std::optional<NoteReminderResult> result;
    auto showing = in_.showReminderDialog(std::move(request));
    result = co_await std::move(showing);
    // Dismissed, or no one to tell (a sub-window): nothing changes.
    if (!result || alive.expired() || !in_.onReminderChanged) co_return;
    in_.onReminderChanged(*result);
}

void PropertiesTab::showNotice(const QString& text) {
    const PropertiesColors c = PropertiesColors::fromPaper(in_.paperColorHex);
    notice_->setText(text);
    notice_->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:8px;padding:6px 12px;font-size:12px;")
                               .arg(css(c.dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x33, 0x33, 0x33)),
                                    css(c.dark ? QColor(0x22, 0x22, 0x22) : QColor(Qt::white))));
    notice_->adjustSize();
    notice_->move((width() - notice_->width()) / 2, height() - notice_->height() - 16);
    notice_->show();
    notice_->raise();
    std::weak_ptr<bool> alive = alive_;
    noticeTimer_.start(1000, [this, alive] {
        if (!alive.expired()) notice_->hide();
    });
}

void PropertiesTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (notice_->isVisible()) notice_->move((width() - notice_->width()) / 2, height() - notice_->height() - 16);
}

void PropertiesTab::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        title_->setAccessibleName(localized(QStringLiteral("Title"), QStringLiteral("标题")));
        rebuild();
    }
}

}  // namespace skerrow
