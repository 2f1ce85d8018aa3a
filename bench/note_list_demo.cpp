// note_list_demo: the home page's note list on a sample vault, as screenshots.
//
//   note_list_demo --shots DIR [--lang en|zh] [--theme light|dark]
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

#include "config/s.h"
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
#include "ui/sidebar/note_list_body.h"
#include "ui/sidebar/note_list_panel.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "utils/encoding.h"
#include "utils/wait_for.h"
#include "widgets/dialogs/screen_fade.h"
#include "widgets/dialogs/vault_screens.h"
#include "widgets/note_list_menu/note_context_menu.h"

#include <QApplication>
#include <QDir>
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
#include <cstdio>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: note_list_demo --shots DIR [--lang en|zh] [--theme light|dark]\n"
    "  --shots DIR          save screenshots (PNG) of the note list's bodies, menus and gestures into DIR\n"
    "  --lang en|zh         the language (default en)\n"
    "  --theme light|dark   the theme (default light)\n";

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
            if (explorer::entryTags(*n).isEmpty()) continue;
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

struct Page {
    CredentialStore store{QStringLiteral("skerrow-notes-demo-") + uuidV4()};
    SettingsService settings{store};
    NotesApp app{settings};
    QMainWindow window;
    std::unique_ptr<QCoro::Task<void>> launched;
    Page() {
        window.resize(1100, 720);
        app.build();
        app.setMainWindow(&window);
        window.show();
        QCoreApplication::processEvents();
    }
    HomePage& home() { return *app.homePage(); }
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

int shots(const QString& dir, const QString& lang, bool dark) {
    QDir().mkpath(dir);
    const QString vault = AppPaths::appDataDir() + QStringLiteral("/../Work");
    QDir().mkpath(vault);
    makeVault(vault, QStringLiteral("demo password"));
    waitForTask(VaultRegistry().setLastUsed(vault));
    Page page;
    page.app.updateFullSettings(page.app.settings().copyWith({.locale = lang}));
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
                if (it.kind == sidebar::ItemKind::sectionHeader && it.key == QLatin1String("semantic")) return true;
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
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a != QLatin1String("--shots") && a != QLatin1String("--lang") && a != QLatin1String("--theme"))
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
        }
    }
    if (shotsDir.isEmpty()) return fail(QStringLiteral("give --shots DIR (see --help)"));
    QTemporaryDir data;
    AppPaths::setAppDataDirOverride(data.filePath(QStringLiteral("app")));
    QDir().mkpath(data.filePath(QStringLiteral("app")));
    S::load(QLocale(lang));
    const int rc = shots(shotsDir, lang, dark);
    QThreadPool::globalInstance()->waitForDone();
    return rc;
}
