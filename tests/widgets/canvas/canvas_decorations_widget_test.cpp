// Decorations on the real board: placed in the middle of the view and selected, dragged as one
// change, deleted by key, their toolbar only for one selected, a sticky note typed into in
// place, and no handles on a read-only board.

#include "widgets/canvas/infinite_canvas_widget.h"

#include "canvas_board_rig.h"
#include "core/decoration/visuals/decoration_resources.h"
#include "core/sticker/material_library_service.h"
#include "core/sticker/user_sticker_image.h"
#include "image_compare.h"
#include "quiet_dialogs.h"
#include "services/store/enc_store.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/encoding.h"
#include "widgets/decorations/decoration_selection_toolbar.h"
#include "widgets/sticker_panel_services.h"

#include <gtest/gtest.h>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>

namespace skerrow {
namespace {

using test::boardCard;
using test::drainBoardEvents;

Decoration sticky() {
    Decoration d;
    d.kind = DecorationKind::stickyNote;
    d.resourceId = QStringLiteral("sticky-note-yellow");
    d.extras = json::Object{{"bg_color", "#FFEB3B"}, {"text", ""}};
    return d;
}

Decoration star() {
    Decoration d;
    d.resourceId = QStringLiteral("star");
    return d;
}

void mouse(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(CanvasDecorationsWidgetTest, PlacedSelectedDraggedAndDeleted) {
    test::BoardRig board({boardCard("a", 0, 0)});
    const QString id = board.widget->addCanvasDecoration(star());
    EXPECT_TRUE(id.startsWith("cdeco-"));
    EXPECT_EQ(board.changes, 1);
    EXPECT_EQ(board.widget->selectedDecorationIds(), QStringList{id});
    const QRectF r = board.widget->decorationScreenRect(board.data.decorations[0]);
    EXPECT_NEAR(r.center().x(), 400, 1);
    EXPECT_NEAR(r.center().y(), 300, 1);
    ASSERT_TRUE(board.widget->decorationToolbar());
    EXPECT_TRUE(board.widget->decorationToolbar()->isVisible());

    // A drag moves it and reports once, at the end.
    const double x0 = board.data.decorations[0].anchor.dx;
    mouse(board.widget.get(), QEvent::MouseButtonPress, r.center(), Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) mouse(board.widget.get(), QEvent::MouseMove, r.center() + QPointF(10 * i, 0), Qt::LeftButton);
    EXPECT_EQ(board.changes, 1);
    mouse(board.widget.get(), QEvent::MouseButtonRelease, r.center() + QPointF(50, 0), Qt::NoButton);
    EXPECT_EQ(board.changes, 2);
    EXPECT_NEAR(board.data.decorations[0].anchor.dx - x0, 50 / board.widget->zoom(), 0.01);

    // Two selected: handles on both, no toolbar.
    board.widget->addCanvasDecoration(star());
    board.widget->setSelectedDecorations({board.data.decorations[0].id, board.data.decorations[1].id});
    drainBoardEvents();
    EXPECT_FALSE(board.widget->decorationToolbar());
    board.key(Qt::Key_Delete);
    EXPECT_TRUE(board.data.decorations.isEmpty());
    EXPECT_EQ(board.data.nodes.size(), 1);  // the card was not selected and stays
}

// Drags a handle widget from one point of the board to another, in steps.
void dragHandle(QWidget* handle, QWidget* board, QPointF from, QPointF to) {
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFrom(board, from.toPoint()));
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(handle, handle->mapFrom(board, (from + (to - from) * i / 4).toPoint()));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(board, to.toPoint()));
    drainBoardEvents();
}

TEST(CanvasDecorationsWidgetTest, SharedHandlesScaleAndTurnAsOneChangeEach) {
    test::BoardRig board({boardCard("a", 0, 0)});
    const QString id = board.widget->addCanvasDecoration(star());
    drainBoardEvents();
    const int before = board.changes;
    QList<QWidget*> handles = board.widget->decorationHandles(id);
    ASSERT_EQ(handles.size(), 9);
    for (QWidget* h : handles) EXPECT_TRUE(h->isVisible());
    const QRectF r = board.widget->decorationScreenRect(board.data.decorations[0]);

    // The bottom right corner pulled out to twice its distance from the top left: twice the size.
    QWidget* corner = handles[2];
    const QPointF from = QRectF(corner->geometry()).center();
    dragHandle(corner, board.widget.get(), from, r.topLeft() + (from - r.topLeft()) * 2);
    EXPECT_NEAR(board.data.decorations[0].transform.scale(), 2, 0.15);
    EXPECT_EQ(board.changes, before + 1);
    EXPECT_TRUE(board.widget->decorationToolbar());  // back after the drag

    // The turn handle taken to the right of the centre: a quarter turn clockwise.
    handles = board.widget->decorationHandles(id);
    ASSERT_EQ(handles.size(), 9);
    const QRectF r2 = board.widget->decorationScreenRect(board.data.decorations[0]);
    dragHandle(handles[8], board.widget.get(), QRectF(handles[8]->geometry()).center(), r2.center() + QPointF(150, 0));
    EXPECT_NEAR(board.data.decorations[0].transform.rotation(), M_PI / 2, 0.05);
    EXPECT_EQ(board.changes, before + 2);

    // A locked decoration keeps its frame but has no handles; none once it is unselected.
    Decoration locked = board.data.decorations[0];
    locked.locked = true;
    board.widget->updateDecoration(locked);
    drainBoardEvents();
    EXPECT_TRUE(board.widget->decorationHandles(id).isEmpty());
    locked.locked = false;
    board.widget->updateDecoration(locked);
    board.widget->setSelectedDecorations({});
    drainBoardEvents();
    EXPECT_TRUE(board.widget->decorationHandles(id).isEmpty());
}

TEST(CanvasDecorationsWidgetTest, SharedToolbarStoresLayerOpacityColourAndDelete) {
    test::BoardRig board({boardCard("a", 0, 0)});
    const QString low = board.widget->addCanvasDecoration(star());
    const QString high = board.widget->addCanvasDecoration(star());
    board.widget->setSelectedDecorations({low});
    drainBoardEvents();
    auto* bar = qobject_cast<DecorationSelectionToolbar*>(board.widget->decorationToolbar());
    ASSERT_TRUE(bar);
    auto z = [&](const QString& id) -> long long {
        for (const Decoration& d : board.data.decorations)
            if (d.id == id) return d.transform.zIndex();
        return -1;
    };
    QTest::mouseClick(bar->forwardButton(), Qt::LeftButton, Qt::ShiftModifier);
    drainBoardEvents();
    EXPECT_GT(z(low), z(high));

    // The opacity slider: shown while held, one change when let go.
    int before = board.changes;
    QSlider* slider = bar->opacitySlider();
    slider->setSliderDown(true);
    slider->setValue(slider->minimum() + (slider->maximum() - slider->minimum()) / 2);
    EXPECT_EQ(board.changes, before);
    slider->setSliderDown(false);
    drainBoardEvents();
    EXPECT_EQ(board.changes, before + 1);
    const Decoration* d = nullptr;
    for (const Decoration& x : board.data.decorations)
        if (x.id == low) d = &x;
    ASSERT_TRUE(d);
    EXPECT_LT(d->transform.opacity(), 0.9);
    EXPECT_GT(d->transform.opacity(), 0.2);

    // A swatch of the colour panel tints it.
    bar = qobject_cast<DecorationSelectionToolbar*>(board.widget->decorationToolbar());
    ASSERT_TRUE(bar);
    QWidget* panel = bar->openColorMenu();
    ASSERT_TRUE(panel);
    const QString hex = DecorationSelectionToolbar::palette(DecorationColorPurpose::stickerTint).first();
    QAbstractButton* swatch = nullptr;
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
        if (b->accessibleName() == hex) swatch = b;
    ASSERT_TRUE(swatch);
    QTest::mouseClick(swatch, Qt::LeftButton);
    drainBoardEvents();
    for (const Decoration& x : board.data.decorations) {
        if (x.id == low) {
            EXPECT_EQ(json::optString(*x.extras, "tint_color").value_or(QString()).toUpper(), hex.toUpper());
        }
    }

    bar = qobject_cast<DecorationSelectionToolbar*>(board.widget->decorationToolbar());
    ASSERT_TRUE(bar);
    QTest::mouseClick(bar->deleteButton(), Qt::LeftButton);
    drainBoardEvents();
    ASSERT_EQ(board.data.decorations.size(), 1);
    EXPECT_EQ(board.data.decorations[0].id, high);
    EXPECT_FALSE(board.widget->decorationToolbar());
}

TEST(CanvasDecorationsWidgetTest, StickyNoteTypedInPlace) {
    test::BoardRig board({boardCard("a", 0, 0)});
    const QString id = board.widget->addCanvasDecoration(sticky());
    const int before = board.changes;
    // Drawn over the board, in its colour, from its kept picture as from a fresh one.
    for (int pass = 0; pass < 2; ++pass) {
        const QImage shot = board.widget->grab().toImage();
        const QColor mid = shot.pixelColor(QPoint(400, 300) * shot.devicePixelRatio());
        EXPECT_GT(mid.red(), 200) << mid.name().toStdString();
        EXPECT_GT(mid.green(), 190);
        EXPECT_LT(mid.blue(), 140);
    }
    board.widget->editStickyNote(id);
    auto* field = qobject_cast<QPlainTextEdit*>(board.widget->stickyNoteEditor());
    ASSERT_TRUE(field);
    field->insertPlainText("Buy rope");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field, &esc);
    drainBoardEvents();
    EXPECT_FALSE(board.widget->stickyNoteEditor());
    EXPECT_EQ(json::optString(*board.data.decorations[0].extras, "text"), "");
    EXPECT_EQ(board.changes, before);

