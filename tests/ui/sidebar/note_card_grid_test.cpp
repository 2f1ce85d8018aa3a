#include "ui/sidebar/note_card_grid.h"

#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "ui/sidebar/explorer_body.h"
#include "ui/sidebar/row_context.h"
#include "ui/sidebar/sidebar_list_model.h"

#include <QScrollBar>
#include <QSet>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::sidebar;
using explorer::Entry;

namespace {

Entry cardNote(int i) {
    const QString id = QStringLiteral("n%1").arg(i, 4, 10, QLatin1Char('0'));
    NoteMeta meta(id, false, NoteKind::note, 1000 + i, {});
    return std::make_shared<NoteEntry>(NoteId(id), QStringLiteral("/v"), std::move(meta), QStringLiteral("text"), 1000 + i);
}

QCoro::Task<std::optional<json::Object>> recordRead(QStringList* loaded, QString id) {
    loaded->append(id);
    co_return std::nullopt;
}

// A grid of many cards whose loads record the notes they read.
struct GridRig {
    std::vector<Entry> notes;
    QStringList loaded;
    std::shared_ptr<RowContext> context = std::make_shared<RowContext>();
    CardPreviewCache cache;
    SidebarListModel model{context};
    NoteCardGrid grid{context, cache};

    explicit GridRig(int count) : cache(sources()) {
        std::vector<ListItem> items;
        for (int i = 0; i < count; ++i) {
            notes.push_back(cardNote(i));
            ListItem item;
            item.note = notes.back();
            items.push_back(item);
        }
        model.setItems(std::move(items));
        grid.setModel(&model);
        grid.resize(760, 900);
        grid.show();
    }

    CardPreviewCache::Sources sources() {
        CardPreviewCache::Sources s;
        s.readPrimary = [this](QString id) { return recordRead(&loaded, std::move(id)); };
        return s;
    }

    QSet<QString> shownIds() const {
        QSet<QString> out;
        for (const Entry& n : notes)
            if (grid.cardShown(*n)) out.insert(n->id());
        return out;
    }

    bool shownLoaded() {
        grid.viewport()->repaint();
        for (const Entry& n : notes)
            if (grid.cardShown(*n) && cache.loading(*n)) return false;
        return true;
    }
};

}  // namespace

// A fast scroll paints many cards before any load starts: only the cards still shown when
// their turn comes are loaded, and a card passed over loads when it is shown again.
TEST(NoteCardGridTest, LoadsOnlyTheCardsStillShown) {
    GridRig rig(600);
    ASSERT_TRUE(test::settle([&] { return rig.shownLoaded(); }));
    const QSet<QString> first = rig.shownIds();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_LT(first.size(), 60);
    rig.loaded.clear();

    // Every position of the way down painted, with no turn of the event loop in between.
    QScrollBar* bar = rig.grid.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QSet<QString> passed;
    for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->pageStep() / 2)) {
        bar->setValue(v);
        rig.grid.viewport()->repaint();
        passed.unite(rig.shownIds());
    }
    bar->setValue(bar->maximum());
    rig.grid.viewport()->repaint();
    const QSet<QString> last = rig.shownIds();
    ASSERT_GT(passed.size(), 10 * last.size());  // the scroll passed far more cards than it ends on

    ASSERT_TRUE(test::settle([&] { return rig.shownLoaded(); }));
    test::drain();
    for (const QString& id : rig.loaded) EXPECT_TRUE(last.contains(id)) << id.toStdString();
    for (const QString& id : last) EXPECT_TRUE(rig.loaded.contains(id)) << id.toStdString();

    // Back to the middle: the cards passed over there were dropped, not left loading forever.
    bar->setValue(bar->maximum() / 2);
    ASSERT_TRUE(test::settle([&] { return rig.shownLoaded(); }));
    for (const QString& id : rig.shownIds()) EXPECT_TRUE(rig.loaded.contains(id)) << id.toStdString();
}

// A hidden grid starts no queued load; shown again, its cards load.
TEST(NoteCardGridTest, AHiddenGridLoadsNothing) {
    GridRig rig(60);
    ASSERT_TRUE(test::settle([&] { return rig.shownLoaded(); }));
    rig.loaded.clear();
    QScrollBar* bar = rig.grid.verticalScrollBar();
    bar->setValue(bar->maximum());
    rig.grid.viewport()->repaint();  // queues the cards shown now
    const QSet<QString> queued = rig.shownIds();
    rig.grid.hide();
    test::drain();
    EXPECT_TRUE(rig.loaded.isEmpty()) << rig.loaded.join(',').toStdString();
    rig.grid.show();
    ASSERT_TRUE(test::settle([&] { return rig.shownLoaded(); }));
    for (const QString& id : queued) EXPECT_TRUE(rig.loaded.contains(id)) << id.toStdString();
}
