// note_list_demo: the home page's note list on a sample vault, as screenshots.
//
//   note_list_demo --shots DIR [--lang en|zh] [--theme light|dark]
//                  [--mode topicBoard|topicTimeline] [--domain-preview FILE]
//
// --mode shoots the topic views instead, with a canned AI in the process (answers by prompt,
// vectors from the notes' tags): topic-board.png, topic-board-insight.png,
// topic-board-role-menu.png, topic-discovery.png (expanded, one cluster applied),
// topic-discovery-empty.png (diagnostics) for the board; topic-timeline.png (a period's AI
// summary) for the timeline. --domain-preview FILE shoots the tag domain preview of the
// domains in FILE (a JSON list of domains, or {"domains": [...], "uncategorized": [...]}) as a
// dialog (domain-preview-dialog.png) and as a narrow window's page (domain-preview-page.png).
//
// Saves into DIR: titles.png (the titles list), flat.png (the flat list: the pinned card with
// its first note over the day groups, one day open), flat-expanded.png (the card listing every
// pinned note), flat-folded.png (the card folded to its header), sections.png (a search split
// into its keyword and semantic sections), menu.png (a note's context menu), more.png (its
// more-actions dialog), multi.png (three notes selected, the selection toolbar and its menu),
// rename.png (the inline rename field), cards.png (the card grid), narrow-swipe-trash.png and
// narrow-swipe-pin.png (a row half swiped either way in a narrow list). Search by meaning needs an embedding index the program
// does not have yet; the demo puts a stand-in in its place that answers every search with the
// notes that carry tags. Settings and the vault live in a temporary folder.

#include "core/tags/tag_names.h"
#include "bench_backups.h"
#include "config/s.h"
#include "demo_window.h"
#include "l10n/app_localizations.h"
#include "core/ai/ai_service.h"
#include "core/tags/tag_domain.h"
#include "ui/sidebar/views/topic_board_widget.h"
#include "ui/sidebar/views/topic_discovery_dialog.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "widgets/tag_domain/domain_preview.h"
#include "config/settings_service.h"
#include "config/vault_registry.h"
#include "main/home_page.h"
#include "main/notes_app.h"
#include "main/window_notes.h"
#include "main/window_vault.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "services/explorer/filter_pipeline.h"
#include "services/explorer/note_list_engine.h"
#include "services/explorer/search_controller.h"
#include "services/explorer/selection_model.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "ui/sidebar/note_card_grid.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "utils/encoding.h"
#include "utils/wait_for.h"
#include "widgets/dialogs/screen_fade.h"
#include "widgets/dialogs/vault_screens.h"
#include "widgets/note_list_menu/note_context_menu.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: note_list_demo --shots DIR [--lang en|zh] [--theme light|dark]\n"
    "                      [--mode topicBoard|topicTimeline] [--domain-preview FILE]\n"
    "  --shots DIR          save screenshots (PNG) of the note list's bodies, menus and gestures into DIR\n"
    "  --lang en|zh         the language (default en)\n"
    "  --theme light|dark   the theme (default light)\n"
    "  --mode M             the topic board or the topic timeline instead, with a canned AI\n"
    "  --domain-preview F   the tag domain preview of the domains in the JSON file F, as dialog and page\n";

int fail(const QString& message) {
    std::fprintf(stderr, "note_list_demo: %s\n", qPrintable(message));
    return 2;
}

bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void settleFor(int ms) { spinUntil([] { return false; }, ms); }

QCoro::Task<std::optional<QString>> answer(QString password) { co_return password; }

