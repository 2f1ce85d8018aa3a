// The note list's views over 10,000 generated notes (three-word titles, 0 to 5 of 300 tags, a
// tenth pinned, updates over three years), offscreen: from a model reset to the first paint of
// the titles list and of the flat list with its day groups (all open, every row a note row with
// tags and a snippet), a page scroll of each, and a card grid of 200 cards whose previews load
// on workers (a document made off the UI thread per card, a picture decoded for every fourth),
// with the largest gap the UI thread left between ticks of a 1 ms timer; and the topic board's
// rebuild over a 2,000-note topic.

#include "core/tags/tag_names.h"
#include "config/s.h"
#include "core/ai/topics/ai_topic_service.h"
#include "ui/sidebar/views/topic_board_widget.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/selection_model.h"
#include "ui/sidebar/explorer_body.h"
#include "ui/sidebar/note_card_grid.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/row_delegates.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "utils/seeded_random.h"
#include "utils/worker.h"
#include "utils/owned_coroutine.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <numeric>

using namespace skerrow;
using namespace skerrow::sidebar;
using explorer::Entry;
using explorer::EntryList;

namespace {

constexpr int kNotes = 10'000;

EntryList makeNotes() {
    QStringList words;
    for (const char* b : {"plan", "garden", "review", "budget", "trip", "recipe", "meeting", "draft", "idea", "report",
                          "music", "daily", "project", "guide", "list", "notes", "sync", "book", "paper", "code"})
        for (int i = 0; i < 10; ++i) words << QString::fromLatin1(b) + QString::number(i);
    SeededRandom rng(42);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 threeYears = qint64(3) * 365 * 86'400'000;
    EntryList out;
    for (int i = 0; i < kNotes; ++i) {
        IndexRecord r;
        r.id = QStringLiteral("note%1").arg(i, 5, 10, QLatin1Char('0'));
        r.title = words[int(rng.nextBelow(200))] + QLatin1Char(' ') + words[int(rng.nextBelow(200))] + QLatin1Char(' ') +
                  words[int(rng.nextBelow(200))];
        const int tags = int(rng.nextBelow(6));
        for (int t = 0; t < tags; ++t) r.tags << QStringLiteral("tag%1").arg(rng.nextBelow(300));
        r.pinned = i % 10 == 0;
        r.updated = now - qint64(rng.nextBelow(quint64(threeYears)));
        r.created = r.updated - 86'400'000;
        out.push_back(explorer::entryFromRecord(r, QStringLiteral("/bench/vault")));
    }
    return out;
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

struct Figures {
    double resetToPaint = 0;
    double scrollMean = 0, scrollMax = 0;
};

Figures measureList(NoteListView& view, SidebarListModel& model, std::vector<ListItem> items) {
    Figures f;
    QElapsedTimer t;
    t.start();
    model.setItems(std::move(items));
    view.viewport()->repaint();
    f.resetToPaint = ms(t);
    std::vector<double> pages;
    QScrollBar* bar = view.verticalScrollBar();
    // Batched layout goes on after the first paint; scroll the finished list.
    QElapsedTimer settle;
    settle.start();
    int lastMax = -1, stable = 0;
    while (settle.elapsed() < 10000 && stable < 20) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        stable = bar->maximum() == lastMax && lastMax > 0 ? stable + 1 : 0;
        lastMax = bar->maximum();
    }
    for (int i = 0; i < 60 && bar->value() < bar->maximum(); ++i) {
        t.restart();
        bar->setValue(bar->value() + bar->pageStep());
        view.viewport()->repaint();
        pages.push_back(ms(t));
    }
    if (!pages.empty()) {
        f.scrollMean = std::accumulate(pages.begin(), pages.end(), 0.0) / double(pages.size());
        f.scrollMax = *std::max_element(pages.begin(), pages.end());
    }
    return f;
}

QByteArray samplePicture() {
    QImage img(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h") {
            std::printf("usage: note_list_view_benchmark\n"
                        "  Times the note list's views over 10,000 generated notes offscreen: model reset to first\n"
                        "  paint (titles; flat list with day groups), page scrolls, and a 200-card grid whose\n"
                        "  previews load on workers (largest UI-thread gap), and the topic board's rebuild over a\n"
                        "  2,000-note topic. Prints one line per figure.\n");
            return 0;
        }
        std::fprintf(stderr, "note_list_view_benchmark: unknown argument %s\n", argv[i]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScopedLocalization en(QStringLiteral("en"));
    const EntryList notes = makeNotes();

    auto context = std::make_shared<RowContext>();
    explorer::SelectionModel selection;
    context->selection = &selection;
    context->settings.editorPaperColorHex = QStringLiteral("#EFF3E8");
    // Every note row has a snippet to lay out.
    context->snippets.plainText = [](const QString& id) -> std::optional<QString> {
        return QStringLiteral("A generated body for ") + id +
               QStringLiteral(" with enough words to wrap onto a second line of the row and be cut there.");
    };

    QWidget window;
    window.resize(380, 900);
    NoteListView view(selection, &window);
    view.setGeometry(0, 0, 380, 900);
    SidebarListModel model(context);
    view.setModel(&model);
    TitleRowDelegate titles(context);
    NoteRowDelegate rows(context);
    window.show();
    QApplication::processEvents();

    // Titles: one row per note, uniform heights.
    std::vector<ListItem> titleItems;
    for (const Entry& n : notes) titleItems.push_back({.kind = ItemKind::titleRow, .note = n});
    view.setRowDelegate(&titles);
    view.setUniformItemSizes(true);
    const Figures t = measureList(view, model, titleItems);

    // Flat: pinned card, then every day group open.
    model.setItems({});
    view.setRowDelegate(&rows);
    view.setUniformItemSizes(false);
    std::map<QString, bool> expanded;
    for (const Entry& n : notes) expanded[dayKeyOf(*n)] = true;
    BodyInput in;
    in.body = Body::flat;
    in.shown = notes;
    for (const Entry& n : notes)
        if (n->meta.pinned) in.pinned.push_back(n);
    in.dayExpanded = &expanded;
    const std::vector<ListItem> flatItems = buildItems(in);
    const Figures f = measureList(view, model, flatItems);
    // Flat with the day groups folded, as a list opens.
    model.setItems({});
    for (auto& [k, v] : expanded) v = false;
    const Figures folded = measureList(view, model, buildItems(in));

    std::printf("titles: reset to first paint %.1f ms; page scroll mean %.2f ms, max %.2f ms (%zu rows)\n", t.resetToPaint,
                t.scrollMean, t.scrollMax, titleItems.size());
    std::printf("flat, day groups open: reset to first paint %.1f ms; page scroll mean %.2f ms, max %.2f ms (%zu items)\n",
                f.resetToPaint, f.scrollMean, f.scrollMax, flatItems.size());
    std::printf("flat, day groups folded: reset to first paint %.1f ms\n", folded.resetToPaint);

    // Card grid: 200 cards, previews made off the UI thread.
    const QByteArray picture = samplePicture();
    CardPreviewCache::Sources sources;
    sources.readPrimary = [](QString id) -> QCoro::Task<std::optional<json::Object>> {
        auto make = [id] {
            json::Object block;
            block["type"] = "paragraph";
            json::Object content;
            content["text"] = (QStringLiteral("Preview text of ") + id + QStringLiteral(" ") + QString(180, QLatin1Char('x'))).toStdString();
            block["content"] = content;
            json::Object blocks;
            blocks["b"] = block;
            json::Array root;
            root.push_back(json::Value("b"));
            json::Object doc;
            doc["root"] = root;
            doc["blocks"] = blocks;
            json::Object primary;
            primary["doc"] = doc;
            return primary;
        };
        co_return co_await runInWorker(std::move(make));
    };
    sources.thumbnail = ownedCoroutine([picture](QString id) -> QCoro::Task<std::optional<QByteArray>> {
        if (id.right(1).toInt() % 4 == 0) co_return picture;
        co_return std::nullopt;
    });
    CardPreviewCache cache(sources);
    NoteCardGrid grid(context, cache, &window);
    grid.setGeometry(0, 0, 380, 900);
    SidebarListModel cardModel(context);
    grid.setModel(&cardModel);
    grid.show();
    std::vector<ListItem> cards;
    for (int i = 0; i < 200; ++i) cards.push_back({.kind = ItemKind::titleRow, .note = notes[std::size_t(i)]});
    QElapsedTimer clock;
    clock.start();
    cardModel.setItems(cards);
    qint64 last = clock.elapsed(), maxGap = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        maxGap = std::max(maxGap, now - last);
        last = now;
    });
    tick.start();
    QScrollBar* bar = grid.verticalScrollBar();
    // Scroll through the grid, a page every 30 ms, until every card has its preview.
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (wall.elapsed() % 30 == 0 && bar->value() < bar->maximum()) bar->setValue(bar->value() + bar->pageStep());
        if (bar->value() >= bar->maximum() && cache.size() >= 200 && cache.loadsStarted() >= 200) {
            bool done = true;
            for (const ListItem& c : cards) done = done && !cache.loading(*c.note);
            if (done) break;
        }
    }
    tick.stop();
    std::printf("card grid: 200 cards, %d previews loaded in %lld ms; largest UI-thread gap %lld ms\n", cache.loadsStarted(),
                static_cast<long long>(wall.elapsed()), static_cast<long long>(maxGap));

    // The topic board over a 2,000-note topic: ranking, roles by the rules, six lanes.
    const QString topicName = QStringLiteral("Topic");
    EntryList topic;
    for (int i = 0; i < 2'000; ++i) topic.push_back(notes[std::size_t(i)]);
    topics::AiTopicService classifier;
    topics::TopicBoardWidget board(context, selection);
    board.setService(&classifier);
    topics::TopicBoardWidget::Hooks hooks;
    // Every note of the sample carries the topic, before its own tags.
    hooks.tagsOf = [topicName](const NoteEntry& n) { return QStringList{topicName} + explorer::entryTags(n, ServiceTagNames()); };
    board.setHooks(std::move(hooks));
    board.resize(900, 900);
    board.show();
    std::vector<double> rebuilds;
    for (int run = 0; run < 6; ++run) {
        QElapsedTimer b;
        b.start();
        board.setInput({topic, {topicName}, false});
        board.repaint();
        QApplication::processEvents();
        if (run > 0) rebuilds.push_back(double(b.nsecsElapsed()) / 1e6);  // the first warms the caches
    }
    const double mean = std::accumulate(rebuilds.begin(), rebuilds.end(), 0.0) / double(rebuilds.size());
    std::printf("topic board: 2,000-note topic, rebuild to paint mean %.1f ms, max %.1f ms (%zu lane rows)\n", mean,
                *std::max_element(rebuilds.begin(), rebuilds.end()), board.model().topicNotes.size());
    return 0;
}