    board.widget->editStickyNote(id);
    field = qobject_cast<QPlainTextEdit*>(board.widget->stickyNoteEditor());
    ASSERT_TRUE(field);
    field->insertPlainText("Buy rope\n绳子");
    QKeyEvent commit(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(field, &commit);
    drainBoardEvents();
    EXPECT_FALSE(board.widget->stickyNoteEditor());
    EXPECT_EQ(json::optString(*board.data.decorations[0].extras, "text"), QString::fromUtf8("Buy rope\n绳子"));
    EXPECT_EQ(board.changes, before + 1);
    // A sticker has no text to edit.
    const QString other = board.widget->addCanvasDecoration(star());
    board.widget->editStickyNote(other);
    EXPECT_FALSE(board.widget->stickyNoteEditor());
}

// The handles' work by keyboard: arrows move, +/- scale, [ ] turn, each press one change;
// Enter opens a sticky note's text; with no decoration selected the arrows are the board's.
TEST(CanvasDecorationsWidgetTest, KeysMoveScaleAndTurnTheSelectedDecorations) {
    test::BoardRig board({boardCard("a", 0, 0)});
    const QString id = board.widget->addCanvasDecoration(star());
    const Decoration start = board.data.decorations[0];
    const int before = board.changes;
    board.key(Qt::Key_Right);
    board.key(Qt::Key_Down, Qt::ShiftModifier);
    board.key(Qt::Key_Plus);
    board.key(Qt::Key_BracketRight);
    EXPECT_EQ(board.changes, before + 4);
    const Decoration& now = board.data.decorations[0];
    EXPECT_DOUBLE_EQ(now.anchor.dx, start.anchor.dx + 1);
    EXPECT_DOUBLE_EQ(now.anchor.dy, start.anchor.dy + 10);
    EXPECT_NEAR(now.transform.scale(), start.transform.scale() * 1.1, 1e-9);
    EXPECT_NEAR(now.transform.rotation(), M_PI / 12, 1e-9);
    // The card was not touched by the arrows.
    EXPECT_EQ(board.data.nodes[0].x, 0);

    // A locked decoration keeps the keys (they do nothing) and reports nothing.
    board.data.decorations[0].locked = true;
    board.key(Qt::Key_Left);
    EXPECT_EQ(board.changes, before + 4);
    EXPECT_DOUBLE_EQ(board.data.decorations[0].anchor.dx, start.anchor.dx + 1);

    const QString note = board.widget->addCanvasDecoration(sticky());
    board.key(Qt::Key_Return);
    EXPECT_TRUE(board.widget->stickyNoteEditor());
    board.widget->cancelStickyNoteEdit();
    drainBoardEvents();
    // Two selected move together.
    board.data.decorations[0].locked = false;
    board.widget->setSelectedDecorations({id, note});
    const double a = board.data.decorations[0].anchor.dx, b = board.data.decorations[1].anchor.dx;
    board.key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(board.data.decorations[0].anchor.dx, a - 10);
    EXPECT_DOUBLE_EQ(board.data.decorations[1].anchor.dx, b - 10);
}

// A turned sticky note is typed into turned with it, centred on the note; the upright one's
// field sits on the board itself.
TEST(CanvasDecorationsWidgetTest, TurnedStickyNoteIsTypedTurned) {
    test::BoardRig board({boardCard("a", 0, 0)});
    Decoration d = sticky();
    // Small on the screen: the field shrinks to the note, not to a field's usual least size.
    d.transform = DecorationTransform(0.3, M_PI / 6, 0, 1);
    const QString id = board.widget->addCanvasDecoration(d);
    board.widget->editStickyNote(id);
    drainBoardEvents();
    auto* field = qobject_cast<QPlainTextEdit*>(board.widget->stickyNoteEditor());
    ASSERT_TRUE(field);
    QWidget* host = board.widget->stickyNoteTurnedHost();
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->isVisible());
    ASSERT_TRUE(field->graphicsProxyWidget());
    EXPECT_NEAR(field->graphicsProxyWidget()->rotation(), 30, 1e-6);
    const QRectF note = board.widget->decorationScreenRect(board.data.decorations[0]);
    EXPECT_NEAR(QRectF(host->geometry()).center().x(), note.center().x(), 1.5);
    EXPECT_NEAR(QRectF(host->geometry()).center().y(), note.center().y(), 1.5);
    // Wider than the upright note (it holds the turned corners), yet no wider than the turned note.
    EXPECT_GT(host->width(), note.width() - 12);
    const double turnedSide = note.width() * std::cos(M_PI / 6) + note.height() * std::sin(M_PI / 6);
    EXPECT_LE(host->width(), turnedSide + 6);
    EXPECT_LE(field->graphicsProxyWidget()->size().width(), note.width());

