// Decoration costs: the sticker library's list with an unchanged index (no decryption), a
// picture read from its cache and from its encrypted blob, painting 100 mixed decorations, and
// the note layer's frames: one of 100 decorations dragged over a long note, and a scroll.
// Needs the credential store (run it inside a session with an unlocked keyring).

#include "config/s.h"
#include "core/decoration/export/decoration_export.h"
#include "core/sticker/material_library_service.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "utils/encoding.h"
#include "utils/wait_for.h"
#include "widgets/decorations/decoration_layer.h"
#include "widgets/sticker_panel_library.h"
#include "widgets/sticker_panel_services.h"

#include <QBuffer>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <memory>
#include <vector>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: decoration_benchmark [--help] [Google Benchmark options]\n"
    "  Measures the sticker library's listItems with an unchanged index, readBytes from its cache\n"
    "  and from its blob, painting 100 mixed decorations at scale 1 into a 1200 x 900 picture,\n"
    "  and the note layer's frame (the list handed in again and the view painted) while one of 100\n"
    "  decorations is dragged over a 20000-pixel note and while the note scrolls (p95_ms counters);\n"
    "  the sticker panel's library section holding a full library (100 stickers, its limit), from\n"
    "  its making to its first\n"
    "  paint, and a scroll frame of its grid (p95_ms).\n"
    "  Needs an unlocked keyring (the library's key lives in the credential store).\n";

