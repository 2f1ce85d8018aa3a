#include "widgets/ink_canvas/ink_canvas_block.h"

#include "config/s.h"
#include "core/ink_canvas/ink_canvas_chrome.h"
#include "core/ink_canvas/ink_raster_exporter.h"
#include "core/ink_canvas/ink_svg_exporter.h"
#include "utils/atomic_file.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/worker.h"
#include "widgets/blocks/block_clean_menu.h"
#include "widgets/common/edge_resize_handle.h"
#include "widgets/common/fullscreen_toggle_button.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/decorations/decoration_selection_toolbar.h"
#include "widgets/ink_canvas/ink_canvas_surface.h"
#include "widgets/ink_canvas/ink_decoration_chrome.h"
#include "widgets/ink_canvas/ink_fullscreen_page.h"
#include "widgets/ink_canvas/ink_layers_popover.h"
#include "widgets/ink_canvas/ink_popover.h"
#include "widgets/ink_canvas/ink_side_rail.h"
#include "widgets/ink_canvas/ink_select_overlay.h"
#include "widgets/ink_canvas/ink_tap_overlay.h"
#include "widgets/ink_canvas/ink_sticker_pictures.h"
#include "widgets/sticker_picker_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <utility>

namespace skerrow {

namespace {

constexpr int kHandleRoom = 16;
constexpr int kStatusLineHeight = 28;
// The least of the rail that shows however little of the block does (a button and a half).
constexpr int kRailLeast = 56;

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

rich::BlockIcon iconFor(const QString& name) {
    using rich::BlockIcon;
    static const QHash<QString, BlockIcon> icons = {
        {QStringLiteral("pencil"), BlockIcon::replace},       {QStringLiteral("check"), BlockIcon::selectAll},
        {QStringLiteral("scissors"), BlockIcon::cut},         {QStringLiteral("copy"), BlockIcon::copy},
        {QStringLiteral("bin"), BlockIcon::deleteOutline},    {QStringLiteral("clipboard"), BlockIcon::paste},
        {QStringLiteral("undo"), BlockIcon::rotateRight},     {QStringLiteral("redo"), BlockIcon::rotateRight},
        {QStringLiteral("move"), BlockIcon::openInNew},       {QStringLiteral("focus"), BlockIcon::selectAll},
        {QStringLiteral("align_left"), BlockIcon::alignLeft}, {QStringLiteral("align_center"), BlockIcon::alignCenter},
        {QStringLiteral("align_right"), BlockIcon::alignRight}, {QStringLiteral("picture"), BlockIcon::file},
        {QStringLiteral("braces"), BlockIcon::file},
    };
    return icons.value(name, BlockIcon::minus);
}

// What an export draws: the visible strokes, every fill and text box, the decorations.
InkRasterExporter::Input exportInput(const InkCanvasState& s, const QColor& paper) {
    InkRasterExporter::Input in;
    in.attrs = s.attrs();
    in.strokes = s.visibleStrokes();
    in.paperColor = paper;
    in.decorations = s.attrs().decorations;
    in.stickerPictures = inkStickerPictures();
    in.extraEntities = s.visibleExtras();
    return in;
}

// Rendered and encoded on a worker over copies; nothing of the block is touched there.
QByteArray encodeDrawing(const InkRasterExporter::Input& in, const QString& format) {
    if (format == QLatin1String("svg")) return InkSvgExporter::exportToSvg(in.attrs, in.strokes).toUtf8();
    if (format == QLatin1String("jpg")) return InkRasterExporter::exportToJpg(in);
    return InkRasterExporter::exportToPng(in, format == QLatin1String("png-clip"));
}

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Texts are made outside the coroutines: GCC cannot place a string literal's array in a
// coroutine frame.
QString exportTitle() { return localizedOrEnglish(QStringLiteral("Export drawing"), QStringLiteral("导出画板")); }

QString suggestedExportName(const QString& format) {
    return QStringLiteral("ink_canvas_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('.') +
           format;
}

QString clipFormat() { return QStringLiteral("png-clip"); }

// The PNG bytes as they are: turning them into the clipboard's other image formats would
// decode the picture on the UI thread.
void putPngOnClipboard(const QByteArray& bytes) {
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), bytes);
    QGuiApplication::clipboard()->setMimeData(mime);
}

ConfirmQuestion clearQuestion() {
    ConfirmQuestion q;
    q.title = localizedOrEnglish(QStringLiteral("Clear all strokes?"), QStringLiteral("清空所有笔迹？"));
    q.text = localizedOrEnglish(
        QStringLiteral("This removes every stroke, fill, text box and sticker on this drawing. You can undo it afterwards."),
        QStringLiteral("此操作会清除画板上所有笔迹、填充、文本框和贴纸，清空后可撤销。"));
    q.confirm = localizedOrEnglish(QStringLiteral("Clear"), QStringLiteral("清空"));
    q.cancel = localizedOrEnglish(QStringLiteral("Cancel"), QStringLiteral("取消"));
    return q;
}

ConfirmQuestion deleteQuestion() {
    ConfirmQuestion q;
    q.title = localizedOrEnglish(QStringLiteral("Delete this drawing?"), QStringLiteral("删除整个画板？"));
    q.text = localizedOrEnglish(
        QStringLiteral("This removes the entire drawing block from the note. You can undo once afterwards."),
        QStringLiteral("此操作会从笔记中移除整个画板块（包括所有笔迹）。删除后可撤销一次。"));
    q.confirm = localizedOrEnglish(QStringLiteral("Delete drawing"), QStringLiteral("删除画板"));
    q.cancel = localizedOrEnglish(QStringLiteral("Cancel"), QStringLiteral("取消"));
    return q;
}

QCoro::Task<void> runExport(QPointer<InkCanvasBlock> block, QString format, QColor paper) {
    if (!block || !block->questions()) co_return;
    const std::shared_ptr<BlockQuestions> questions = block->questions();
    const InkRasterExporter::Input input = exportInput(block->state(), paper);
    const QString suggested = suggestedExportName(format);
    QStringList formats;  // not a braced list: GCC cannot keep its array in a coroutine frame
    formats << format;
    std::exception_ptr failure;
    QString path;
    bool held = true;
    block->holdEditing(true);
    try {
        const std::optional<QString> chosen =
            co_await questions->pickSaveFileIn(block->window(), exportTitle(), suggested, formats,
                                               chooserFolder(ChooserFolder::drawingExport));
        held = false;
        if (block) {
            block->holdEditing(false);
            block->surface()->setFocus(Qt::OtherFocusReason);
        }
        if (!chosen || chosen->isEmpty()) co_return;
        path = *chosen;
        rememberChooserFolder(ChooserFolder::drawingExport, path);
        auto encode = [input, format] { return encodeDrawing(input, format); };
        QByteArray bytes = co_await runInWorker(std::move(encode));
        // Through a temporary sibling: a failed write never leaves a cut file where the old one was.
        co_await fileio::writeAtomic(path, std::move(bytes));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!block) co_return;
    if (held) block->holdEditing(false);
    if (failure)
        block->showToast(inkExportFailedMessage(errorText(failure)));
    else
        block->showSnack(inkExportedMessage(path), 3000);
}

// The sticker picker; what it hands back goes in the middle of the drawing, selected, at its
// own size on the screen whatever the zoom.
QCoro::Task<void> pickSticker(QPointer<InkCanvasBlock> block) {
    if (!block) co_return;
    const QString paper = colorToHexRgb(block->paperColor());
    block->holdEditing(true);
    const StickerServices services = block->questions() ? block->questions()->stickerServices() : nullptr;
    auto asking = showStickerPickerDialog(block->window(), services, paper);
    const std::optional<StickerSpec> sticker = co_await std::move(asking);
    if (!block) co_return;
    block->holdEditing(false);
    block->surface()->setFocus(Qt::OtherFocusReason);
    if (!sticker || !block->state().editing() || block->state().phase() != InkLoadPhase::ready) co_return;
    block->state().addDecorationAtShownSize(inkDecorationForSticker(sticker->id, sticker->packId.value_or(QString()), sticker->params.value_or(json::Object())));
}

QCoro::Task<void> copyPngOver(QPointer<InkCanvasBlock> block, QColor paper) {
    if (!block) co_return;
    InkRasterExporter::Input input = exportInput(block->state(), paper);
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        auto encode = [input, format = clipFormat()] { return encodeDrawing(input, format); };
        bytes = co_await runInWorker(std::move(encode));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!block) co_return;
    if (failure) {
        block->showToast(inkExportFailedMessage(errorText(failure)));
        co_return;
    }
    putPngOnClipboard(bytes);
    block->showSnack(inkCopiedToClipboardMessage(), 2000);
}