    field->insertPlainText("Turned words, more than the little note holds");
    QApplication::processEvents();
    // No scroll bar takes the little room there is.
    EXPECT_EQ(field->viewport()->width(), field->width());
    QKeyEvent commit(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(field, &commit);
    drainBoardEvents();
    EXPECT_FALSE(board.widget->stickyNoteEditor());
    EXPECT_FALSE(board.widget->stickyNoteTurnedHost());
    EXPECT_EQ(json::optString(*board.data.decorations[0].extras, "text"), "Turned words, more than the little note holds");
    EXPECT_FALSE(board.widget->findChild<QGraphicsView*>());

    const QString upright = board.widget->addCanvasDecoration(sticky());
    board.widget->editStickyNote(upright);
    ASSERT_TRUE(board.widget->stickyNoteEditor());
    EXPECT_FALSE(board.widget->stickyNoteTurnedHost());
    EXPECT_EQ(board.widget->stickyNoteEditor()->parentWidget(), board.widget.get());
}

TEST(CanvasDecorationsWidgetTest, ReadOnlyBoardDrawsNoHandles) {
    ScopedLocalization en("en");
    CanvasData data;
    data.nodes = {boardCard("a", 0, 0)};
    Decoration d = star();
    d.id = "s";
    data.decorations = {d};
    InfiniteCanvasConfig c;
    c.readOnly = true;
    InfiniteCanvasWidget widget(&data, c);
    widget.resize(400, 300);
    widget.show();
    widget.setSelectedDecorations({"s"});
    drainBoardEvents();
    EXPECT_FALSE(widget.showsDecorationHandles());
    EXPECT_FALSE(widget.decorationToolbar());
    EXPECT_TRUE(widget.addCanvasDecoration(star()).isEmpty());
    EXPECT_EQ(data.decorations.size(), 1);
}

// How many pixels of the board's picture are near the colour.
int pixelsNear(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 30) ++n;
        }
    return n;
}