// Stands in for the embedding index: it answers every search with the notes that carry tags.
class TaggedNotes : public explorer::EmbeddingSearch {
public:
    explicit TaggedNotes(std::function<explorer::EntryList()> notes) : notes_(std::move(notes)) {}
    bool isAvailable() const override { return true; }
    QCoro::Task<std::vector<explorer::SemanticHit>> search(QString, int limit, double) override {
        std::vector<explorer::SemanticHit> out;
        for (const explorer::Entry& n : notes_()) {
            if (explorer::entryTags(*n, ServiceTagNames()).isEmpty()) continue;
            out.emplace_back(n->id(), 0.9 - 0.04 * double(out.size()));
            if (int(out.size()) >= limit) break;
        }
        co_return out;
    }

private:
    std::function<explorer::EntryList()> notes_;
};

struct Sample {
    const char* en;
    const char* zh;
    const char* bodyEn;
    const char* bodyZh;
    QStringList tags;
    int daysAgo;
};

void makeVault(const QString& folder, const QString& password) {
    VaultSession::Options o;
    o.vaultPath = folder;
    o.passwordPrompt = [password](QString) { return answer(password); };
    o.derivedIndex = VaultSession::DerivedIndexStart::off;
    std::shared_ptr<VaultSession> s = waitForTask(VaultSession::open(std::move(o)));
    const QList<Sample> samples = {
        {"Garden plans", "花园计划", "Tomatoes by the fence, beans on the trellis.", "篱笆边种番茄，棚架上种豆角。", {"home", "plans"}, 0},
        {"Weekly review", "每周回顾", "Finished the budget draft; the trip needs a date.", "预算草稿完成；旅行还要定日期。", {"work"}, 0},
        {"Trip plans for May", "五月旅行计划", "Train to the coast, two nights by the harbour.", "坐火车去海边，在港口住两晚。", {"travel", "plans", "family", "spring"}, 1},
        {"Reading list", "阅读清单", "Three novels and a book on soil.", "三本小说和一本讲土壤的书。", {"books"}, 1},
        {"Budget 2027", "2027 年预算", "Rent, food, the bike, savings.", "房租、伙食、自行车、储蓄。", {"money", "plans"}, 3},
        {"Meeting notes", "会议记录", "Decisions: ship the beta, hire a tester.", "决定：发布测试版，招一名测试员。", {"work"}, 3},
        {"Recipe: lemon cake", "食谱：柠檬蛋糕", "Flour, sugar, three lemons, an hour at 170.", "面粉、糖、三个柠檬，170 度烤一小时。", {"food"}, 9},
        {"", "", "", "", {}, 12},
    };
    for (const Sample& x : samples) {
        notes::CreateRequest r;
        r.title = localized(QString::fromUtf8(x.en), QString::fromUtf8(x.zh));
        r.markdown = localized(QString::fromUtf8(x.bodyEn), QString::fromUtf8(x.bodyZh));
        for (const QString& t : x.tags) r.tagNames << t;
        const notes::CreateResult made = waitForTask(s->notes().create(std::move(r)));
        // Spread the notes over the last days, so the flat list has day groups.
        const qint64 when = QDateTime::currentMSecsSinceEpoch() - qint64(x.daysAgo) * 86'400'000;
        EncryptedRepo::MutatorList change;
        change.emplace_back(made.noteId, [when](IndexRecord& rec) {
            rec.created = when;
            rec.updated = when;
        });
        waitForTask(s->store().batchUpdateMeta(std::move(change), true));
    }
    waitForTask(s->close());
}

struct Page : DemoWindow {
    std::unique_ptr<QCoro::Task<void>> launched;
    Page() : DemoWindow({1100, 720}) {}
    QImage grab() {
        spinUntil([this] { return window.findChild<ScreenFade*>() == nullptr; }, ScreenFade::kDurationMs * 4);
        settleFor(80);
        return window.grab().toImage();
    }
    // The window with a pop-up menu painted where it opened.
    QImage grabWithMenu(QMenu* menu) {
        QImage img = grab();
        if (menu && menu->isVisible()) {
            QPainter p(&img);
            p.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
        }
        return img;
    }
};

