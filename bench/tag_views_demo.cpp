// tag_views_demo: the note list's tag and date views on a sample vault, as screenshots.
//
//   tag_views_demo --shots DIR [--lang en|zh]
//
// Saves into DIR: hierarchy.png (the tags dimension's tag graph with counts), paths.png (the
// tag-path tree), path-menu.png (a path row's menu), dates.png (the date tree), facet.png
// (the Category view with a tag selected and its results), usage.png (the Frequent view with an
// expanded tag), calendar.png (the month), calendar-labels.png (the month with its lunar labels
// in Chinese, its US holidays in English), calendar-reminders.png (the day's reminder cards),
// sort-menu.png (the sort menu), filter.png (the filter panel with chips set), filter-resizing.png
// and filter-task.png (the panel growing for the status card, and grown) and sheet.png (the
// all-tags sheet). Settings and the vault live in a temporary folder.
// Exit codes: 0 done, 1 failed, 2 bad input.

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "core/tags/tag_service_v2.h"
#include "platform/app_paths.h"
#include "services/explorer/list_query.h"
#include "services/explorer/note_list_engine.h"
#include "services/explorer/tag_tree_builder.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "ui/sidebar/all_tags_sheet.h"
#include "ui/sidebar/filter_panel.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "ui/sidebar/views/calendar_month_view.h"
#include "ui/sidebar/views/tag_tree_view.h"
#include "ui/sidebar/views/tag_usage_view.h"
#include "ui/sidebar/views/tag_views_body.h"
#include "utils/wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: tag_views_demo --shots DIR [--lang en|zh]\n"
    "  --shots DIR   save screenshots (PNG) of the tag and date views into DIR\n"
    "  --lang en|zh  the language of the screenshots (default en)\n";