// A vault's sticker pictures as its session makes them: its copies read for its notes.
struct VaultPictures {
    explicit VaultPictures(EncryptedRepo& repo)
        : images(MaterialLibraryService::instance(),
                 UserStickerVault{[](const QString&) { return std::optional<bool>(false); },
                                  [store = &repo](const QString& sha) { return store->readDecorationBlob(sha); }},
                 UserStickerImages::instance().shelf()),
          services(std::make_shared<StickerPanelServices>()) {
        services->pictures = &images;
    }
    UserStickerImages images;
    std::shared_ptr<StickerPanelServices> services;
};

// A library picture on a board, on a machine whose library lacks it: the board's note reads the
// vault's copy named by its "sha256", and the board shows the picture once it has loaded (the
// placeholder it drew meanwhile is not kept).
TEST(CanvasDecorationsWidgetTest, ALibraryPictureShowsFromTheVaultsCopyForTheBoardsNote) {
    test::TestVault vault;
    const QByteArray png = test::pngBytes(QColor(200, 30, 200), {40, 40});
    const QString hash = sha256Hex(png);
    test::run(vault.store().writeDecorationBlob(hash, png));
    VaultPictures pictures(vault.store());

    Decoration d;
    d.resourceId = QStringLiteral("user-from-another-machine");
    d.extras = json::Object{{"sha256", json::str(hash)}};
    for (const QString& note : {QString(), QStringLiteral("board-note")}) {
        // A card out of sight: an empty board's hint would cover the sticker.
        test::BoardRig board({boardCard("far", 5000, 5000)}, {}, {400, 300}, nullptr, note, pictures.services);
        board.widget->addCanvasDecoration(d);
        board.widget->setSelectedDecorations({});
        UserStickerImages& images = pictures.images;
        ASSERT_TRUE(test::settle([&] { return images.picture(d.resourceId, hash, note).state != UserStickerLoadState::loading; }));
        if (note.isEmpty()) {
            EXPECT_EQ(images.picture(d.resourceId, hash, note).state, UserStickerLoadState::waitingForSync);
            board.widget->update();
            drainBoardEvents();
            EXPECT_LT(pixelsNear(board.widget->grab().toImage(), QColor(200, 30, 200)), 10) << "no note, no vault copy";
        } else {
            EXPECT_TRUE(test::settle([&] { return pixelsNear(board.widget->grab().toImage(), QColor(200, 30, 200)) > 200; }))
                << "the board shows the vault's copy once it has loaded";
        }
    }
}

