// tag_centre_demo: the tag centre and its dialogs on a sample tag graph, as screenshots.
//
//   tag_centre_demo --shots DIR [--lang en|zh] [--dialog NAME]
//
// Saves into DIR: centre-tree.png, centre-cards.png, centre-cloud.png, centre-list.png (the page
// wide), centre-narrow.png (a 560-unit window), centre-bar.png (two tags ticked: the
// multi-select bar) and one PNG per dialog: ai.png (AI Tag Recommendations with proposals),
// ai-off.png (no AI provider), merge.png, analytics.png, bin.png, import-export.png,
// membership.png and membership-batch.png; review.png and review-evidence.png (the tree in
// review mode over an inferred link, and its evidence), parents.png (a tag's memberships),
// palette.png (the tag palette) and drag.png (a list row's drag picture over the list). With
// --dialog only that one is shot.
// Exit codes: 0 done, 1 failed, 2 bad input.

#include "config/s.h"
#include "core/tags/recommendation/tag_recommendation.h"
#include "core/tags/tag_service_v2.h"
#include "ui/tag_center/dialogs/batch_ai_tag_dialog.h"
#include "ui/tag_center/dialogs/tag_analytics_dialog.h"
#include "ui/tag_center/dialogs/tag_import_export_dialog.h"
#include "ui/tag_center/dialogs/tag_merge_wizard.h"
#include "ui/tag_center/dialogs/tag_recycle_bin_dialog.h"
#include "ui/tag_center/tag_center_page.h"
#include "ui/tag_center/views/tag_views.h"
#include "ui/tag_center/widgets/tag_drag_wrapper.h"
#include "ui/tag_center/tag_palette.h"
#include "ui/tag_center/widgets/tag_membership_dialog.h"
#include "utils/wait_for.h"

#include <QApplication>
#include <QDir>
#include <QDialog>
#include <QElapsedTimer>
#include <QPainter>
#include <QTableView>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: tag_centre_demo --shots DIR [--lang en|zh] [--dialog NAME]\n"
    "  --shots DIR    save screenshots (PNG) of the tag centre and its dialogs into DIR\n"
    "  --lang en|zh   the language of the screenshots (default en)\n"
    "  --dialog NAME  only this one: centre, ai, ai-off, merge, analytics, bin, import-export,\n"
    "                 membership, membership-batch, review, parents, palette, drag\n";

const QStringList kDialogs{"centre", "ai", "ai-off", "merge", "analytics", "bin", "import-export", "membership",
                           "membership-batch", "review", "parents", "palette", "drag"};

