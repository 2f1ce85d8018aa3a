// The note header's cover area (magazine and newspaper layouts): the picture scaled to cover
// its box, or the placeholder inviting one; the hover overlay with its actions, the importing
// overlay, picking, pasting and dropping, and the removal armed by a first click.

#include "widgets/editor/note_header/note_header_component.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "utils/log.h"
#include "widgets/common/theme_roles.h"
#include "widgets/editor/header_tool_button.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("NoteHeader");
constexpr qint64 kRemoveArmMs = 2000;

bool showsCover(HeaderStyle style) {
    const auto parts = headerLayoutOf(style).parts;
    return std::find(parts.begin(), parts.end(), HeaderPart::cover) != parts.end();
}

// The cover's picture, scaled to cover the box and cropped, or the placeholder inviting one.
class CoverView final : public QWidget {
public:
    explicit CoverView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("noteHeaderCoverView")); }
    QPixmap pixmap;
    bool loading = false;
    bool card = true;
    bool highlighted = false;
    // The pointer over the area itself (its actions take the label's place), and an import
    // under way: the dark overlays over the content.
    bool pointerOver = false;
    bool importing = false;
    QColor ink = Qt::black;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QPainterPath clip;
        clip.addRoundedRect(box, card ? 8 : 0, card ? 8 : 0);
        if (!pixmap.isNull()) {
            const QSizeF scaled = QSizeF(pixmap.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
            p.setClipPath(clip);
            p.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
            paintOverlay(p, clip);
            return;
        }
        p.fillPath(clip, faded(ink, loading ? 0.05 : highlighted ? 0.05 : 0.02));
        p.setPen(QPen(faded(ink, highlighted ? 0.2 : 0.08), 1.5));
        p.drawPath(clip);
        // The icon and label: gone while the area's own actions show, full over the header,
        // half faded otherwise.
        const double labelOpacity = pointerOver ? 0.0 : highlighted ? 1.0 : 0.5;
        if (labelOpacity > 0) {
            p.setOpacity(labelOpacity);
            p.setPen(faded(ink, highlighted ? 0.7 : 0.4));
            QFont f = font();
            f.setPixelSize(13);
            f.setWeight(highlighted ? QFont::Medium : QFont::Normal);
            p.setFont(f);
            const QString text = loading ? localized(QStringLiteral("Loading cover…"), QStringLiteral("正在加载封面…"))
                                         : localized(QStringLiteral("Add Cover"), QStringLiteral("添加封面"));
            const QRectF centre = QRectF(rect()).adjusted(0, 0, 0, 0);
            const QIcon add = iconFontIcon(QStringLiteral("add_photo_alternate"), faded(ink, highlighted ? 0.6 : 0.3), 24);
            add.paint(&p, QRect(int(centre.center().x()) - 12, int(centre.center().y()) - 26, 24, 24));
            p.drawText(centre.adjusted(0, 24, 0, 0), Qt::AlignCenter, text);
            p.setOpacity(1.0);
        }
        paintOverlay(p, clip);
    }

private:
    void paintOverlay(QPainter& p, const QPainterPath& clip) const {
        // Black at 30 % while importing, 40 % with the pointer over the area.
        const double alpha = importing ? 0.3 : pointerOver ? 0.4 : 0.0;
        if (alpha <= 0) return;
        p.setClipping(false);
        p.fillPath(clip, QColor(0, 0, 0, int(std::round(alpha * 255))));
        if (!importing) return;
        // A small white spinner's arc.
        p.setPen(QPen(Qt::white, 2));
        p.drawArc(QRectF(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18), 90 * 16, -270 * 16);
    }
};

QByteArray pngOf(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}



}  // namespace