// Two windows on two vaults: each board draws its library sticker from its own vault's copy,
// whichever vault's pictures were made last. The second vault's store is opened beside the
// session of the first, as another window's would be.
TEST(CanvasDecorationsWidgetTest, TwoVaultsBoardsEachDrawTheirOwnVaultsCopy) {
    test::TestVault first;
    QTemporaryDir otherFolder;
    EncryptedRepo second([](QString) -> QCoro::Task<std::optional<QString>> { co_return test::kTestVaultPassword; },
                         EncryptedRepo::fileAtomicWriteMakingFolder());
    test::run(second.init(otherFolder.path()));
    const QColor magenta(200, 30, 200), green(30, 180, 60);
    const QByteArray firstPng = test::pngBytes(magenta, {40, 40}), secondPng = test::pngBytes(green, {40, 40});
    test::run(first.store().writeDecorationBlob(sha256Hex(firstPng), firstPng));
    test::run(second.writeDecorationBlob(sha256Hex(secondPng), secondPng));
    VaultPictures firstPictures(first.store());
    VaultPictures secondPictures(second);

    auto boardWith = [](const QByteArray& png, const StickerServices& services) {
        auto board = std::make_unique<test::BoardRig>(QList<CanvasNode>{boardCard("far", 5000, 5000)}, QList<CanvasEdge>{},
                                                      QSize(400, 300), nullptr, QStringLiteral("board-note"), services);
        Decoration d;
        d.resourceId = QStringLiteral("user-from-another-machine");
        d.extras = json::Object{{"sha256", json::str(sha256Hex(png))}};
        board->widget->addCanvasDecoration(d);
        board->widget->setSelectedDecorations({});
        return board;
    };
    const auto one = boardWith(firstPng, firstPictures.services);
    const auto two = boardWith(secondPng, secondPictures.services);
    EXPECT_TRUE(test::settle([&] { return pixelsNear(one->widget->grab().toImage(), magenta) > 200; }))
        << "the first vault's board shows the first vault's copy";
    EXPECT_TRUE(test::settle([&] { return pixelsNear(two->widget->grab().toImage(), green) > 200; }))
        << "the second vault's board shows the second vault's copy";
    EXPECT_LT(pixelsNear(one->widget->grab().toImage(), green), 10);
}

