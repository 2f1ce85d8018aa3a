// tag_map_demo --shots DIR [--lang en|zh]: pictures of the tag map and the note's tag inputs on
// seeded tags, for looking at: the map in hierarchy and force mode (a pin, a focused tag, search
// matches, the statistics), the quick tag popover in a wide and a narrow window (chips, the
// parent picker, suggestions), and the smart tag input's list. Exit 2 on bad arguments.

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "ui/tag_center/views/tag_graph_view.h"
#include "utils/clock.h"
#include "widgets/smart_tag_input.h"
#include "widgets/tag_quick_popover.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

using namespace skerrow;

namespace {

constexpr const char* kUsage =
    "usage: tag_map_demo --shots DIR [--lang en|zh]\n"
    "Saves map-hierarchy.png, map-force.png, map-search.png, popover-wide.png, popover-narrow.png,\n"
    "popover-picker.png and input-list.png into DIR.\n";

void turn() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

QList<TagNode> tags() {
    const auto t = [](const char* id, QStringList parents = {}) { return TagNode::make(QString::fromUtf8(id), QString::fromUtf8(id), parents); };
    return {t("Work"), t("Projects", {"Work"}), t("Q3", {"Projects", "Work"}), t("Meetings", {"Work"}), t("Home"),
            t("Cooking", {"Home"}), t("Italian", {"Cooking"}), t("Baking", {"Cooking"}), t("Reading"), t("Travel"),
            t("Ideas"), t("Journal")};
}

bool save(QWidget& w, const QString& dir, const char* name) {
    const QString path = QDir(dir).filePath(QString::fromUtf8(name));
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "tag_map_demo: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QString shots, lang = QStringLiteral("en");
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((a == QLatin1String("--shots") || a == QLatin1String("--lang")) && i + 1 < argc) {
            (a == QLatin1String("--shots") ? shots : lang) = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        std::fprintf(stderr, "tag_map_demo: unknown argument %s (see --help)\n", argv[i]);
        return 2;
    }
    if (shots.isEmpty() || (lang != QLatin1String("en") && lang != QLatin1String("zh"))) {
        std::fputs("tag_map_demo: --shots DIR is needed and --lang is en or zh (see --help)\n", stderr);
        return 2;
    }
    if (!QDir().mkpath(shots)) {
        std::fprintf(stderr, "tag_map_demo: cannot make %s\n", qPrintable(shots));
        return 2;
    }
    QApplication app(argc, argv);
    const ScopedLocalization l10n(lang);
    ScopedManualClock clock;
    TagServiceV2 service;
    service.bindLoadedGraph(tags());
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            clock->advance(16);
            turn();
        }
    };
    bool ok = true;

    TagGraphView::Inputs in;
    in.tags = [&] { return &service; };
    in.noteCounts = {{"Work", 64}, {"Projects", 12}, {"Q3", 5}, {"Cooking", 9}, {"Italian", 4}, {"Reading", 2}};
    TagGraphView map(in);
    map.resize(1200, 760);
    map.show();
    turn();
    frames(20);
    map.setFocusedTag(QStringLiteral("Projects"));
    frames(2);
    ok &= save(map, shots, "map-hierarchy.png");
    map.setFocusedTag(std::nullopt);
    map.switchToForce();
    for (int i = 0; i < 3000 && map.physicsRunning(); ++i) frames(1);
    frames(20);
    map.togglePin(QStringLiteral("Home"));
    for (int i = 0; i < 3000 && map.physicsRunning(); ++i) frames(1);
    frames(2);
    ok &= save(map, shots, "map-force.png");
    map.toggleSearch();
    turn();
    map.searchField()->setText(QStringLiteral("in"));
    frames(20);
    ok &= save(map, shots, "map-search.png");
    map.hide();

    for (const auto& [size, name] : {std::pair{QSize(1000, 700), "popover-wide.png"}, std::pair{QSize(420, 760), "popover-narrow.png"}}) {
        QWidget window;
        window.resize(size);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, QColor(QStringLiteral("#F5F3EE")));
        window.setPalette(pal);
        window.setAutoFillBackground(true);
        auto* anchor = new QWidget(&window);
        anchor->setGeometry(60, 60, 60, 20);
        window.show();
        turn();
        TagQuickPopover::Inputs pin;
        pin.current = {"Q3", "Cooking", "Ideas"};
        pin.paperColorHex = QStringLiteral("#FFFDF5");
        pin.tags = [&] { return &service; };
        pin.openTagCentre = [] {};
        pin.recommend = []() -> QCoro::Task<QList<TagRecommendation>> {
            TagRecommendation a, b;
            a.tagId = QStringLiteral("Travel");
            a.source = QStringLiteral("rule");
            b.tagId = QStringLiteral("planning");
            b.suggestedName = QStringLiteral("planning");
            b.source = QStringLiteral("ai");
            co_return QList<TagRecommendation>{a, b};
        };
        TagQuickPopover* p = TagQuickPopover::show(anchor, &window, pin);
        turn();
        ok &= save(window, shots, name);
        if (size.width() > 500) {
            for (QWidget* chip : p->chips())
                for (QToolButton* b : chip->findChildren<QToolButton*>(QStringLiteral("tagQuickParents"))) b->click();
            turn();
            ok &= save(window, shots, "popover-picker.png");
        }
        TagQuickPopover::hide(&window);
        turn();
    }

    QWidget box;
    box.resize(420, 320);
    auto* col = new QVBoxLayout(&box);
    SmartTagInput::Options o;
    o.hintText = localized(QStringLiteral("Enter tag name"), QStringLiteral("输入标签名称"));
    o.tags = [&] { return &service; };
    auto* input = new SmartTagInput(o, &box);
    col->addWidget(input);
    col->addStretch(1);
    box.show();
    input->setFocus();
    input->setText(QStringLiteral("o"));
    clock->advance(150);
    turn();
    ok &= save(box, shots, "input-list.png");
    return ok ? 0 : 1;
}