int fail(const QString& message, int code = 1) {
    std::fprintf(stderr, "tag_views_demo: %s\n", message.toUtf8().constData());
    if (code == 2) std::fputs(kUsage, stderr);
    return code;
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QCoro::Task<std::optional<QString>> answer(QString password) { co_return password; }

struct Sample {
    const char* en;
    const char* zh;
    std::vector<std::pair<const char*, const char*>> tags;
    int daysAgo;
    bool pinned;
};

int shots(const QString& dir, const QString& lang) {
    QDir().mkpath(dir);
    QTemporaryDir data;
    AppPaths::setAppDataDirOverride(data.filePath(QStringLiteral("app")));
    ScopedLocalization language(lang);
    const QString vault = data.filePath(QStringLiteral("vault"));
    QDir().mkpath(vault);
    VaultSession::Options o;
    o.vaultPath = vault;
    o.passwordPrompt = [](QString) { return answer(QStringLiteral("demo password")); };
    o.derivedIndex = VaultSession::DerivedIndexStart::off;
    std::shared_ptr<VaultSession> session = waitForTask(VaultSession::open(std::move(o)));
    const std::vector<Sample> samples = {
        {"Quarterly plan", "季度计划", {{"Work", "工作"}, {"Plans", "计划"}}, 0, true},
        {"Hiring notes", "招聘笔记", {{"Work", "工作"}, {"Team", "团队"}}, 1, false},
        {"Roadmap draft", "路线图草稿", {{"Work", "工作"}, {"Plans", "计划"}, {"Q1", "一季度"}}, 2, false},
        {"Morning run", "晨跑", {{"Health", "健康"}}, 3, false},
        {"Yoga routine", "瑜伽", {{"Health", "健康"}}, 9, false},
        {"Lisbon trip", "里斯本之旅", {{"Travel", "旅行"}}, 12, false},
        {"Packing list", "行李清单", {{"Travel", "旅行"}, {"Plans", "计划"}}, 12, false},
        {"Reading list", "书单", {{"Learning", "学习"}}, 20, false},
        {"Rust course", "课程笔记", {{"Learning", "学习"}, {"Code", "编程"}}, 35, false},
        {"Budget 2027", "预算", {{"Finance", "财务"}}, 40, false},
        {"Sketch ideas", "草图灵感", {{"Design", "设计"}}, 60, false},
        {"Loose thought", "随想", {}, 70, false},
    };
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const Sample& s : samples) {
        notes::CreateRequest r;
        r.title = localized(QString::fromUtf8(s.en), QString::fromUtf8(s.zh));
        r.markdown = r.title.value_or(QString());
        for (const auto& [en, zh] : s.tags) r.tagNames << localized(QString::fromUtf8(en), QString::fromUtf8(zh));
        const QString id = waitForTask(session->notes().create(std::move(r))).noteId;
        const qint64 at = now - qint64(s.daysAgo) * 86'400'000;
        const bool pinned = s.pinned;
        EncryptedRepo::MutatorList edits;
        edits.emplace_back(id, [at, pinned](IndexRecord& rec) {
            rec.created = at;
            rec.updated = at;
            rec.pinned = pinned;
        });
        waitForTask(session->store().batchUpdateMeta(std::move(edits), true));
    }
    TagServiceV2& tags = session->tags();
    const auto name = [](const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); };
    const QString work = name("Work", "工作"), plans = name("Plans", "计划"), team = name("Team", "团队");
    for (const QString& t : {work, plans, team, name("Health", "健康"), name("Travel", "旅行")})
        if (!tags.getTag(t)) waitForTask(tags.createTag(t, t));
    waitForTask(tags.addParent(plans, work));
    waitForTask(tags.addParent(team, work));
    waitForTask(tags.setStyle(work, TagStyle::semanticStyle(SemanticColor::work)));
    waitForTask(tags.setStyle(name("Health", "健康"), TagStyle::semanticStyle(SemanticColor::health)));
    waitForTask(tags.setStyle(name("Travel", "旅行"), TagStyle::semanticStyle(SemanticColor::travel)));
    for (int i = 0; i < 4; ++i) tags.recordTagUsage(work);
    tags.recordTagUsage(name("Travel", "旅行"));

    explorer::NoteListEngine engine;
    engine.attach(session);
    waitForTask(engine.scan());
    NoteListPanel panel(engine);
    AppSettings settings;
    sidebar::NoteListBody::Hooks hooks;
    hooks.openNote = [](QString) -> QCoro::Task<void> { co_return; };
    hooks.currentNote = [] { return NoteId(); };
    hooks.settings = [&settings] { return settings; };
    hooks.updateSettings = [&settings](const AppSettings& s) { settings = s; };
    panel.body()->setHooks(hooks);
    panel.resize(480, 860);
    panel.show();
    panel.retranslate();
    const auto shot = [&](QWidget* w, const QString& file) {
        spin(250);
        if (!w->grab().save(dir + QLatin1Char('/') + file, "PNG")) throw std::runtime_error("cannot write " + file.toStdString());
    };
    const auto openAll = [&] {
        for (auto& [key, open] : engine.nav().expanded) open = true;
        panel.refresh();
    };

    engine.switchToDimension(explorer::NavDimension::tags);
    panel.refresh();
    openAll();
    shot(&panel, QStringLiteral("hierarchy.png"));

    engine.switchToDimension(explorer::NavDimension::all);
    engine.switchToListMode(explorer::ListMode::tagTree);
    panel.refresh();
    openAll();
    shot(&panel, QStringLiteral("paths.png"));
    panel.body()->showTagRowMenu(panel.mapToGlobal(QPoint(120, 160)),
                                 QStringLiteral("tagtree:") + explorer::pathKey({work, plans}));
    spin(200);
    if (QMenu* menu = panel.body()->findChild<QMenu*>(QStringLiteral("tagPathMenu"))) {
        shot(menu, QStringLiteral("path-menu.png"));
        menu->close();
    }

    engine.switchToListMode(explorer::ListMode::dateTree);
    panel.refresh();
    openAll();
    shot(&panel, QStringLiteral("dates.png"));

    engine.switchToDimension(explorer::NavDimension::tags);
    engine.switchTagSubView(explorer::TagSubView::facet);
    panel.body()->toggleTagFilter(work, true);
    shot(&panel, QStringLiteral("facet.png"));
    panel.body()->toggleTagFilter(work, false);

    engine.switchTagSubView(explorer::TagSubView::usage);
    panel.refresh();
    panel.body()->tagViews()->usageView()->expandTag(name("Travel", "旅行"));
    shot(&panel, QStringLiteral("usage.png"));
    panel.body()->tagViews()->usageView()->expandTag(name("Travel", "旅行"));

    engine.switchToListMode(explorer::ListMode::titles);
    engine.query().setSortBy(explorer::NoteSortBy::title);
    panel.refresh();
    panel.sortMenu()->popup(panel.mapToGlobal(QPoint(200, 40)));
    spin(200);
    shot(panel.sortMenu(), QStringLiteral("sort-menu.png"));
    panel.sortMenu()->hide();
    engine.query().setSortBy(explorer::NoteSortBy::updated);

    engine.switchToDimension(explorer::NavDimension::time);
    panel.refresh();
    shot(&panel, QStringLiteral("calendar.png"));
    sidebar::CalendarMonthView* cal = panel.body()->calendar();
    QToolButton* labels = S::current().isZh() ? cal->lunarButton() : cal->usHolidaysButton();
    labels->click();
    if (!S::current().isZh()) cal->showMonth(QDate(2026, 11, 1));  // Veterans Day, Thanksgiving
    shot(&panel, QStringLiteral("calendar-labels.png"));
    labels->click();
    {
        // The selected day's reminder cards: a note's own gone by, a repeating one of the store
        // linked to that note in its own colour, and one without a title.
        cal->showMonth(QDate::currentDate());
        const QDateTime now = QDateTime::currentDateTime();
        explorer::Entry note;
        for (const explorer::Entry& e : engine.notes())
            if (!note || e->meta.updatedMs > note->meta.updatedMs) note = e;
        auto own = std::make_shared<NoteEntry>(note->noteId(), note->vaultDir(), note->meta, note->text, note->meta.updatedMs, note->masked);
        own->meta.remindAtMs = now.addSecs(-2 * 3600).toMSecsSinceEpoch();
        own->meta.abstractText = localized(QStringLiteral("Bring the slides and the budget"), QStringLiteral("带上幻灯片和预算"));
        StandaloneReminder call;
        call.id = QStringLiteral("r1");
        call.title = localized(QStringLiteral("Call about the plan"), QStringLiteral("电话讨论计划"));
        call.startAtMs = QDateTime(now.date(), QTime(23, 30)).toMSecsSinceEpoch();
        call.recurringPattern = QStringLiteral("daily");
        call.linkedNoteId = own->id();
        call.color = QStringLiteral("#2E7D32");
        StandaloneReminder bare;
        bare.id = QStringLiteral("r2");
        bare.startAtMs = QDateTime(now.date(), QTime(23, 45)).toMSecsSinceEpoch();
        sidebar::CalendarMonthView::Input input;
        input.listed = {own};
        input.all = {own};
        input.pending = QList<StandaloneReminder>{call, bare};
        input.now = now;
        cal->setInput(input);
        shot(&panel, QStringLiteral("calendar-reminders.png"));
    }

    engine.switchToDimension(explorer::NavDimension::all);
    engine.switchToListMode(explorer::ListMode::titles);
    panel.setFilterPanelOpen(true);
    explorer::ListFilters f = engine.query().filters();
    f.kindFilter = NoteKind::note;
    f.tagFilter = {work};
    f.pinnedOnly = false;
    engine.query().setFilters(f);
    panel.refresh();
    shot(&panel, QStringLiteral("filter.png"));
    {
        // Half way through the panel's growth when the task kind brings the status card.
        const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
        QApplication::setEffectEnabled(Qt::UI_General, true);
        f.kindFilter = NoteKind::task;
        engine.query().setFilters(f);
        spin(1);
        spin(90);
        panel.grab().save(dir + QStringLiteral("/filter-resizing.png"), "PNG");
        shot(&panel, QStringLiteral("filter-task.png"));
        f.kindFilter = NoteKind::note;
        engine.query().setFilters(f);
        QApplication::setEffectEnabled(Qt::UI_General, effects);
        spin(300);
    }
    auto opening = panel.filterPanel()->openAllTagsSheet();
    spin(300);
    if (sidebar::AllTagsSheet* sheet = panel.filterPanel()->openSheet()) {
        sheet->resize(460, 420);
        shot(sheet, QStringLiteral("sheet.png"));
        sheet->reject();
    }
    spin(100);
    engine.detach();
    waitForTask(session->close());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The options are read before the application starts, so --help and a bad option need no display.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QString dir, lang = QStringLiteral("en");
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a != QLatin1String("--shots") && a != QLatin1String("--lang"))
            return fail(QStringLiteral("unknown option ") + a + QStringLiteral(" (see --help)"), 2);
        if (i + 1 >= args.size()) return fail(a + QStringLiteral(" needs a value (see --help)"), 2);
        const QString& v = args[++i];
        if (a == QLatin1String("--shots"))
            dir = v;
        else {
            if (v != QLatin1String("en") && v != QLatin1String("zh")) return fail(QStringLiteral("--lang is en or zh"), 2);
            lang = v;
        }
    }
    if (dir.isEmpty()) return fail(QStringLiteral("give --shots DIR (see --help)"), 2);
    QApplication app(argc, argv);
    try {
        return shots(dir, lang);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