QCoro::Task<void> confirmClearOver(QPointer<InkCanvasBlock> block) {
    if (!block || !block->questions()) co_return;
    const std::shared_ptr<BlockQuestions> questions = block->questions();
    block->holdEditing(true);
    const bool yes = co_await questions->confirm(block->window(), clearQuestion());
    if (!block) co_return;
    block->holdEditing(false);
    if (yes) block->state().clearDrawing();
    block->surface()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> confirmDeleteOver(QPointer<InkCanvasBlock> block, std::function<void()> remove) {
    if (!block || !block->questions()) co_return;
    const std::shared_ptr<BlockQuestions> questions = block->questions();
    const bool yes = co_await questions->confirm(block->window(), deleteQuestion());
    if (!yes || !block || !remove) co_return;
    block->closeFullscreen();
    remove();
}

bool within(const QWidget* w, const QWidget* root) {
    for (; w; w = w->parentWidget())
        if (w == root) return true;
    return false;
}

}  // namespace

InkCanvasBlock::InkCanvasBlock(std::shared_ptr<InkCanvasState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    setFocusPolicy(Qt::ClickFocus);
    surface_ = new InkCanvasSurface(state_, this);
    connect(surface_, &InkCanvasSurface::editRequested, this, [this] {
        state_->setEditing(true);
        surface_->setFocus(Qt::MouseFocusReason);
    });
    connectSurface(surface_);
    enterFullscreen_ = new FullscreenToggleButton({.enter = true, .onPressed = [this] { openFullscreen(); }}, surface_);
    handle_ = new EdgeResizeHandle({.onPointerDown =
                                        [this](QMouseEvent* e) {
                                            state_->beginResize(e->globalPosition().y());
                                            grabMouse();
                                        },
                                    .accent = Qt::black,
                                    .axis = EdgeResizeHandle::Axis::horizontal},
                                   this);
    hint_ = new QLabel(tr2("Double-tap to edit", "双击进入编辑"), this);
    hint_->setObjectName(QStringLiteral("inkEditHint"));
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->hide();
    handle_->setCursor(Qt::SizeVerCursor);
    handleOpacity_ = new QGraphicsOpacityEffect(handle_);
    handleOpacity_->setOpacity(0);
    handle_->setGraphicsEffect(handleOpacity_);
    handleFade_ = new QPropertyAnimation(handleOpacity_, "opacity", this);
    handleFade_->setDuration(150);
    handle_->setAccessibleName(tr2("Drawing height", "绘图高度"));
    connect(state_.get(), &InkCanvasState::changed, this, &InkCanvasBlock::onStateChanged);
    connect(qApp, &QApplication::focusChanged, this, &InkCanvasBlock::onFocusChanged);
    if (parentWidget()) parentWidget()->installEventFilter(this);
    onStateChanged();
}