// The demo's AI: canned answers told apart by their prompts; vectors from the notes' tags.
class CannedAi : public AiProvider {
public:
    QString id() const override { return QStringLiteral("demo"); }
    QCoro::Task<AiResult> complete(AiRequest r) override {
        const bool zh = S::current().isZh();
        if (r.systemPrompt.contains(QStringLiteral("naming")) || r.systemPrompt.contains(QStringLiteral("命名"))) {
            const bool plans = r.userPrompt.contains(QStringLiteral("plans"));
            co_return AiResult{plans ? QStringLiteral(R"({"name": "%1", "reason": "%2", "confidence": 0.875})")
                                           .arg(zh ? QStringLiteral("规划") : QStringLiteral("Planning"),
                                                zh ? QStringLiteral("都带有 plans 标签") : QStringLiteral("All carry the tag plans"))
                                     : QStringLiteral(R"({"name": "%1", "confidence": 0.62})")
                                           .arg(zh ? QStringLiteral("工作") : QStringLiteral("Work"))};
        }
        if (r.userPrompt.contains(QStringLiteral("--- Note "))) {
            QStringList items;
            const int n = int(r.userPrompt.count(QStringLiteral("--- Note ")));
            static const QStringList roles{"project", "task", "idea", "reference", "diary"};
            for (int i = 0; i < n; ++i) items << QStringLiteral(R"({"role":"%1","confidence":0.9})").arg(roles[i % roles.size()]);
            co_return AiResult{QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']')};
        }
        if (r.maxOutputTokens == 128)
            co_return AiResult{zh ? QStringLiteral("这一阶段集中在规划与预算。") : QStringLiteral("This phase was about planning and the budget.")};
        co_return AiResult{zh ? QStringLiteral("这些笔记围绕全年的计划：花园、旅行和预算。多数是进行中的项目，近期很活跃。")
                              : QStringLiteral("These notes plan the year: the garden, a trip and the budget. Most are projects under way, and the topic was busy this week.")};
    }
    bool supportsEmbedding() const override { return true; }
    QCoro::Task<std::optional<AiEmbedResult>> embed(AiEmbedRequest r) override {
        AiEmbedResult out;
        for (const QString& text : r.input) {
            std::vector<double> v(16, 0.0);
            const QString tags = text.section(QLatin1Char('\n'), 1);
            // The sample's theme is its plans: that tag outweighs the others.
            for (const QString& w : tags.split(QStringLiteral(", "), Qt::SkipEmptyParts))
                v[w == QLatin1String("plans") ? 0 : 1 + qHash(w) % 15] += w == QLatin1String("plans") ? 3 : 1;
            out.vectors.push_back(std::move(v));
        }
        out.dims = 16;
        co_return out;
    }
};

struct AiGuard {
    explicit AiGuard(std::shared_ptr<AiProvider> p) {
        AiService::instance().setChatProvider(std::move(p));
        AiService::instance().setModels(QStringLiteral("demo"), QStringLiteral("demo-embed"));
    }
    ~AiGuard() { AiService::instance().setChatProvider(nullptr); }
};

// The domains of the file: a list, or an object with "domains" and "uncategorized".
std::optional<QString> readDomains(const QString& file, QList<TagDomain>& domains, QStringList& uncategorized) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + file;
    try {
        const json::Value v = json::parse(QString::fromUtf8(f.readAll()));
        const json::Array* list = nullptr;
        if (v.is_array()) list = &v.as_array();
        else if (v.is_object()) {
            const json::Object& o = v.as_object();
            if (auto it = o.find("domains"); it != o.end() && it->value().is_array()) list = &it->value().as_array();
            if (auto it = o.find("uncategorized"); it != o.end() && it->value().is_array())
                for (const json::Value& t : it->value().as_array())
                    if (t.is_string()) uncategorized << QString::fromUtf8(std::string(t.as_string()));
        }
        if (!list) return file + QStringLiteral(": not a list of domains");
        for (const json::Value& d : *list) {
            if (!d.is_object()) return file + QStringLiteral(": a domain is not an object");
            domains << TagDomain::fromJson(d.as_object());
        }
    } catch (const std::exception& e) {
        return file + QStringLiteral(": ") + errorText(e);
    }
    return std::nullopt;
}

