#include "config/s.h"
#include "l10n/app_localizations.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

using namespace settings_rows;

namespace {

QString pair(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

struct KindRow {
    NoteKind kind;
    const char* en;
    const char* zh;
    const char* icon;
};

const QList<KindRow>& kindRows() {
    static const QList<KindRow> rows{{NoteKind::note, "Note", "笔记", "📄"},
                                     {NoteKind::task, "Task", "任务", "✔"},
                                     {NoteKind::project, "Project", "项目", "▦"},
                                     {NoteKind::meeting, "Meeting", "会议", "💬"},
                                     {NoteKind::reference, "Reference", "资料", "📖"},
                                     {NoteKind::journal, "Journal", "日志", "📅"}};
    return rows;
}

const KindRow& rowOf(NoteKind kind) {
    for (const KindRow& r : kindRows())
        if (r.kind == kind) return r;
    return kindRows().first();
}

QString muted(const QString& text) { return text; }

// The migration report over the window: header with the dry-run badge, times, counts and
// one row per note.
QWidget* reportPanel(const MigrationReport& report) {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("migrationReport"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    panel->setMinimumSize(420, 320);
    panel->setMaximumSize(600, 500);
    auto* col = new QVBoxLayout(panel);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("📄 ") + pair("View Report", "查看报告"), panel);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    head->addWidget(title);
    if (report.dryRun) {
        auto* badge = new QLabel(QStringLiteral("DRY RUN"), panel);
        badge->setObjectName(QStringLiteral("dryRunBadge"));
        badge->setStyleSheet(QStringLiteral("padding: 1px 6px; border-radius: 6px; background: palette(midlight);"));
        head->addWidget(badge);
    }
    head->addStretch(1);
    auto* x = new QToolButton(panel);
    x->setText(QStringLiteral("✕"));
    x->setAccessibleName(pair("Close", "关闭"));
    head->addWidget(x);
    col->addLayout(head);
    auto when = [](const QString& iso) {
        const QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
        return t.isValid() ? formatDateTime(t) : iso;
    };
    col->addWidget(
        new QLabel(localized(QStringLiteral("Started: "), QStringLiteral("开始于：")) + when(report.startedAt), panel));
    if (report.completedAt)
        col->addWidget(new QLabel(
            localized(QStringLiteral("Completed: "), QStringLiteral("完成于：")) + when(*report.completedAt), panel));
    auto* chips = new QHBoxLayout;
    const MigrationSummary& sum = report.summary;
    chips->addWidget(new StatusChip(pair("Total", "总计"), sum.total, panel->palette().color(QPalette::Mid), panel));
    chips->addWidget(new StatusChip(pair("Success", "成功"), sum.success, QColor(0x2E7D32), panel));
    chips->addWidget(new StatusChip(pair("Failed", "失败"), sum.failed, QColor(0xBA1A1A), panel));
    chips->addWidget(new StatusChip(pair("Skipped", "已跳过"), sum.skipped, QColor(0x7D5260), panel));
    chips->addStretch(1);
    col->addLayout(chips);
    auto* list = new QListWidget(panel);
    list->setObjectName(QStringLiteral("migrationResults"));
    list->setAccessibleName(pair("Results", "结果"));
    for (const NoteMigrationResult& r : report.results) {
        const QString mark = !r.success ? QStringLiteral("✖") : r.skipped ? QStringLiteral("⏭") : QStringLiteral("✔");
        QString line = mark + QLatin1Char(' ') + r.title;
        if (r.errorReason)
            line += QStringLiteral("\n    ") + *r.errorReason;
        else if (r.oldSizeBytes && r.newSizeBytes)
            line += QStringLiteral("\n    ") + formatBytes(*r.oldSizeBytes) + QStringLiteral(" → ") + formatBytes(*r.newSizeBytes);
        auto* item = new QListWidgetItem(line, list);
        item->setData(Qt::AccessibleTextRole, line);
    }
    col->addWidget(list, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(pair("Close", "关闭"), panel);
    bottom->addWidget(close);
    col->addLayout(bottom);
    auto dismiss = [panel] {
        if (ModalOverlay* o = ModalOverlay::of(panel)) o->dismiss();
    };
    QObject::connect(x, &QToolButton::clicked, panel, dismiss);
    QObject::connect(close, &QPushButton::clicked, panel, dismiss);
    return panel;
}

QCoro::Task<void> runMigration(SettingsDialog* d, bool dryRun) {
    MigrationSectionState& m = d->migration();
    if (m.running || !d->inputs().migrate) co_return;
    const std::weak_ptr<bool> alive = d->alive();
    m.running = true;
    m.current = 0;
    m.total = 0;
    m.title.clear();
    d->rebuild();
    auto progress = [d, alive](int i, int n, QString title) {
        if (alive.expired()) return;
        d->migration().current = i;
        d->migration().total = n;
        d->migration().title = std::move(title);
        d->rebuild();
    };
    QString failure;
    std::optional<MigrationReport> report;
    try {
        auto pass = d->inputs().migrate(dryRun, progress);
        report = co_await std::move(pass);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (alive.expired()) co_return;
    d->migration().running = false;
    d->rebuild();
    const auto snack = d->inputs().snack;
    if (!report) {
        if (snack) snack(pair("Migration failed: ", "迁移失败: ") + failure, true);
        co_return;
    }
    co_await d->migration().refreshStatus();
    if (alive.expired() || !snack) co_return;
    const MigrationSummary& s = report->summary;
    snack(pair("Migration Complete", "迁移完成") + QStringLiteral(": ") +
              localized(QStringLiteral("Success %1, Failed %2, Skipped %3"), QStringLiteral("成功 %1，失败 %2，跳过 %3"))
                  .arg(s.success)
                  .arg(s.failed)
                  .arg(s.skipped),
          false);
}

QCoro::Task<void> showReport(SettingsDialog* d) {
    const std::optional<MigrationReport> report =
        d->inputs().latestMigrationReport ? d->inputs().latestMigrationReport() : std::nullopt;
    if (!report) {
        if (d->inputs().snack) d->inputs().snack(pair("No migration report available", "暂无迁移报告"), false);
        co_return;
    }
    co_await DialogService::showPanel(d->window(), reportPanel(*report), true);
}

}  // namespace

QString settings_rows::defaultKindLabel(NoteKind kind, const QString& languageCode) {
    const KindRow& r = rowOf(kind);
    if (languageCode == QLatin1String("zh") && S::isLoaded() && S::current().localeName().startsWith(QLatin1String("zh")))
        return QString::fromUtf8(r.zh);
    return QString::fromUtf8(r.en);
}

KindCustomizations settings_rows::withKindNames(KindCustomizations names, NoteKind kind, const QString& english,
                                                const QString& chinese) {
    const QString en = english.trimmed();
    const QString zh = chinese.trimmed();
    const QString key = noteKindName(kind);
    if (en.isEmpty() && zh.isEmpty()) {
        names.remove(key);
        return names;
    }
    KindCustomization c;
    if (!zh.isEmpty()) c.displayNameZh = zh;
    if (!en.isEmpty()) c.displayNameEn = en;
    names.insert(key, c);
    return names;
}

QString settings_rows::formatDateTime(const QDateTime& at) { return at.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

QString settings_rows::formatBytes(qint64 n) {
    if (n < 1024) return QStringLiteral("%1 B").arg(n);
    if (n < 1048576) return QStringLiteral("%1 KB").arg(double(n) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(n) / 1048576.0, 0, 'f', 2);
}

QCoro::Task<void> MigrationSectionState::refreshStatus() {
    const auto read = dialog_.inputs().migrationStatus;
    if (!read) co_return;
    const std::weak_ptr<bool> alive = dialog_.alive();
    std::optional<MigrationStatus> now;
    try {
        auto reading = read();
        now = co_await std::move(reading);
    } catch (const std::exception&) {
        co_return;  // the status stays as it was
    }
    if (alive.expired()) co_return;
    status = now;
    if (dialog_.currentSection() == SettingsDialog::Section::extensions) dialog_.rebuild();
}

void buildNoteKindSection(SettingsPage& page) {
    SettingsDialog* d = &page.dialog();
    const AppSettings& s = page.s();
    SettingsCard* card = page.addCard(pair("Note Types", "笔记类型"));
    noteRow(card, pair("Customize display names for the 6 note types (leave blank to use defaults)",
                       "自定义 6 种笔记类型的显示名称（留空使用默认值）"));
    card->addDivider();
    const QString titleLanguage = s.locale == QLatin1String("zh") ? QStringLiteral("zh") : QStringLiteral("en");
    for (const KindRow& r : kindRows()) {
        const QString name = noteKindName(r.kind);
        const KindCustomization current = s.kindCustomizations.value(name);
        auto* box = new QWidget(card);
        box->setObjectName(QStringLiteral("kind-") + name);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        const QString key = QStringLiteral("kindOpen-") + name;
        const bool open = d->typedNumbers().contains(key);
        auto* head = new QToolButton(box);
        head->setCheckable(true);
        head->setChecked(open);
        head->setToolButtonStyle(Qt::ToolButtonTextOnly);
        const QString title = defaultKindLabel(r.kind, titleLanguage);
        head->setText(QString::fromUtf8(r.icon) + QStringLiteral("  ") + title + QStringLiteral("   ") + name +
                      (open ? QStringLiteral("  ▾") : QStringLiteral("  ▸")));
        head->setAccessibleName(title);
        head->setAccessibleDescription(name);
        head->setAutoRaise(true);
        QObject::connect(head, &QToolButton::clicked, head, [d, key](bool on) {
            if (on)
                d->typedNumbers()[key] = QStringLiteral("1");
            else
                d->typedNumbers().remove(key);
            d->rebuild();
        });
        col->addWidget(head);
        if (open) {
            const QString en = current.displayNameEn.value_or(QString());
            const QString zh = current.displayNameZh.value_or(QString());
            auto field = [&](const QString& label, const QString& hint, const QString& text, bool chinese) {
                auto* l = new QLabel(label, box);
                auto* e = new QLineEdit(text, box);
                e->setObjectName(QStringLiteral("kind-%1-%2").arg(name, chinese ? QStringLiteral("zh") : QStringLiteral("en")));
                e->setAccessibleName(label + QStringLiteral(" (") + title + QLatin1Char(')'));
                e->setPlaceholderText(hint);
                e->setClearButtonEnabled(!text.isEmpty());
                e->setCursorPosition(int(text.size()));
                l->setBuddy(e);
                const NoteKind kind = r.kind;
                // Each edit stores at once, with the other name as the row was built.
                QObject::connect(e, &QLineEdit::textChanged, e, [d, kind, chinese, en, zh](const QString& t) {
                    const KindCustomizations next = chinese ? withKindNames(d->settings().kindCustomizations, kind, en, t)
                                                            : withKindNames(d->settings().kindCustomizations, kind, t, zh);
                    if (next != d->settings().kindCustomizations) d->applyPatch({.kindCustomizations = next});
                });
                col->addWidget(l);
                col->addWidget(e);
            };
            field(pair("Chinese Name", "中文显示名"), defaultKindLabel(r.kind, QStringLiteral("zh")), zh, true);
            field(pair("English Name", "英文显示名"), defaultKindLabel(r.kind, QStringLiteral("en")), en, false);
        }
        card->addRow(box);
    }
}

void buildExtensionsSection(SettingsPage& page) {
    const AppLocalizations& t = S::current();
    SettingsDialog* d = &page.dialog();
    SettingsCard* card = page.addCard(t.settings_section_extensions());
    QCheckBox* primary = switchRow(card, t.ext_primary_json(), t.ext_primary_json_on(), true, [](bool) {});
    primary->setEnabled(false);
    card->addDivider();
    auto* info = new QLabel(QStringLiteral("⇄ ") + t.ext_data_migration(), card);
    card->addRow(info);
    noteRow(card, muted(t.ext_migration_desc()));
    const MigrationSectionState& m = d->migration();
    const QColor accent = d->palette().color(QPalette::Highlight);
    if (m.status) {
        const MigrationStatus& st = *m.status;
        if (st.needsMigration == 0) {
            auto* done = new QLabel(QStringLiteral("✔ ") + t.ext_all_migrated(), card);
            done->setObjectName(QStringLiteral("allMigrated"));
            done->setStyleSheet(QStringLiteral("color: palette(highlight);"));
            card->addRow(done);
        } else {
            card->addRow(new QLabel(t.ext_migration_status() + QLatin1Char(':'), card));
            auto* chips = new QWidget(card);
            chips->setObjectName(QStringLiteral("migrationChips"));
            auto* row = new QHBoxLayout(chips);
            row->setContentsMargins(0, 0, 0, 0);
            const int canMigrate = st.needsMigration - st.requiresNp;
            row->addWidget(new StatusChip(t.ext_migrated(), st.alreadyMigrated, accent, chips));
            row->addWidget(new StatusChip(t.ext_pending(), canMigrate - st.npUnlocked, QColor(0x7D5260), chips));
            if (st.npUnlocked > 0) row->addWidget(new StatusChip(t.ext_np_unlocked(), st.npUnlocked, QColor(0x2E7D32), chips));
            if (st.requiresNp > 0) row->addWidget(new StatusChip(t.ext_requires_np(), st.requiresNp, QColor(0xBA1A1A), chips));
            row->addStretch(1);
            card->addRow(chips);
            auto* bar = new QProgressBar(card);
            bar->setRange(0, 100);
            bar->setValue(st.total > 0 ? int(100.0 * st.alreadyMigrated / st.total) : 100);
            bar->setAccessibleName(t.ext_migration_status());
            card->addRow(bar);
        }
    }
    if (m.running) {
        auto* running = new QLabel(t.ext_migration_running(), card);
        running->setStyleSheet(QStringLiteral("color: palette(highlight);"));
        card->addRow(running);
        card->addRow(new QLabel(t.ext_migration_progress(m.current, m.total), card));
        if (!m.title.isEmpty()) {
            auto* title = new QLabel(card);
            title->setText(title->fontMetrics().elidedText(m.title, Qt::ElideRight, 400));
            card->addRow(title);
        }
        auto* bar = new QProgressBar(card);
        if (m.total < 1)
            bar->setRange(0, 0);
        else {
            bar->setRange(0, m.total);
            bar->setValue(m.current);
        }
        card->addRow(bar);
    }
    if (m.status && m.status->needsMigration > 0) {
        auto* buttons = new QWidget(card);
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        auto* dry = new QPushButton(QStringLiteral("👁 ") + t.ext_dry_run(), buttons);
        dry->setAccessibleName(t.ext_dry_run());
        dry->setEnabled(!m.running);
        auto* run = new QPushButton(QStringLiteral("▶ ") + t.ext_execute(), buttons);
        run->setAccessibleName(t.ext_execute());
        run->setDefault(true);
        run->setEnabled(!m.running);
        QObject::connect(dry, &QPushButton::clicked, dry, [d] {
            auto task = runMigration(d, true);
            Q_UNUSED(task);
        });
        QObject::connect(run, &QPushButton::clicked, run, [d] {
            auto task = runMigration(d, false);
            Q_UNUSED(task);
        });
        row->addWidget(dry);
        row->addWidget(run);
        row->addStretch(1);
        card->addRow(buttons);
    }
    QPushButton* report = actionRow(card, QStringLiteral("📄"), t.ext_view_report(), {}, [d] {
        auto task = showReport(d);
        Q_UNUSED(task);
    });
    report->setEnabled(!m.running);
    card->addDivider();
    QPushButton* off = actionRow(card, QStringLiteral("🛠"), t.dev_mode_deactivate(), {},
                                 [d] { d->applyPatch({.devModeEnabled = false}); });
    off->setFlat(false);
}

}  // namespace skerrow