InkCanvasBlock::~InkCanvasBlock() {
    // The children going below move the keyboard, and the application would tell a block that
    // is by then only a widget.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (overlay_) {
        // The note closed or the vault locked under the fullscreen view: it goes with the block.
        disconnect(overlay_, nullptr, this, nullptr);
        state_->setFullscreen(false);
        overlay_->dismiss();
    }
    if (state_->resizing()) state_->endResize();
    // What was typed in an open box is kept, as a tap outside would.
    state_->commitTextEdit();
    state_->commitOpenStickyNote();
    if (hooks_.flush) hooks_.flush();
}

void InkCanvasBlock::setPaperColor(const QColor& paper) {
    paper_ = paper;
    state_->followPaper(paper);
    surface_->setPaperColor(paper);
    if (page_) page_->setPaperColor(paper);
    if (placeholder_) placeholder_->setPaperColor(paper);
    if (rail_) rail_->setPaperColor(paper);
    for (InkTapOverlay* tap : surface_->findChildren<InkTapOverlay*>()) tap->setPaperColor(paper);
    for (InkSelectOverlay* select : surface_->findChildren<InkSelectOverlay*>()) select->setPaperColor(paper);
    if (statusLine_) statusLine_->setPaperColor(paper);
    if (dock_) dock_->setPaperColor(paper);
    const bool light = paper.lightnessF() > 0.5;
    hint_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 10px;"
                                        " font-size: 11px; }")
                             .arg(light ? QStringLiteral("#ffffff") : QStringLiteral("#111111"),
                                  light ? QStringLiteral("rgba(17,17,17,178)") : QStringLiteral("rgba(238,238,238,190)")));
    hint_->adjustSize();
    enterFullscreen_->setInputs({.enter = true,
                                 .onPressed = [this] { openFullscreen(); },
                                 .background = paper,
                                 .foreground = paper.lightnessF() > 0.5 ? QColor(0x11, 0x11, 0x11) : Qt::white});
    handle_->setInputs({.onPointerDown =
                            [this](QMouseEvent* e) {
                                state_->beginResize(e->globalPosition().y());
                                grabMouse();
                            },
                        .accent = paper.lightnessF() > 0.5 ? QColor(0x11, 0x11, 0x11) : Qt::white,
                        .axis = EdgeResizeHandle::Axis::horizontal});
}

int InkCanvasBlock::blockHeight() const {
    if (overlay_) return 64 + kHandleRoom;  // the placeholder bar
    const bool editingInline = state_->editing() && !overlay_;
    int chrome = 0;
    if (editingInline && dock_)
        chrome = dock_->shownHeight();
    else if (editingInline)
        chrome = kStatusLineHeight;
    const double h = state_->embedHeight() + chrome + kHandleRoom;
    return int(std::ceil(heightSnap_ ? heightSnap_(h) : h));
}