QByteArray pngOf(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

struct Library {
    QTemporaryDir dir;
    CredentialStore store{QStringLiteral("skerrow-notes-bench-") + uuidV4()};
    std::unique_ptr<MaterialLibraryService> service;
    QStringList ids;

    Library() {
        AppPaths::setAppDataDirOverride(dir.path());
        service = std::make_unique<MaterialLibraryService>(store);
        if (!waitForTask(service->init())) throw StateError(QStringLiteral("no credential store: run inside a keyring session"));
        for (int i = 0; i < 40; ++i) {
            const AddPngResult r = waitForTask(service->addPng(pngOf(QColor::fromHsv(i * 9, 200, 220), {256, 256})));
            if (r.second) ids << r.second->resourceId;
        }
    }
    ~Library() { waitForTask(store.remove(QStringLiteral("material_library_kek_v1"))); }
};

// Made on first use and ended in main while the application still runs: its end removes the
// benchmark's key from the keyring, which needs the event loop.
std::unique_ptr<Library>& libraryHolder() {
    static std::unique_ptr<Library> l;
    return l;
}
Library& library() {
    if (!libraryHolder()) libraryHolder() = std::make_unique<Library>();
    return *libraryHolder();
}

void BM_ListItemsUnchangedIndex(benchmark::State& state) {
    MaterialLibraryService& s = *library().service;
    waitForTask(s.listItems());
    for (auto _ : state) benchmark::DoNotOptimize(waitForTask(s.listItems()).size());
}
BENCHMARK(BM_ListItemsUnchangedIndex)->Unit(benchmark::kMicrosecond);

void BM_ReadBytesCacheHit(benchmark::State& state) {
    MaterialLibraryService& s = *library().service;
    const QString id = library().ids.front();
    waitForTask(s.readBytes(id));
    for (auto _ : state) benchmark::DoNotOptimize(waitForTask(s.readBytes(id))->size());
}
BENCHMARK(BM_ReadBytesCacheHit)->Unit(benchmark::kMicrosecond);

void BM_ReadBytesCacheMiss(benchmark::State& state) {
    MaterialLibraryService& s = *library().service;
    const QString id = library().ids.back();
    for (auto _ : state) {
        s.dispose();  // the pictures' cache emptied: read and decrypt the blob
        benchmark::DoNotOptimize(waitForTask(s.readBytes(id))->size());
    }
}
BENCHMARK(BM_ReadBytesCacheMiss)->Unit(benchmark::kMicrosecond);

QList<Decoration> mixed() {
    static const char* kinds[][3] = {
        {"sticker", "sticker-heart", R"({"tint_color":"#E53935"})"},
        {"sticker", "stamp-done", R"({"render":"stamp","tint_color":"#2E7D32","stamp_shape":"rounded_rect"})"},
        {"sticker", "stamp-info", R"({"render":"stamp","tint_color":"#1565C0","text":"approved"})"},
        {"sticker", "tape-blue-stripe", R"({"render":"tape","tape_color":"#90CAF9","tape_pattern":"stripe"})"},
        {"sticky_note", "sticky-note-yellow", R"({"bg_color":"#FFEB3B","text_color":"#212121","text":"Call the plumber"})"},
    };
    QList<Decoration> out;
    for (int i = 0; i < 100; ++i) {
        const auto& k = kinds[i % 5];
        json::Object o = json::parseObject(QStringLiteral(R"({"id":"d%1","kind":"%2","resource_id":"%3","anchor":{"rel":"free","dx":%4,"dy":%5},"transform":{"scale":1,"rotation":%6},"extras":%7})")
                                               .arg(i)
                                               .arg(QLatin1String(k[0]), QLatin1String(k[1]))
                                               .arg((i * 97) % 1100)
                                               .arg((i * 53) % 800)
                                               .arg((i % 7) * 0.1)
                                               .arg(QLatin1String(k[2])));
        out << Decoration::fromJson(o);
    }
    return out;
}

void BM_Paint100MixedDecorations(benchmark::State& state) {
    const QList<Decoration> list = mixed();
    QImage page(1200, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page.fill(Qt::white);
        QPainter p(&page);
        for (const Decoration& d : list) {
            const DecorationVisual visual = buildDecorationVisualForExport(d, QStringLiteral("#FFFFFF"));
            p.save();
            p.translate(d.anchor.dx, d.anchor.dy);
            visual.paint(p);
            p.restore();
        }
        p.end();
        benchmark::DoNotOptimize(page.constBits());
    }
}
BENCHMARK(BM_Paint100MixedDecorations)->Unit(benchmark::kMillisecond);

// 100 decorations over a long note, half of them following blocks every 400 pixels.
struct NoteLayer {
    QScrollArea view;
    std::unique_ptr<DecorationLayer> layer;
    QList<Decoration> list = mixed();

    NoteLayer() {
        auto* page = new QWidget;  // the view owns it
        page->resize(1180, 20000);
        view.setWidget(page);
        view.resize(1200, 900);
        for (int i = 0; i < list.size(); i += 2) {
            list[i].anchor.rel = AnchorRelation::after;
            list[i].anchor.blockId = QStringLiteral("b%1").arg(i);
        }
        DecorationLayer::Callbacks c;
        QScrollBar* bar = view.verticalScrollBar();
        c.viewportPoint = [bar](const Decoration& d) -> std::optional<QPointF> {
            const double top = d.anchor.blockId->mid(1).toDouble() * 200;
            return QPointF(d.anchor.dx, top - bar->value() + d.anchor.dy);
        };
        layer = std::make_unique<DecorationLayer>(&view, c);
        layer->setDecorations(list);
        view.show();
    }
};

void reportP95(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, std::size_t(double(ms.size()) * 0.95))];
}

void BM_LayerDragFrameOf100(benchmark::State& state) {
    NoteLayer note;
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        Decoration& d = note.list[7];
        d.anchor.dx = 100 + (step++ % 400);
        note.layer->setDecorations(note.list);
        QPixmap frame = note.view.viewport()->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    reportP95(state, ms);
}
BENCHMARK(BM_LayerDragFrameOf100)->Unit(benchmark::kMillisecond);

void BM_LayerScrollFrameOf100(benchmark::State& state) {
    NoteLayer note;
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        note.view.verticalScrollBar()->setValue((step++ * 40) % 18000);
        QPixmap frame = note.view.viewport()->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    reportP95(state, ms);
}
BENCHMARK(BM_LayerScrollFrameOf100)->Unit(benchmark::kMillisecond);

// The library grown to its limit of stickers, once (after the list and read cases, which keep 40).
constexpr int kFull = MaterialLibraryService::kMaxItems;
MaterialLibraryService& fullLibrary() {
    Library& l = library();
    while (l.ids.size() < kFull) {
        const AddPngResult r = waitForTask(l.service->addPng(pngOf(QColor::fromHsv(int(l.ids.size()) * 7 % 360, 180, 230), {96, 96})));
        if (!r.second) throw StateError(QStringLiteral("the library refused a sticker: ") + r.first.value_or(QString()));
        l.ids << r.second->resourceId;
    }
    return *l.service;
}

// Runs the event loop until the section has shown its list (or 30 s went by).
bool waitListed(MaterialLibrarySection& section, int items) {
    if (section.itemCount() == items) return true;
    QEventLoop loop;
    QObject::connect(&section, &MaterialLibrarySection::listShown, &loop, [&](int n) {
        if (n == items) loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return section.itemCount() == items;
}

// The library section in a 720 x 600 scroll view, shown; `listed` once it lists the full library.
struct ShownSection {
    QScrollArea view;
    MaterialLibrarySection* section = nullptr;
    bool listed = false;

    explicit ShownSection(const StickerPanelServices& services) {
        view.resize(720, 600);
        view.setWidgetResizable(true);
        section = new MaterialLibrarySection(services, QStringLiteral("#FFFFFF"), {}, {});
        view.setWidget(section);
        view.show();
        listed = waitListed(*section, kFull);
    }
};

void BM_FullLibrarySectionToFirstPaint(benchmark::State& state) {
    StickerPanelServices services;
    services.library = &fullLibrary();
    waitForTask(services.library->listItems());
    for (auto _ : state) {
        ShownSection shown(services);
        if (!shown.listed) {
            state.SkipWithError("the section did not list the full library");
            return;
        }
        QPixmap frame = shown.view.viewport()->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}
BENCHMARK(BM_FullLibrarySectionToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_LibraryGridScrollFrame(benchmark::State& state) {
    StickerPanelServices services;
    services.library = &fullLibrary();
    ShownSection shown(services);
    if (!shown.listed) {
        state.SkipWithError("the section did not list the full library");
        return;
    }
    QCoreApplication::processEvents();  // the thumbnails' reads
    QScrollBar* bar = shown.view.verticalScrollBar();
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bar->setValue((step++ * 40) % std::max(1, bar->maximum()));
        QPixmap frame = shown.view.viewport()->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["scroll_range_px"] = bar->maximum();
    reportP95(state, ms);
}
BENCHMARK(BM_LibraryGridScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScopedLocalization locale("en");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    try {
        benchmark::RunSpecifiedBenchmarks();
        libraryHolder().reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "decoration_benchmark: %s\n", e.what());
        return 2;
    }
    benchmark::Shutdown();
    return 0;
}