int domainShots(const QString& dir, const QString& file, bool dark) {
    QList<TagDomain> domains;
    QStringList uncategorized;
    if (const std::optional<QString> error = readDomains(file, domains, uncategorized)) return fail(*error);
    QDir().mkpath(dir);
    if (dark) QApplication::setPalette(QPalette(QColor(0x30, 0x30, 0x30)));
    for (const auto& [width, name] : {std::pair{1000, "domain-preview-dialog.png"}, std::pair{520, "domain-preview-page.png"}}) {
        QWidget window;
        window.resize(width, 760);
        window.show();
        settleFor(50);
        // The badge names the proposal's origin as the facet view does: "AI" when the AI proposed it.
        const bool fromAi = std::any_of(domains.begin(), domains.end(), [](const TagDomain& d) { return d.source == DomainSource::ai; });
        auto task = showDomainPreviewDialog(&window, domains, fromAi ? QStringLiteral("AI") : QStringLiteral("Rule"), uncategorized);
        QDialog* shown = nullptr;
        spinUntil([&] { return (shown = window.findChild<QDialog*>()) && shown->isVisible(); }, 5000);
        if (!shown) return fail(QStringLiteral("the domain preview did not open"));
        settleFor(120);
        shown->grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name), "PNG");
        shown->reject();
        waitForTask(std::move(task));
    }
    std::printf("%s\n", qPrintable(dir));
    return 0;
}

int topicShots(Page& page, const QString& dir, explorer::ListMode m) {
    HomePage& home = page.home();
    explorer::NoteListEngine& engine = home.noteListEngine();
    sidebar::NoteListBody* body = home.noteListPanel()->body();
    AiGuard ai(std::make_shared<CannedAi>());
    engine.switchToDimension(explorer::NavDimension::topics);
    engine.switchToListMode(m);
    body->refresh();
    settleFor(300);
    const auto save = [&](const QString& name, const QImage& img) { img.save(dir + QLatin1Char('/') + name, "PNG"); };
    if (m == explorer::ListMode::topicBoard) {
        topics::TopicBoardWidget* board = body->topicBoard();
        // The background classification: one chunk of the topic's notes.
        settleFor(1500);
        save(QStringLiteral("topic-board.png"), page.grab());
        board->setInsightOpen(true);
        waitForTask(board->generateInsight());
        save(QStringLiteral("topic-board-insight.png"), page.grab());
        if (!board->model().topicNotes.empty()) {
            QMenu* menu = board->buildRoleMenu(board->model().topicNotes.front(), &page.window);
            menu->popup(page.window.mapToGlobal(QPoint(page.window.width() / 3, 260)));
            settleFor(100);
            save(QStringLiteral("topic-board-role-menu.png"), page.grabWithMenu(menu));
            menu->hide();
            menu->deleteLater();
        }
        topics::TopicDiscoveryDialog* d = board->showDiscoveryDialog();
        spinUntil([&] { return !d->running(); }, 10000);
        d->toggleExpanded(0);
        d->applyCluster(0);
        settleFor(150);
        save(QStringLiteral("topic-discovery.png"), d->grab().toImage());
        d->close();
        const explorer::EntryList all = engine.notes();
        topics::TopicDiscoveryDialog few(explorer::EntryList(all.begin(), all.begin() + std::min<std::ptrdiff_t>(2, std::ssize(all))),
                                         {}, {}, &page.window);
        few.show();
        spinUntil([&] { return !few.running(); }, 10000);
        settleFor(150);
        save(QStringLiteral("topic-discovery-empty.png"), few.grab().toImage());
    } else {
        QPushButton* summary = nullptr;
        spinUntil([&] { return (summary = page.window.findChild<QPushButton*>(QStringLiteral("topicSummaryButton"))); }, 5000);
        if (summary) summary->click();
        spinUntil([&] { return page.window.findChild<QLabel*>(QStringLiteral("topicPeriodSummary")) != nullptr; }, 5000);
        settleFor(150);
        save(QStringLiteral("topic-timeline.png"), page.grab());
    }
    waitForTask(home.windowVault().session()->close());
    std::printf("%s\n", qPrintable(dir));
    return 0;
}