void InkCanvasBlock::setHeightSnap(std::function<double(double)> snap) {
    heightSnap_ = std::move(snap);
    onStateChanged();
}

QSize InkCanvasBlock::sizeHint() const { return {600, blockHeight()}; }

void InkCanvasBlock::onStateChanged() {
    const bool editingInline = state_->editing() && !overlay_;
    // An unlaid block counts as wide.
    const bool narrow = width() > 0 && width() < kInkWideLayoutWidth;
    const bool wideChrome = editingInline && !narrow;
    // Wide, the rail is the one way to the tools; narrow, the dock.
    const bool wantRail = wideChrome;
    if (wantRail && !rail_) {
        makeRail();
    } else if (!wantRail && rail_) {
        if (within(QApplication::focusWidget(), rail_)) surface_->setFocus(Qt::OtherFocusReason);
        rail_->deleteLater();
        rail_ = nullptr;
    }
    if (wideChrome && !statusLine_) {
        statusLine_ = new InkStatusBar(state_, chromeActions(), this);
        statusLine_->setPaperColor(paper_);
        statusLine_->show();
    } else if (!wideChrome && statusLine_) {
        statusLine_->deleteLater();
        statusLine_ = nullptr;
    }
    const bool dockShown = editingInline && narrow;
    if (dockShown && !dock_) {
        dock_ = new InkChromeButtons(state_, chromeActions(), InkChromeButtons::Layout::dock, this);
        dock_->setPaperColor(paper_);
        if (dockExpanded_) {
            dock_->setExpanded(true);
            dock_->heightSlide()->setCurrentTime(dock_->heightSlide()->duration());  // as it was left
        }
        connect(dock_, &InkChromeButtons::shownHeightChanged, this, &InkCanvasBlock::onStateChanged);
        dock_->show();
    } else if (!dockShown && dock_) {
        dockExpanded_ = dock_->expanded();
        if (within(QApplication::focusWidget(), dock_)) surface_->setFocus(Qt::OtherFocusReason);
        disconnect(dock_, nullptr, this, nullptr);
        dock_->deleteLater();
        dock_ = nullptr;
    }
    enterFullscreen_->setVisible(editingInline && state_->phase() == InkLoadPhase::ready);
    handle_->setVisible(!overlay_);
    const int h = blockHeight();
    setFixedHeight(h);
    layoutChildren();
    if (h != lastHeight_) {
        lastHeight_ = h;
        emit heightChanged();
    }
}

void InkCanvasBlock::makeRail() {
    rail_ = new InkSideRail(state_, this);
    rail_->setPaperColor(paper_);
    const InkChromeActions chrome = chromeActions();
    QPointer<InkCanvasBlock> self(this);
    rail_->setActions({
        .openSticker = chrome.openSticker,
        .openLayers =
            [self](QPoint at) {
                if (!self || !self->rail_) return;
                auto* pop = new InkLayersPopover(self->state_, self->paper_, self->rail_);
                pop->popupAt(at);
            },
        .openSettings = chrome.openSettings,
        .openMore = chrome.openMore,
        .activateEyedropper = chrome.activateEyedropper,
    });
    rail_->show();
}

QRect InkCanvasBlock::shownPart() const {
    // Clipped by every widget it lies in: the page's view first.
    QRect shown = rect();
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        shown &= QRect(-mapTo(w, QPoint(0, 0)), w->size());
        if (w->isWindow()) break;
    }
    return shown;
}

void InkCanvasBlock::layoutChildren() {
    // Wide: the rail at the left beside the status line over the drawing.
    int y = 0;
    const int canvasHeight = int(std::lround(state_->embedHeight()));
    const int railWidth = rail_ ? InkSideRail::kWidth : 0;
    if (statusLine_) y += kStatusLineHeight;
    surface_->setGeometry(railWidth, y, width() - railWidth, canvasHeight);
    // The tools keep to the part of the block the page shows: with the block's top scrolled
    // off, the status line and the rail's top stay at the view's top edge, the rail ends where
    // the view does (and scrolls its buttons), and the dock stays at the view's bottom edge.
    const QRect shown = shownPart();
    const int chromeEnd = y + canvasHeight;
    const bool partly = !shown.isEmpty();
    const int top = partly ? std::clamp(shown.top(), 0, std::max(0, chromeEnd - kRailLeast)) : 0;
    if (statusLine_) {
        statusLine_->setGeometry(railWidth, top, width() - railWidth, kStatusLineHeight);
        statusLine_->raise();
    }
    if (rail_) {
        const int end =
            partly ? std::clamp(shown.bottom() + 1, std::min(top + kRailLeast, chromeEnd), chromeEnd) : chromeEnd;
        rail_->setGeometry(0, top, railWidth, end - top);
    }
    // The fullscreen button in the drawing's corner comes down with the status line.
    enterFullscreen_->move(enterFullscreen_->x(), FullscreenToggleButton::kInset + top);
    if (dock_) {
        const int dh = dock_->shownHeight();
        const int at = partly ? std::clamp(shown.bottom() + 1 - dh, y, chromeEnd) : chromeEnd;
        dock_->setGeometry(0, at, width(), dh);
        dock_->raise();
        y += dh;
    }
    const QSize hs = handle_->sizeHint();
    handle_->setGeometry((width() - hs.width()) / 2, y + canvasHeight, hs.width(), kHandleRoom);
    if (placeholder_) placeholder_->setGeometry(0, 0, width(), 64);
    const bool hint = hovering_ && !state_->editing() && !overlay_ && state_->phase() == InkLoadPhase::ready;
    if (hint) {
        hint_->adjustSize();
        const QRect sg = surface_->geometry();
        hint_->move(sg.center().x() - hint_->width() / 2, sg.bottom() + 1 - 8 - hint_->height());
        hint_->raise();
    }
    hint_->setVisible(hint);
    const double grip = hovering_ || state_->resizing() ? 1.0 : 0.0;
    if (handleFade_->endValue().toDouble() != grip || handleFade_->endValue().isNull()) {
        handleFade_->stop();
        handleFade_->setStartValue(handleOpacity_->opacity());
        handleFade_->setEndValue(grip);
        handleFade_->start();
    }
}