// Answers the save picker with a set path.
class SavesTo : public test::QuietDialogs {
public:
    explicit SavesTo(QString path) : path_(std::move(path)) {}
    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget*, QString, QString, QStringList) override {
        std::optional<QString> answer = path_;
        co_return answer;
    }

private:
    QString path_;
};

// The board exported as a picture paints a library picture from the vault's copy for the board's
// note, once loaded, as the board itself shows it (it painted the picture's placeholder).
TEST(CanvasDecorationsWidgetTest, ABoardsPictureCarriesALibraryPictureFromTheVaultsCopy) {
    test::TestVault vault;
    const QByteArray png = test::pngBytes(QColor(200, 30, 200), {40, 40});
    const QString hash = sha256Hex(png);
    test::run(vault.store().writeDecorationBlob(hash, png));
    VaultPictures pictures(vault.store());

    QTemporaryDir dir;
    SavesTo pickers(dir.filePath("board.png"));
    DialogService::install(&pickers);
    test::BoardRig board({boardCard("a", 0, 0, 400, 300)}, {}, {800, 600}, nullptr, QStringLiteral("board-note"),
                         pictures.services);
    Decoration d;
    d.resourceId = QStringLiteral("user-from-another-machine");
    d.extras = json::Object{{"sha256", json::str(hash)}};
    d.transform = DecorationTransform(3, 0, 0, 1);
    board.widget->addCanvasDecoration(d);
    // Out of sight the board paints nothing: the export alone asks for the picture.
    board.widget->hide();
    board.widget->exportPicture();
    ASSERT_TRUE(test::settle([&] { return !board.messages.isEmpty(); }));
    EXPECT_EQ(board.messages.value(0), "Image exported successfully");
    const QImage picture(dir.filePath("board.png"));
    ASSERT_FALSE(picture.isNull());
    // The sticker is about 108 canvas units across, fitted at 1.7 and at twice the pixels.
    EXPECT_GT(pixelsNear(picture, QColor(200, 30, 200)), 20000) << "the vault's copy, not its placeholder";
    DialogService::install(nullptr);
}

}  // namespace
}  // namespace skerrow