bool isCoverImagePath(const QString& text) {
    const QString lower = text.trimmed().toLower();
    for (const char* ext : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp"})
        if (lower.endsWith(QLatin1String(ext))) return true;
    return false;
}

bool isCoverImageUrl(const QString& text) {
    const QString t = text.trimmed();
    const QString lower = t.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://"))) return false;
    const QUrl url(t, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && isCoverImagePath(url.path());
}

std::optional<CoverImageSource> coverSourceFromMime(const QMimeData& mime) {
    for (const char* type : {"image/png", "image/jpeg"}) {
        const QByteArray bytes = mime.data(QString::fromLatin1(type));
        if (!bytes.isEmpty()) return CoverImageFromBytes{bytes};
    }
    if (mime.hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime.imageData());
        if (!image.isNull()) return CoverImageFromBytes{pngOf(image)};
    }
    for (const QUrl& url : mime.urls()) {
        if (url.isLocalFile() && isCoverImagePath(url.toLocalFile())) return CoverImageFromPath{url.toLocalFile()};
        if (isCoverImageUrl(url.toString())) return CoverImageFromUrl{url};
    }
    const QString text = mime.text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (isCoverImageUrl(text)) return CoverImageFromUrl{QUrl(text)};
    if (text.startsWith(QLatin1String("file://"))) {
        const QString local = QUrl(text).toLocalFile();
        if (isCoverImagePath(local)) return CoverImageFromPath{local};
        return std::nullopt;
    }
    // An address of another scheme is no file path.
    if (text.contains(QLatin1String("://")) || text.contains(QLatin1Char('\n'))) return std::nullopt;
    if (isCoverImagePath(text)) return CoverImageFromPath{text};
    return std::nullopt;
}



void NoteHeaderWidget::buildCover() {
    coverArea_ = new QWidget(this);
    coverArea_->setObjectName(QStringLiteral("noteHeaderCover"));
    coverArea_->setAcceptDrops(true);
    coverArea_->setFocusPolicy(Qt::TabFocus);
    coverArea_->installEventFilter(this);
    auto* coverStack = new QVBoxLayout(coverArea_);
    coverStack->setContentsMargins(0, 0, 0, 8);
    coverView_ = new CoverView(coverArea_);
    coverView_->setCursor(Qt::PointingHandCursor);
    coverView_->installEventFilter(this);
    coverStack->addWidget(coverView_);
    // The actions stand over the picture's lower edge.
    coverActions_ = new QWidget(coverView_);
    coverActions_->setObjectName(QStringLiteral("noteHeaderCoverActions"));
    auto* actions = new QHBoxLayout(coverActions_);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    coverPick_ = headerToolButton(coverActions_, QStringLiteral("noteHeaderCoverPick"));
    coverPaste_ = headerToolButton(coverActions_, QStringLiteral("noteHeaderCoverPaste"));
    coverRemove_ = headerToolButton(coverActions_, QStringLiteral("noteHeaderCoverRemove"));
    for (QToolButton* b : {coverPick_, coverPaste_, coverRemove_}) {
        b->installEventFilter(this);
        actions->addWidget(b);
    }
    connect(coverPick_, &QToolButton::clicked, this, [this] {
        if (!in_->coverPick) return;
        auto t = importOver(this, in_->coverPick());
        Q_UNUSED(t);
    });
    connect(coverPaste_, &QToolButton::clicked, this, [this] { pasteCover(); });
    connect(coverRemove_, &QToolButton::clicked, this, [this] { armOrRemoveCover(); });
    coverFade_ = new QGraphicsOpacityEffect(coverArea_);
    coverArea_->setGraphicsEffect(coverFade_);
    coverArea_->hide();


}

void NoteHeaderWidget::applyCoverLook() {
    // White on a light pill over the dark overlay; the destructive one red while armed.
    const QString coverSheet = QStringLiteral("QToolButton{color:white;background:rgba(255,255,255,38);border:none;border-radius:8px;"
                                              "padding:4px 10px;font-size:12px;font-weight:500;}"
                                              "QToolButton:hover,QToolButton:focus{background:rgba(255,255,255,70);}");
    for (QToolButton* b : {coverPick_, coverPaste_}) b->setStyleSheet(coverSheet);
    coverRemove_->setStyleSheet(removeArmed_ ? QStringLiteral("QToolButton{color:white;background:rgba(244,67,54,191);border:none;"
                                                              "border-radius:8px;padding:4px 10px;font-size:12px;font-weight:500;}")
                                             : coverSheet);
    auto* view = static_cast<CoverView*>(coverView_);
    view->ink = colours_.subtle;
    view->card = layoutNow_.coverCard;
}

// ---- the cover ----

void NoteHeaderWidget::applyCover() {
    const bool area = showsCover(fields_.headerStyle);
    coverArea_->setVisible(area);
    const std::optional<QString> id =
        fields_.coverImageId && !fields_.coverImageId->isEmpty() ? fields_.coverImageId : std::nullopt;
    const bool hasCover = bool(id);
    coverPick_->setText(hasCover ? localized(QStringLiteral("Change Cover"), QStringLiteral("更换封面"))
                                 : localized(QStringLiteral("Browse File"), QStringLiteral("选择文件")));
    coverPick_->setAccessibleName(coverPick_->text());
    coverPick_->setToolTip(localized(QStringLiteral("Choose a picture file as the cover"), QStringLiteral("选择图片文件作为封面")));
    coverPaste_->setText(importing_ ? localized(QStringLiteral("Importing…"), QStringLiteral("正在导入…"))
                                    : localized(QStringLiteral("Paste from Clipboard"), QStringLiteral("从剪贴板粘贴")));
    coverPaste_->setAccessibleName(localized(QStringLiteral("Paste from Clipboard"), QStringLiteral("从剪贴板粘贴")));
    coverPaste_->setToolTip(localized(QStringLiteral("A copied picture, picture file or picture address; you can also drop one here"),
                                      QStringLiteral("复制的图片、图片文件或图片网址；也可以拖放到这里")));
    coverPaste_->setEnabled(!importing_);
    // Over a picture: change or remove it; over the placeholder: paste or browse.
    coverPaste_->setVisible(!hasCover);
    coverRemove_->setVisible(hasCover);
    const auto white = [](QToolButton* b, const QString& glyph) {
        b->setIcon(iconFontIcon(glyph, Qt::white, 16));
        b->setIconSize(QSize(16, 16));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    };
    white(coverPick_, hasCover ? QStringLiteral("edit") : QStringLiteral("folder"));
    white(coverPaste_, QStringLiteral("content_paste"));
    white(coverRemove_, QStringLiteral("delete"));
    coverRemove_->setText(removeArmed_ ? localized(QStringLiteral("Confirm Remove"), QStringLiteral("确认移除"))
                                       : localized(QStringLiteral("Remove Cover"), QStringLiteral("移除封面")));
    coverRemove_->setAccessibleName(coverRemove_->text());
    coverRemove_->setToolTip(removeArmed_ ? localized(QStringLiteral("Click again to remove the cover"), QStringLiteral("再次点击以移除封面"))
                                          : localized(QStringLiteral("Remove the cover picture"), QStringLiteral("移除封面图片")));
    coverArea_->setAccessibleName(localized(QStringLiteral("Cover image"), QStringLiteral("封面图片")));
    coverArea_->setToolTip(hasCover ? QString()
                                    : localized(QStringLiteral("Add Cover: choose a file, paste or drop a picture"),
                                                QStringLiteral("添加封面：选择文件、粘贴或拖放图片")));
    if (!area) {
        coverRequested_.reset();
        coverPixmap_ = QPixmap();
        coverLoading_ = false;
        disarmRemove();
        return;
    }
    if (id != coverRequested_) {
        coverRequested_ = id;
        coverPixmap_ = QPixmap();
        coverLoading_ = false;
        disarmRemove();
        if (id) requestCover(*id);
    }
    const bool card = fields_.headerStyle != HeaderStyle::newspaper;
    const bool picture = !coverPixmap_.isNull() || coverLoading_;
    coverView_->setFixedHeight(picture ? (card ? 200 : 160) : (card ? 100 : 80));
    auto* view = static_cast<CoverView*>(coverView_);
    view->pixmap = coverPixmap_;
    view->loading = coverLoading_;
    view->highlighted = coverHovered_ || hovered_;
    view->pointerOver = coverHovered_ && !importing_;
    view->importing = importing_;
    view->update();
    // Over a picture the actions show while the pointer or the keyboard is on the cover; over
    // the placeholder they always show (it is itself faded with the metadata row).
    const QWidget* focus = QApplication::focusWidget();
    const bool focused = focus && (focus == coverArea_ || coverArea_->isAncestorOf(focus));
    coverActions_->setVisible((coverHovered_ || focused) && !importing_);
    coverActions_->adjustSize();
    coverActions_->move((coverView_->width() - coverActions_->width()) / 2,
                        (coverView_->height() - coverActions_->height()) / 2);
    coverActions_->raise();
}

void NoteHeaderWidget::requestCover(const QString& id) {
    if (!in_->resolveResourceBytes) return;
    coverLoading_ = true;
    auto t = resolveCoverOver(this, id, in_->resolveResourceBytes(id));
    Q_UNUSED(t);
}

QCoro::Task<void> NoteHeaderWidget::resolveCoverOver(QPointer<NoteHeaderWidget> self, QString id,
                                                     QCoro::Task<std::optional<QByteArray>> loading) {
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await std::move(loading);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Resolve cover image failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (self) self->coverResolved(id, bytes);
}

void NoteHeaderWidget::coverResolved(const QString& id, const std::optional<QByteArray>& bytes) {
    // A late answer for a cover since replaced is dropped.
    if (coverRequested_ != id) return;
    coverLoading_ = false;
    QPixmap pm;
    // Unreadable bytes show the placeholder, so another picture can be chosen.
    if (bytes && !bytes->isEmpty() && !pm.loadFromData(*bytes)) pm = QPixmap();
    coverPixmap_ = pm;
    applyCover();
    setMetaOpacity(metaOpacity());
    // The layouts' remembered heights go with the picture's new size.
    coverArea_->layout()->invalidate();
    coverArea_->updateGeometry();
    layout_->invalidate();
    updateGeometry();
    // At its width (the page's): only the height follows.
    if (width() > 0) resize(width(), std::max(1, heightForWidth(width())));
    // The block's height follows the picture.
    if (in_->heightChanged) in_->heightChanged();
}

void NoteHeaderWidget::pasteCover() {
    if (importing_) return;
    const QMimeData* mime = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    if (!mime) {
        log::info(kTag, QStringLiteral("Clipboard not available"));
        return;
    }
    std::optional<CoverImageSource> source = coverSourceFromMime(*mime);
    if (!source) {
        log::info(kTag, QStringLiteral("No image found in clipboard"));
        return;
    }
    importCover(std::move(*source));
}

void NoteHeaderWidget::importCover(CoverImageSource source) {
    if (importing_ || !in_->coverImport) return;
    setImporting(true);
    auto t = importOver(this, in_->coverImport(std::move(source)));
    Q_UNUSED(t);
}

QCoro::Task<void> NoteHeaderWidget::importOver(QPointer<NoteHeaderWidget> self, QCoro::Task<std::optional<QString>> importing) {
    try {
        const std::optional<QString> id = co_await std::move(importing);
        Q_UNUSED(id);  // the pane answers with a new node
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Import cover image failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (self) self->setImporting(false);
}

void NoteHeaderWidget::setImporting(bool on) {
    if (importing_ == on) return;
    importing_ = on;
    applyCover();
}

void NoteHeaderWidget::armOrRemoveCover() {
    if (!removeArmed_) {
        // One click only arms; a second within two seconds removes.
        removeArmed_ = true;
        const QPointer<NoteHeaderWidget> self(this);
        removeTimer_.start(kRemoveArmMs, [self] {
            if (self) self->disarmRemove();
        });
        applyCover();
        applyLook();
        return;
    }
    disarmRemove();
    if (in_->coverRemove) in_->coverRemove();
}

void NoteHeaderWidget::disarmRemove() {
    removeTimer_.stop();
    if (!removeArmed_) return;
    removeArmed_ = false;
    applyCover();
    applyLook();
}


bool NoteHeaderWidget::coverEvent(QObject* watched, QEvent* event) {
    {
        switch (event->type()) {
        case QEvent::Enter:
            if (watched == coverArea_) {
                coverHovered_ = true;
                applyCover();
            }
            break;
        case QEvent::Leave:
            if (watched == coverArea_) {
                // Leaving the cover disarms the removal at once.
                coverHovered_ = false;
                disarmRemove();
                applyCover();
            }
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            applyCover();
            break;
        case QEvent::Resize:
            if (watched == coverView_) applyCover();
            break;
        case QEvent::MouseButtonRelease:
            if (watched == coverView_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && in_->coverPick &&
                coverView_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                auto t = importOver(this, in_->coverPick());
                Q_UNUSED(t);
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (watched == coverArea_) {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->matches(QKeySequence::Paste)) {
                    pasteCover();
                    return true;
                }
                if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) && in_->coverPick) {
                    auto t = importOver(this, in_->coverPick());
                    Q_UNUSED(t);
                    return true;
                }
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (watched == coverArea_) {
                auto* drag = static_cast<QDropEvent*>(event);
                if (drag->mimeData() && coverSourceFromMime(*drag->mimeData()) && !importing_) {
                    drag->acceptProposedAction();
                    return true;
                }
            }
            break;
        case QEvent::Drop:
            if (watched == coverArea_) {
                auto* drop = static_cast<QDropEvent*>(event);
                std::optional<CoverImageSource> source = drop->mimeData() ? coverSourceFromMime(*drop->mimeData()) : std::nullopt;
                if (!source) {
                    log::info(kTag, QStringLiteral("No image found in the drop"));
                    return true;
                }
                drop->acceptProposedAction();
                importCover(std::move(*source));
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }
}

}  // namespace skerrow