double InkCanvasBlock::handleOpacity() const { return handleOpacity_->opacity(); }

void InkCanvasBlock::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    layoutChildren();
    QWidget::enterEvent(event);
}

void InkCanvasBlock::leaveEvent(QEvent* event) {
    hovering_ = false;
    layoutChildren();
    QWidget::leaveEvent(event);
}

void InkCanvasBlock::resizeEvent(QResizeEvent*) { onStateChanged(); }

// The page scrolling moves the block: its tools follow the part that shows.
void InkCanvasBlock::moveEvent(QMoveEvent*) { layoutChildren(); }

bool InkCanvasBlock::event(QEvent* event) {
    if (event->type() == QEvent::ParentAboutToChange && parentWidget()) parentWidget()->removeEventFilter(this);
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        layoutChildren();
    }
    return QWidget::event(event);
}

bool InkCanvasBlock::eventFilter(QObject* watched, QEvent* event) {
    // The page's view grew or shrank (the window did): less or more of the block shows.
    if (watched == parentWidget() && event->type() == QEvent::Resize) layoutChildren();
    return QWidget::eventFilter(watched, event);
}

void InkCanvasBlock::mouseMoveEvent(QMouseEvent* event) {
    if (state_->resizing()) {
        state_->moveResize(event->globalPosition().y());
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void InkCanvasBlock::mouseReleaseEvent(QMouseEvent* event) {
    if (state_->resizing()) {
        releaseMouse();
        state_->endResize();  // one step for the whole drag
        layoutChildren();  // the grip may fade now; the new height comes back from the host later
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void InkCanvasBlock::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && state_->editing() && !overlay_) {
        leaveEditing();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool InkCanvasBlock::focusNextPrevChild(bool next) {
    QWidget* focus = QApplication::focusWidget();
    // A selected decoration's toolbar comes right after the drawing.
    QWidget* bar = surface_->decorationChrome()->toolbar();
    // The block itself holds the keyboard after a press on its height grip: Tab goes on from
    // the drawing as from its surface.
    QWidget* chrome = buttonChrome();
    if (!(chrome || rail_) || overlay_ || !state_->editing() ||
        !(focus == surface_ || focus == this || (chrome && within(focus, chrome)) || (bar && within(focus, bar)) ||
          (rail_ && within(focus, rail_))))
        return QWidget::focusNextPrevChild(next);
    QList<QWidget*> stops{surface_};
    if (bar)
        for (QObject* o : bar->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus))
                stops.append(w);
    if (dock_)
        for (QToolButton* b : dock_->findChildren<QToolButton*>())
            if (b->isEnabled() && b->isVisible()) stops.append(b);
    if (rail_) stops.append(rail_->tabStops());
    const int at = int(stops.indexOf(focus));
    const int n = int(stops.size());
    QWidget* to = stops[((at < 0 ? 0 : at) + (next ? 1 : n - 1)) % n];
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void InkCanvasBlock::onFocusChanged(QWidget* old, QWidget* now) {
    // The keyboard on the rail: the button with it shows, with the status line above.
    if (QWidget* chrome = buttonChrome(); chrome && now && within(now, chrome) && hooks_.reveal) {
        if (chrome == rail_) {
            const QRect button(now->mapTo(this, QPoint(0, 0)), now->size());
            hooks_.reveal(statusLine_ ? button | statusLine_->geometry() : button);
        } else {
            hooks_.reveal(chrome->geometry());
        }
    }
    // Focus moving from the drawing to something else on the page ends edit mode.
    // Fullscreen is set before its overlay exists, which takes the focus while it is being made.
    if (overlay_ || state_->isFullscreen() || !state_->editing() || !within(old, this) || within(now, this) || !now)
        return;
    // The drawing's own menu and questions take the keyboard for a while; edit mode stays.
    if (holdEditing_ > 0 || (menu_ && within(now, menu_))) return;
    // A popover of the drawing (its colour, width, layers or pen menus) keeps edit mode too.
    if (InkPopover* pop = InkPopover::around(now); pop && within(pop->owner(), this)) return;
    if (qobject_cast<QAbstractButton*>(now) && within(now, this)) return;
    // The page hid the drawing (the window's narrow layout hides and shows the note's editor)
    // and Qt moved the keyboard on: edit mode stays, and the keyboard comes back on show.
    if (!isVisible()) {
        refocusOnShow_ = true;
        return;
    }
    leaveEditing();
}

void InkCanvasBlock::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!std::exchange(refocusOnShow_, false)) return;
    // After the rest of the page has shown: its own widgets take no keyboard from the drawing.
    QTimer::singleShot(0, this, [this] {
        if (!state_->editing() || overlay_ || !isVisible() || within(QApplication::focusWidget(), this)) return;
        if (!window()->isActiveWindow()) return;
        surface_->setFocus(Qt::OtherFocusReason);
    });
}

void InkCanvasBlock::leaveEditing() {
    // The row goes with edit mode: a button of it holding the keyboard hands it to the drawing.
    if (QWidget* chrome = buttonChrome(); chrome && within(QApplication::focusWidget(), chrome))
        surface_->setFocus(Qt::OtherFocusReason);
    state_->setEditing(false);
    // Leaving edit mode forgets the view's box; the inline view keeps its size, so it is told
    // again, or the preview would be fitted to the whole canvas's width.
    state_->layoutViewport(QSizeF(surface_->size()));
    state_->resetView();
}

void InkCanvasBlock::openFullscreen() {
    if (overlay_ || state_->phase() != InkLoadPhase::ready || !window()) return;
    state_->setFullscreen(true);
    auto* big = new InkCanvasSurface(state_);
    connectSurface(big);
    QPointer<InkCanvasBlock> self(this);
    auto* page = new InkFullscreenPage(state_, big, chromeActions());
    page->setPaperColor(paper_);
    page_ = page;
    overlay_ = new ModalOverlay(window(), page, {.barrier = paper_, .dismissOnBarrier = false, .escapeCloses = true});
    overlay_->setPlacement([](const QSize& area, const QWidget&) { return QRect(QPoint(0, 0), area); });
    overlay_->updatePlacement();
    // The inline view waits under the overlay: it neither paints nor prepares tiles at its zoom;
    // the note shows the placeholder bar in its place.
    surface_->hide();
    if (!placeholder_) {
        placeholder_ = new InkFullscreenPlaceholder([self] {
            if (self) self->closeFullscreen();
        }, this);
    }
    placeholder_->setPaperColor(paper_);
    placeholder_->show();
    connect(overlay_, &ModalOverlay::closed, this, [this] {
        overlay_ = nullptr;
        page_ = nullptr;
        if (placeholder_) placeholder_->hide();
        surface_->show();
        state_->setFullscreen(false);
        // The inline view was not resized while hidden: its box is told again before the fit.
        state_->layoutViewport(QSizeF(surface_->size()));
        state_->resetView();
        if (hooks_.flush) hooks_.flush();
        onStateChanged();
        surface_->setFocus(Qt::OtherFocusReason);
    });
    onStateChanged();
    big->setFocus(Qt::OtherFocusReason);
}

InkChromeActions InkCanvasBlock::chromeActions() {
    QPointer<InkCanvasBlock> self(this);
    InkChromeActions actions;
    actions.toggleFullscreen = [self] {
        if (self) self->toggleFullscreen();
    };
    actions.openSticker = [self] {
        if (self) self->openStickerPicker();
    };
    actions.openLayers = [self](QWidget* at) {
        if (!self || !at) return;
        auto* pop = new InkLayersPopover(self->state_, self->paper_, at);
        pop->popupAt(at->mapToGlobal(QPoint(at->width(), 0)));
    };
    actions.openExportMenu = [self](QPoint at) {
        if (self) self->openExportMenuAt(at);
    };
    actions.askClear = [self] {
        if (self) self->dispatch(InkContextAction::clear);
    };
    // Popovers belong to what shows them: the fullscreen page while it is open, else the block.
    actions.openSettings = [self](QPoint at) {
        if (!self) return;
        QWidget* owner = self->page_ ? static_cast<QWidget*>(self->page_.data()) : self.data();
        showInkCanvasSettingsPopover(owner, at, self->state_, self->paper_, self->pagePaper_);
    };
    actions.openMore = [self](QPoint at) {
        if (!self) return;
        const InkCanvasState& s = *self->state_;
        const bool content = s.phase() == InkLoadPhase::ready && (s.hasPicture() || s.attrs().strokeCount > 0);
        QWidget* owner = self->page_ ? static_cast<QWidget*>(self->page_.data()) : self.data();
        showInkMoreActionsPopover(
            owner, at, self->paper_, content,
            [self](QPoint next) {
                if (self) self->openExportMenuAt(next);
            },
            [self] {
                if (self) self->dispatch(InkContextAction::clear);
            });
    };
    actions.activateEyedropper = [self] {
        // The keyboard goes to the drawing, where Escape ends the mode.
        if (!self || !self->state_->activateEyedropper()) return;
        QWidget* target = self->page_ ? static_cast<QWidget*>(self->page_->surface()) : self->surface_;
        if (target) target->setFocus(Qt::OtherFocusReason);
    };
    return actions;
}

QWidget* InkCanvasBlock::buttonChrome() const { return rail_ ? static_cast<QWidget*>(rail_) : dock_; }

void InkCanvasBlock::toggleFullscreen() {
    if (overlay_)
        closeFullscreen();
    else
        openFullscreen();
}

void InkCanvasBlock::openStickerPicker() {
    auto t = pickSticker(QPointer<InkCanvasBlock>(this));
    Q_UNUSED(t);
}

bool InkCanvasBlock::fullscreenOpen() const { return overlay_ != nullptr; }

void InkCanvasBlock::connectSurface(InkCanvasSurface* surface) {
    auto* tap = new InkTapOverlay(state_, surface);
    tap->setPaperColor(paper_);
    tap->setHint([this](QString text) { showSnack(text); });
    auto* select = new InkSelectOverlay(state_, surface);
    select->setPaperColor(paper_);
    select->setMessage([this](QString text) { showSnack(text); });
    connect(surface, &InkCanvasSurface::contextMenuRequested, this, [this](QPoint at) {
        if (hooks_.openMenu)
            hooks_.openMenu(at);
        else
            showContextMenu(at);
    });
    connect(surface, &InkCanvasSurface::messageRequested, this, [this](const QString& text) { showSnack(text); });
    connect(surface, &InkCanvasSurface::leaveEditingRequested, this, [this] {
        if (!overlay_) leaveEditing();
    });
}

void InkCanvasBlock::showSnack(const QString& text, int ms) {
    if (hooks_.showSnack && !text.isEmpty()) hooks_.showSnack(text, ms);
}

void InkCanvasBlock::showToast(const QString& text) {
    if (hooks_.showToast && !text.isEmpty()) hooks_.showToast(text);
}

QWidget* InkCanvasBlock::showContextMenu(QPoint globalPos) {
    if (menu_) return nullptr;
    const InkMenuConditions c = state_->menuConditions();
    const QList<InkMenuRow> rows = state_->editing() ? inkEditMenuRows(c) : inkBlockMenuRows(c);
    std::vector<rich::BlockMenuItem> items;
    for (const InkMenuRow& r : rows) {
        if (r.divider()) {
            items.push_back(rich::BlockMenuItem::separator());
            continue;
        }
        items.push_back({r.id, iconFor(r.icon), r.label, r.enabled && state_->phase() == InkLoadPhase::ready, r.danger,
                         false, r.trailing});
    }
    const QColor ink = paper_.lightnessF() > 0.5 ? QColor(0x11, 0x11, 0x11) : QColor(0xEE, 0xEE, 0xEE);
    QWidget* anchor = overlay_ ? static_cast<QWidget*>(overlay_) : this;
    QPointer<InkCanvasBlock> self(this);
    rich::BlockCleanMenu* menu =
        rich::showBlockCleanMenu(anchor, ink, std::move(items), paper_, globalPos, [self](std::optional<QString> id) {
            // After the menu is gone, so a dialog the action opens gets the keyboard.
            if (id && self) QTimer::singleShot(0, self, [self, id = *id] {
                    if (self) self->chooseMenuId(id);
                });
        });
    menu_ = menu;
    if (menu) {
        menu->panel()->setAccessibleName(localizedOrEnglish(QStringLiteral("Drawing menu"), QStringLiteral("画板菜单")));
        // Opened by the keyboard as well: its first entry takes the focus.
        for (QAbstractButton* b : menu->findChildren<QAbstractButton*>())
            if (b->isEnabled() && b->focusPolicy() != Qt::NoFocus) {
                b->setFocus(Qt::PopupFocusReason);
                break;
            }
    }
    return menu;
}

QWidget* InkCanvasBlock::openExportMenuAt(QPoint globalPos) {
    if (menu_) return nullptr;
    struct Format {
        const char* id;
        const char* en;
        const char* zh;
        const char* tipEn;
        const char* tipZh;
    };
    // Both pictures are written on the drawing's paper, so neither tooltip promises a
    // transparent or white background.
    static const Format formats[] = {
        {"exportSvg", "Vector SVG", "矢量 SVG", "Lossless at any zoom; edit in any vector drawing app",
         "缩放无损，适合在矢量绘图软件中继续编辑"},
        {"exportPng", "PNG image", "PNG 图片", "Lossless picture on the drawing's paper; good for slides and docs",
         "无损图片，带画板底色，适合嵌入幻灯片或文档"},
        {"exportJpg", "JPG image", "JPG 图片", "Small file; best for quick sharing", "体积小，适合快速分享"},
    };
    const InkMenuConditions c = state_->menuConditions();
    const bool ready = state_->phase() == InkLoadPhase::ready;
    std::vector<rich::BlockMenuItem> items;
    for (const Format& f : formats) {
        // The SVG has no decorations: a drawing of only those has nothing to write there.
        const bool svg = QLatin1String(f.id) == QLatin1String("exportSvg");
        const bool enabled = ready && (c.hasContent || (!svg && c.hasDecorations));
        items.push_back({QString::fromLatin1(f.id), iconFor(QStringLiteral("picture")), tr2(f.en, f.zh), enabled, false,
                         false, QString()});
    }
    const QColor ink = paper_.lightnessF() > 0.5 ? QColor(0x11, 0x11, 0x11) : QColor(0xEE, 0xEE, 0xEE);
    QWidget* anchor = overlay_ ? static_cast<QWidget*>(overlay_) : this;
    QPointer<InkCanvasBlock> self(this);
    rich::BlockCleanMenu* menu =
        rich::showBlockCleanMenu(anchor, ink, std::move(items), paper_, globalPos, [self](std::optional<QString> id) {
            if (id && self) QTimer::singleShot(0, self, [self, id = *id] {
                    if (self) self->chooseMenuId(id);
                });
        });
    menu_ = menu;
    if (!menu) return nullptr;
    menu->panel()->setAccessibleName(tr2("Export format", "导出格式"));
    for (const Format& f : formats)
        if (QWidget* entry = menu->entryWidget(QString::fromLatin1(f.id))) {
            entry->setToolTip(tr2(f.tipEn, f.tipZh));
            entry->setAccessibleDescription(tr2(f.tipEn, f.tipZh));
        }
    for (QAbstractButton* b : menu->findChildren<QAbstractButton*>())
        if (b->isEnabled() && b->focusPolicy() != Qt::NoFocus) {
            b->setFocus(Qt::PopupFocusReason);
            break;
        }
    return menu;
}

void InkCanvasBlock::chooseMenuId(const QString& id) {
    if (id.startsWith(QLatin1String("align_"))) {
        state_->setAlign(id.mid(6));
        return;
    }
    if (const std::optional<InkContextAction> a = inkActionForMenuId(id)) dispatch(*a);
}

void InkCanvasBlock::dispatch(InkContextAction action) {
    QPointer<InkCanvasBlock> self(this);
    switch (action) {
        case InkContextAction::toggleEditing:
            // Only the mode flips: the drawing stays at the zoom and place it was edited at.
            state_->setEditing(!state_->editing(), true);
            if (state_->editing())
                QTimer::singleShot(0, this, [self] {
                    if (!self || !self->state_->editing()) return;
                    QWidget* target = self->overlay_ ? self->overlay_->findChild<InkCanvasSurface*>() : self->surface_;
                    if (target && !target->hasFocus()) target->setFocus(Qt::OtherFocusReason);
                });
            return;
        case InkContextAction::copyPng:
            copyPng();
            return;
        case InkContextAction::exportPng:
        case InkContextAction::exportJpg:
        case InkContextAction::exportSvg: {
            const QString format = action == InkContextAction::exportPng   ? QStringLiteral("png")
                                   : action == InkContextAction::exportJpg ? QStringLiteral("jpg")
                                                                           : QStringLiteral("svg");
            auto t = runExport(self, format, paper_);
            Q_UNUSED(t);
            return;
        }
        case InkContextAction::clear: {
            auto t = confirmClearOver(self);
            Q_UNUSED(t);
            return;
        }
        case InkContextAction::deleteBlock: {
            auto t = confirmDeleteOver(self, hooks_.deleteBlock);
            Q_UNUSED(t);
            return;
        }
        default:
            showSnack(state_->perform(action));
            return;
    }
}

void InkCanvasBlock::copyPng() {
    auto t = copyPngOver(QPointer<InkCanvasBlock>(this), paper_);
    Q_UNUSED(t);
}

void InkCanvasBlock::closeFullscreen() {
    // Only this block's own overlay, never whatever lies on top.
    if (overlay_) overlay_->dismiss();
}

}  // namespace skerrow