int shots(const QString& dir, const QString& lang, bool dark, std::optional<explorer::ListMode> topicMode) {
    QDir().mkpath(dir);
    const QString vault = AppPaths::appDataDir() + QStringLiteral("/../Work");
    QDir().mkpath(vault);
    makeVault(vault, QStringLiteral("demo password"));
    waitForTask(VaultRegistry().setLastUsed(vault));
    Page page;
    page.app.updateFullSettings(withBenchBackups(page.app.settings().copyWith({.locale = lang})));
    while ((page.app.themeMode() == ThemeMode::dark) != dark) page.app.toggleThemeMode();
    HomePage& home = page.home();
    page.launched = std::make_unique<QCoro::Task<void>>(home.bootstrapOnLaunch());
    if (!spinUntil([&] { return home.unlockScreen() != nullptr; }, 60000)) return fail(QStringLiteral("no unlock screen"));
    PasswordForm* form = home.unlockScreen()->form();
    form->field()->setText(QStringLiteral("demo password"));
    form->unlockButton()->click();
    if (!spinUntil([&] { return home.screen() == HomePage::Screen::notes; }, 60000)) return fail(QStringLiteral("vault did not open"));
    explorer::NoteListEngine& engine = home.noteListEngine();
    NoteListPanel* panel = home.noteListPanel();
    sidebar::NoteListBody* body = panel->body();
    if (!spinUntil([&] { return engine.notes().size() >= 8; }, 30000)) return fail(QStringLiteral("the list did not fill"));
    const auto byTitle = [&](const char* en, const char* zh) -> explorer::Entry {
        const QString t = localized(QString::fromUtf8(en), QString::fromUtf8(zh));
        for (const explorer::Entry& e : engine.notes())
            if (e->meta.title == t) return e;
        return nullptr;
    };
    // Three pinned notes; the garden note open in the editor.
    for (auto [en, zh] : {std::pair{"Reading list", "阅读清单"}, std::pair{"Budget 2027", "2027 年预算"},
                          std::pair{"Weekly review", "每周回顾"}})
        if (const explorer::Entry e = byTitle(en, zh)) waitForTask(body->menuCallbacks().onTogglePinned(e));
    waitForTask(home.windowNotes().openNote(byTitle("Garden plans", "花园计划")->id()));
    if (topicMode) return topicShots(page, dir, *topicMode);
    const auto save = [&](const QString& name, const QImage& img) { img.save(dir + QLatin1Char('/') + name, "PNG"); };
    const auto mode = [&](explorer::ListMode m) {
        if (QToolButton* b = panel->modeButton(m)) b->click();
        body->refresh();
    };

    mode(explorer::ListMode::titles);
    save(QStringLiteral("titles.png"), page.grab());

    // The flat list is what the modes not built yet show (no tab offers it by its own name).
    engine.switchToListMode(explorer::ListMode::flat);
    body->refresh();
    // Today's group open.
    for (const sidebar::ListItem& it : body->listModel()->items())
        if (it.kind == sidebar::ItemKind::dayHeader) {
            if (!it.expanded) body->toggleDay(it.key);
            break;
        }
    save(QStringLiteral("flat.png"), page.grab());
    body->togglePinnedExpanded();
    save(QStringLiteral("flat-expanded.png"), page.grab());
    body->togglePinnedCollapsed();
    save(QStringLiteral("flat-folded.png"), page.grab());
    body->togglePinnedCollapsed();

    // A search by meaning: the keyword matches, then the notes only the meaning found.
    engine.search().setEmbeddingSearch(std::make_shared<TaggedNotes>([&engine] { return engine.notes(); }));
    mode(explorer::ListMode::titles);
    panel->searchField()->setText(localized(QStringLiteral("plans"), QStringLiteral("计划")));
    if (!spinUntil([&] {
            for (const sidebar::ListItem& it : body->listModel()->items())
                if (it.kind == sidebar::ItemKind::sectionHeader && it.key.get() == QLatin1String("semantic")) return true;
            return false;
        }, 10000))
        return fail(QStringLiteral("no semantic section"));
    save(QStringLiteral("sections.png"), page.grab());
    panel->searchField()->clear();
    engine.search().setEmbeddingSearch(nullptr);
    body->refresh();

    // A note's menu at its row, then its more-actions dialog.
    sidebar::NoteListView* view = body->listView();
    const explorer::Entry trip = byTitle("Trip plans for May", "五月旅行计划");
    const int row = body->listModel()->rowOfNote(trip->noteId());
    const QPoint at = view->viewport()->mapToGlobal(view->visualRect(body->listModel()->index(row)).center());
    auto menuTask = body->showNoteContextMenu(at, trip);
    spinUntil([] { return NoteContextMenu::openMenu() && NoteContextMenu::openMenu()->isVisible(); }, 5000);
    save(QStringLiteral("menu.png"), page.grabWithMenu(NoteContextMenu::openMenu()));
    if (QMenu* m = NoteContextMenu::openMenu())
        if (QAction* more = m->findChild<QAction*>(QStringLiteral("more"))) more->trigger();
    spinUntil([&] { return page.window.findChild<MoreMenuDialog*>() != nullptr; }, 5000);
    save(QStringLiteral("more.png"), page.grab());
    if (MoreMenuDialog* d = page.window.findChild<MoreMenuDialog*>()) emit d->dismissed();
    waitForTask(std::move(menuTask));

    // Three notes selected: the toolbar and the selection's menu.
    explorer::SelectionModel& selection = body->selection();
    for (auto [en, zh] : {std::pair{"Trip plans for May", "五月旅行计划"}, std::pair{"Reading list", "阅读清单"},
                          std::pair{"Meeting notes", "会议记录"}})
        if (const explorer::Entry e = byTitle(en, zh)) selection.addNoteToSelection(e->noteId());
    auto multiTask = body->showNoteContextMenu(at, trip);
    spinUntil([] { return NoteContextMenu::openMenu() && NoteContextMenu::openMenu()->isVisible(); }, 5000);
    save(QStringLiteral("multi.png"), page.grabWithMenu(NoteContextMenu::openMenu()));
    if (QMenu* m = NoteContextMenu::openMenu()) m->hide();
    waitForTask(std::move(multiTask));
    selection.exitMultiSelectMode();

    // The inline rename field on the open note's row.
    body->startInlineRename();
    settleFor(50);
    for (QLineEdit* e : view->findChildren<QLineEdit*>(QStringLiteral("inlineRename")))
        if (e->isVisible()) e->setText(localized(QStringLiteral("Garden plans for spring"), QStringLiteral("春季花园计划")));
    save(QStringLiteral("rename.png"), page.grab());
    body->cancelInlineRename();

    mode(explorer::ListMode::cardGrid);
    spinUntil([&] {
        body->cardGrid()->viewport()->repaint();
        for (const explorer::Entry& n : body->shownNotes())
            if (body->previews()->loading(*n)) return false;
        return true;
    }, 10000);
    save(QStringLiteral("cards.png"), page.grab());

    // A narrow window (the main window does not get this narrow before its narrow layout exists,
    // so a second list over the same engine stands in): a row half swiped towards the start
    // uncovers the trash.
    mode(explorer::ListMode::titles);
    NoteListPanel narrow(engine);
    sidebar::NoteListBody::Hooks hooks;
    hooks.settings = [&page] { return page.app.settings(); };
    hooks.dark = [&page] { return page.app.effectiveDark(); };
    hooks.highlight = [&page] { return page.app.highlight(); };
    hooks.seed = [&page] { return page.app.seed(); };
    narrow.body()->setHooks(std::move(hooks));
    narrow.body()->setMenuCallbacks(narrow.body()->ownMenuCallbacks());
    narrow.resize(380, 560);
    narrow.show();
    narrow.refresh();
    settleFor(150);
    sidebar::NoteListView* nview = narrow.body()->listView();
    const int swipeRow = narrow.body()->listModel()->rowOfNote(trip->noteId());
    const QRect r = nview->visualRect(narrow.body()->listModel()->index(swipeRow));
    const QPoint start = r.center();
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(type, QPointF(p), QPointF(nview->viewport()->mapToGlobal(p)), b, bs, Qt::NoModifier);
        QApplication::sendEvent(nview->viewport(), &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 6; ++i) send(QEvent::MouseMove, start - QPoint(r.width() * i / 20, 0), Qt::NoButton, Qt::LeftButton);
    settleFor(50);
    save(QStringLiteral("narrow-swipe-trash.png"), narrow.grab().toImage());
    // Let go short of the threshold: the row slides back and nothing happens.
    send(QEvent::MouseButtonRelease, start - QPoint(r.width() * 6 / 20, 0), Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 6; ++i) send(QEvent::MouseMove, start + QPoint(r.width() * i / 20, 0), Qt::NoButton, Qt::LeftButton);
    settleFor(50);
    save(QStringLiteral("narrow-swipe-pin.png"), narrow.grab().toImage());
    send(QEvent::MouseButtonRelease, start + QPoint(r.width() * 6 / 20, 0), Qt::LeftButton, Qt::NoButton);
    narrow.hide();

    waitForTask(home.windowVault().session()->close());
    std::printf("%s\n", qPrintable(dir));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString shotsDir, lang = QStringLiteral("en");
    bool dark = false;
    std::optional<explorer::ListMode> topicMode;
    QString domainFile;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a != QLatin1String("--shots") && a != QLatin1String("--lang") && a != QLatin1String("--theme") &&
            a != QLatin1String("--mode") && a != QLatin1String("--domain-preview"))
            return fail(QStringLiteral("unknown option ") + a + QStringLiteral(" (see --help)"));
        if (i + 1 >= args.size()) return fail(a + QStringLiteral(" needs a value (see --help)"));
        const QString v = args[++i];
        if (a == QLatin1String("--shots")) {
            shotsDir = v;
        } else if (a == QLatin1String("--lang")) {
            if (v != QLatin1String("en") && v != QLatin1String("zh")) return fail(QStringLiteral("--lang is en or zh"));
            lang = v;
        } else if (a == QLatin1String("--theme")) {
            if (v != QLatin1String("light") && v != QLatin1String("dark")) return fail(QStringLiteral("--theme is light or dark"));
            dark = v == QLatin1String("dark");
        } else if (a == QLatin1String("--mode")) {
            if (v == QLatin1String("topicBoard")) topicMode = explorer::ListMode::topicBoard;
            else if (v == QLatin1String("topicTimeline")) topicMode = explorer::ListMode::topicTimeline;
            else return fail(QStringLiteral("--mode is topicBoard or topicTimeline"));
        } else {
            domainFile = v;
        }
    }
    if (shotsDir.isEmpty()) return fail(QStringLiteral("give --shots DIR (see --help)"));
    QTemporaryDir data;
    AppPaths::setAppDataDirOverride(data.filePath(QStringLiteral("app")));
    QDir().mkpath(data.filePath(QStringLiteral("app")));
    S::load(QLocale(lang));
    if (!domainFile.isEmpty()) return domainShots(shotsDir, domainFile, dark);
    const int rc = shots(shotsDir, lang, dark, topicMode);
    QThreadPool::globalInstance()->waitForDone();
    return rc;
}