int fail(const QString& message, int code = 1) {
    std::fprintf(stderr, "tag_centre_demo: %s\n", message.toUtf8().constData());
    if (code == 2) std::fputs(kUsage, stderr);
    return code;
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside an event loop the widgets a rebuild replaced would stay on screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Proposals as a model would make them, so the dialog has something to list.
class SampleProvider final : public TagRecommendationProvider {
public:
    QString providerId() const override { return QStringLiteral("ai"); }
    QCoro::Task<QList<TagRecommendation>> suggest(QString, QStringList, QString title) override {
        QList<TagRecommendation> out;
        const QStringList ids = title.startsWith(QLatin1String("Harbour")) ? QStringList{"travel", "Photos"}
                                                                           : QStringList{"finance", "Work", "plans"};
        for (const QString& id : ids) {
            TagRecommendation r;
            r.tagId = id;
            r.confidence = 0.8;
            r.source = QStringLiteral("ai");
            out << r;
        }
        co_return out;
    }
};

int shots(const QString& dir, const QString& lang, const QString& only) {
    QDir().mkpath(dir);
    ScopedLocalization language(lang);
    const bool zh = lang == QLatin1String("zh");
    TagServiceV2 service;
    service.bindLoadedGraph({TagNode::make("Work", "Work"), TagNode::make("Plans", "Plans", {"Work"}),
                             TagNode::make("Q3", "Q3", {"Plans"}), TagNode::make("Cooking", "Cooking"),
                             TagNode::make("Italian", "Italian", {"Cooking"}), TagNode::make("Photos", "Photos"),
                             TagNode::make("Old", "Old"), TagNode::make("学习", "学习")});
    waitForTask(service.deleteTag("Old", true));
    service.setRecommendationProviders({std::make_shared<SampleProvider>()});
    const QList<TaggedNote> notes{{"n1", {"Work", "Plans"}}, {"n2", {"Work", "Q3"}}, {"n3", {"Cooking", "Italian"}},
                                  {"n4", {"Cooking"}}, {"n5", {"学习"}}};
    const auto wanted = [&](const char* name) { return only.isEmpty() || only == QLatin1String(name); };
    const auto shot = [&](QWidget* w, const QString& file) {
        spin(250);
        if (!w->grab().save(dir + QLatin1Char('/') + file, "PNG")) throw std::runtime_error("cannot write " + file.toStdString());
    };
    QWidget window;
    window.resize(1000, 700);
    window.show();
    TagCentreNoteWriter writer = [](QList<NoteTagChange>) -> QCoro::Task<void> { co_return; };

    if (wanted("centre")) {
        auto* page = new TagCenterPage(service, {}, [&notes]() -> std::optional<QList<TaggedNote>> { return notes; }, &window);
        page->setNoteWriter(writer);
        page->setAiNotes([] { return QList<AiTagNote>{}; });
        page->setGeometry(window.rect());
        page->show();
        page->refreshAll();
        for (const auto& [mode, file] : {std::pair{TagViewMode::tree, "centre-tree.png"}, {TagViewMode::card, "centre-cards.png"},
                                         {TagViewMode::cloud, "centre-cloud.png"}, {TagViewMode::list, "centre-list.png"}}) {
            page->setViewMode(mode);
            shot(&window, QString::fromLatin1(file));
        }
        page->toggleSelection("Q3", true);
        page->toggleSelection("Italian", true);
        shot(&window, QStringLiteral("centre-bar.png"));
        window.resize(560, 700);
        page->setGeometry(window.rect());
        shot(&window, QStringLiteral("centre-narrow.png"));
        window.resize(1000, 700);
        delete page;
    }
    const QList<AiTagNote> untagged{{"a", zh ? QStringLiteral("港口散步") : QStringLiteral("Harbour walk"), "A walk by the harbour", {}, false},
                                    {"b", zh ? QStringLiteral("预算草稿") : QStringLiteral("Budget draft"), "Rent and food", {}, false},
                                    {"c", QString(), "No title here", {}, false}};
    if (wanted("ai")) {
        BatchAiTagRecommendDialog d(service, untagged, writer, true, &window);
        d.QDialog::show();
        waitForTask(d.fetchRecommendations());
        d.acceptTag("a", "travel");
        shot(&d, QStringLiteral("ai.png"));
    }
    if (wanted("ai-off")) {
        BatchAiTagRecommendDialog d(service, untagged, writer, false, &window);
        d.QDialog::show();
        shot(&d, QStringLiteral("ai-off.png"));
    }
    if (wanted("merge")) {
        TagMergeWizard d(service, notes, writer, {"Q3", "Plans"}, &window);
        d.QDialog::show();
        shot(&d, QStringLiteral("merge.png"));
    }
    if (wanted("analytics")) {
        TagAnalyticsDialog d(service, notes, &window);
        d.QDialog::show();
        shot(&d, QStringLiteral("analytics.png"));
    }
    if (wanted("bin")) {
        TagRecycleBinDialog d(service, &window);
        d.QDialog::show();
        shot(&d, QStringLiteral("bin.png"));
    }
    if (wanted("import-export")) {
        TagImportExportDialog d(service, &window);
        d.QDialog::show();
        shot(&d, QStringLiteral("import-export.png"));
    }
    if (wanted("membership")) {
        TagMembershipDialog d(service, QStringLiteral("Q3"), &window);
        d.show();
        shot(&d, QStringLiteral("membership.png"));
    }
    if (wanted("membership-batch")) {
        TagMembershipDialog d(service, QStringList{"Q3", "Italian"}, &window);
        d.show();
        d.setTicked("Photos", true);
        shot(&d, QStringLiteral("membership-batch.png"));
    }
    const auto centre = [&]() {
        auto* page = new TagCenterPage(service, {}, [&notes]() -> std::optional<QList<TaggedNote>> { return notes; }, &window);
        page->setNoteWriter(writer);
        page->setGeometry(window.rect());
        page->show();
        page->refreshAll();
        return page;
    };
    // The last ones change the graph: Italian gets a second parent, Photos an inferred one.
    if (wanted("palette")) {
        TagPalette palette(service, {}, [] {}, &window);
        palette.resize(palette.sizeHint());
        palette.QWidget::show();
        shot(&palette, QStringLiteral("palette.png"));
    }
    if (wanted("drag")) {
        TagCenterPage* page = centre();
        page->setViewMode(TagViewMode::list);
        spin(100);
        auto* table = page->view()->findChild<QTableView*>();
        QPixmap frame = window.grab();
        if (table) {
            const QPixmap chip = TagDragWrapper::dragPixmap(service, QStringLiteral("Plans"), 1.0);
            const QRect row = table->visualRect(table->model()->index(1, 0));
            QPainter p(&frame);
            p.drawPixmap(table->viewport()->mapTo(&window, row.center()) + QPoint(40, 10), chip);
        }
        if (!frame.save(dir + QStringLiteral("/drag.png"), "PNG")) throw std::runtime_error("cannot write drag.png");
        delete page;
    }
    if (wanted("parents")) {
        waitForTask(service.addParent(QStringLiteral("Italian"), QStringLiteral("Photos")));
        TagCenterPage* page = centre();
        auto* tree = qobject_cast<tag_centre::TagTreeView*>(page->view());
        tree->setReviewMode(true);
        page->selectTag(QStringLiteral("Italian"));
        auto t = tree->showParents();
        spin(100);
        for (QDialog* d : tree->findChildren<QDialog*>())
            if (d->isVisible()) {
                shot(d, QStringLiteral("parents.png"));
                d->reject();
            }
        spin(50);
        delete page;
    }
    if (wanted("review")) {
        NoteTagSets sets;
        for (int i = 0; i < 40; ++i)
            sets.push_back({QString::number(i), i < 8 ? QStringList{"Photos", "Cooking"} : i < 16 ? QStringList{"Cooking"}
                                                                                                 : QStringList{"Work"}});
        service.inferHierarchyFromNotes(sets);
        TagCenterPage* page = centre();
        auto* tree = qobject_cast<tag_centre::TagTreeView*>(page->view());
        tree->setReviewMode(true);
        page->selectTag(QStringLiteral("Photos"));
        shot(&window, QStringLiteral("review.png"));
        auto t = tree->showEvidence();
        spin(100);
        for (QDialog* d : tree->findChildren<QDialog*>())
            if (d->isVisible()) {
                shot(d, QStringLiteral("review-evidence.png"));
                d->reject();
            }
        spin(50);
        delete page;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The options are read before the application starts, so --help and a bad option need no display.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QString dir, lang = QStringLiteral("en"), only;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a != QLatin1String("--shots") && a != QLatin1String("--lang") && a != QLatin1String("--dialog"))
            return fail(QStringLiteral("unknown option ") + a + QStringLiteral(" (see --help)"), 2);
        if (i + 1 >= args.size()) return fail(a + QStringLiteral(" needs a value (see --help)"), 2);
        const QString& v = args[++i];
        if (a == QLatin1String("--shots")) {
            dir = v;
        } else if (a == QLatin1String("--dialog")) {
            if (!kDialogs.contains(v)) return fail(QStringLiteral("no dialog named ") + v + QStringLiteral(" (see --help)"), 2);
            only = v;
        } else {
            if (v != QLatin1String("en") && v != QLatin1String("zh")) return fail(QStringLiteral("--lang is en or zh"), 2);
            lang = v;
        }
    }
    if (dir.isEmpty()) return fail(QStringLiteral("give --shots DIR (see --help)"), 2);
    QApplication app(argc, argv);
    try {
        return shots(dir, lang, only);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
