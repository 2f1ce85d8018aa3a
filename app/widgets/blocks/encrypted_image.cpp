#include "widgets/blocks/encrypted_image.h"

#include "config/s.h"
#include "core/editor/blocks/block_kinds.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"
#include "widgets/image_lightbox.h"
#include "widgets/editor_kit/clipboard.h"

#include <QApplication>
#include <QImageReader>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

namespace skerrow::rich {

namespace {

const QString kTag = QStringLiteral("Image");
constexpr double kBorder = 2;
constexpr double kPlaceholderHeight = 150;

struct ImageProxyViewModel : kit::ViewModel {
    QString url;
    std::optional<double> width;
    QString align;
};

// The resolver is held until its answer comes: a coroutine's frame refers to the callable.
QCoro::Task<void> runResolve(std::function<QCoro::Task<std::optional<QByteArray>>(QString)> resolver, QString url,
                             std::function<void(std::optional<QByteArray>, QString)> done) {
    std::optional<QByteArray> bytes;
    QString error;
    try {
        auto task = resolver(url);
        bytes = co_await std::move(task);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        if (error.isEmpty()) error = QStringLiteral("error");
    }
    done(std::move(bytes), error);
}

QCoro::Task<void> runDecode(QByteArray bytes, std::function<void(ShownPicture)> done) {
    ShownPicture picture;
    try {
        // Named, not a temporary of the awaited expression: the compiler destroys such a
        // temporary twice.
        auto work = [bytes] { return decodePictureForShowing(bytes); };
        picture = co_await runInWorker(std::move(work));
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("decoding an image"), e);
    }
    done(std::move(picture));
}

QCoro::Task<void> runImport(std::function<QCoro::Task<std::optional<QString>>(QString)> import, QString path,
                            std::function<void(std::optional<QString>)> done) {
    std::optional<QString> url;
    try {
        auto task = import(path);
        url = co_await std::move(task);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("importing the replacement"), e);
    }
    done(std::move(url));
}

QFont messageFont() {
    QFont f;
    f.setPixelSize(12);
    return f;
}

}  // namespace

bool isVaultImageUrl(const QString& url) {
    return url.startsWith(QLatin1String("att://")) || url.startsWith(QLatin1String("attachment://")) ||
           url.startsWith(QLatin1String("qv://asset/"));
}

ShownPicture decodePictureForShowing(const QByteArray& bytes, int maxSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(256);  // megabytes, as the kit's decoding
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > 50'000'000) return {};
    if (size.isValid() && std::max(size.width(), size.height()) > maxSide)
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    ShownPicture out;
    out.image = reader.read();
    if (out.image.isNull()) return {};
    out.natural = size.isValid() ? size : out.image.size();
    return out;
}

std::optional<QSizeF> imageDisplaySize(QSizeF natural, double width) {
    if (natural.width() <= 0 || natural.height() <= 0) return std::nullopt;
    const double r = natural.width() / natural.height();
    if (width > 0) {
        const double h = width / r;
        if (h > ImageBlockWidget::kMaxHeight) return QSizeF(r * ImageBlockWidget::kMaxHeight, ImageBlockWidget::kMaxHeight);
        return QSizeF(width, h);
    }
    if (natural.height() > ImageBlockWidget::kMaxHeight) return QSizeF(r * ImageBlockWidget::kMaxHeight, ImageBlockWidget::kMaxHeight);
    return std::nullopt;
}

QString imageSaveExtension(const QString& url) {
    const QString path = QUrl(url).path();
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    return ext.isEmpty() || ext.size() > 5 ? QStringLiteral(".png") : ext;
}

// ---- loads ----

const ImageLoads::State* ImageLoads::request(const QString& url, const QString& nodeId, const NoteBlockEnvironment& env,
                                             std::function<bool(const QString&, const QString&)> nodeShows) {
    if (!isVaultImageUrl(url)) return nullptr;
    if (auto it = states_.find(url); it != states_.end()) {
        if (it->loading) waiting_[url].insert(nodeId);
        return &*it;
    }
    State& s = states_[url];
    if (!env.hooks.onImageResolve) return &s;  // no resolver: nothing to show
    s.loading = true;
    waiting_[url].insert(nodeId);
    ++started_;
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = generation_;
    auto refresh = env.refreshBlock;
    auto done = [this, alive, url, generation, nodeShows, refresh](std::optional<QByteArray> bytes, QString error) {
        const auto a = alive.lock();
        if (!a || !*a || generation != generation_) return;
        QSet<QString> nodes = waiting_.take(url);
        // An answer no block shows any more is dropped (a later load for the URL starts anew).
        for (auto it = nodes.begin(); it != nodes.end();)
            it = nodeShows && !nodeShows(*it, url) ? nodes.erase(it) : std::next(it);
        if (nodes.isEmpty()) {
            states_.remove(url);
            ++dropped_;
            return;
        }
        auto settle = [this, url, refresh](State next) {
            const QSet<QString> shown = waiting_.take(url);
            states_[url] = std::move(next);
            if (refresh)
                QTimer::singleShot(0, [refresh, shown] {
                    for (const QString& id : shown) refresh(id);
                });
        };
        State next;
        next.error = error;
        waiting_[url].unite(nodes);
        if (!bytes || bytes->isEmpty()) {
            settle(std::move(next));
            return;
        }
        // Decoded off the UI thread: a large picture takes a second, shown as loading meanwhile.
        next.bytes = *bytes;
        runDecode(next.bytes, [this, alive, generation, settle, next](ShownPicture picture) mutable {
            const auto a = alive.lock();
            if (!a || !*a || generation != generation_) return;
            next.image = std::move(picture.image);
            next.natural = picture.natural;
            settle(std::move(next));
        });
    };
    runResolve(env.hooks.onImageResolve, url, std::move(done));
    return states_.contains(url) ? &states_[url] : nullptr;
}

void ImageLoads::clear() {
    ++generation_;
    states_.clear();
    waiting_.clear();
}

// ---- the widget ----

ImageBlockWidget::ImageBlockWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void ImageBlockWidget::setImage(const QString& nodeId, const QString& url, std::optional<double> width, const QString& align,
                                NoteBlockEnvironmentPtr env) {
    nodeId_ = nodeId;
    url_ = url;
    width_ = width;
    align_ = align;
    env_ = std::move(env);
    setAccessibleName(localizedOrEnglish(QStringLiteral("Image"), QStringLiteral("图片")));
    setAccessibleDescription(url_);
    update();
    const int h = heightForWidth(this->width() > 0 ? this->width() : 600);
    if (h != lastHeight_) {
        lastHeight_ = h;
        emit heightChanged();
    }
}

const ImageLoads::State* ImageBlockWidget::state() const {
    if (!env_ || !env_->imageLoads) return nullptr;
    kit::Editor* editor = env_->editor;
    auto shows = [editor](const QString& id, const QString& url) {
        if (!editor) return false;
        const auto* img = dynamic_cast<const kit::ImageNode*>(editor->document().nodeById(id).get());
        return img && img->imageUrl() == url;
    };
    return env_->imageLoads->request(url_, nodeId_, *env_, shows);
}

ImageBlockWidget::Shown ImageBlockWidget::shown() const {
    if (!isVaultImageUrl(url_)) return Shown::outsideVault;
    const ImageLoads::State* s = state();
    if (!s) return Shown::failed;
    if (s->loading) return Shown::loading;
    // Bytes that do not decode within the limits say so, as missing bytes do.
    if (!s->error.isEmpty() || s->bytes.isEmpty() || s->image.isNull()) return Shown::failed;
    return Shown::image;
}

QSizeF ImageBlockWidget::shownSize(double available) const {
    const double avail = std::max(20.0, available - 2 * kBorder);
    const Shown what = shown();
    if (what == Shown::loading) return {std::min(avail, width_.value_or(200)), kPlaceholderHeight};
    if (what != Shown::image) {
        const QString text = what == Shown::outsideVault
                                 ? localizedOrEnglish(QStringLiteral("⚠️ Not encrypted: "), QStringLiteral("⚠️ 未加密: ")) + url_
                                 : localizedOrEnglish(QStringLiteral("Load failed"), QStringLiteral("加载失败"));
        const QRectF r = QFontMetricsF(messageFont()).boundingRect(QRectF(0, 0, avail - 16, 1e6), Qt::TextWordWrap, text);
        return {std::min(avail, r.width() + 18), r.height() + 18};
    }
    const QSizeF natural(state()->natural);
    const double w = dragWidth_.value_or(width_.value_or(0));
    QSizeF s = imageDisplaySize(natural, w).value_or(natural);
    if (s.width() > avail) s = QSizeF(avail, s.height() * avail / s.width());
    return s;
}

int ImageBlockWidget::heightForWidth(int width) const {
    const double h = shownSize(width).height() + 2 * kBorder + 8;
    return int(std::ceil(h));
}

QRectF ImageBlockWidget::imageRect() const {
    const QSizeF s = shownSize(width());
    double x = kBorder;
    if (align_ == QLatin1String("center")) x = (width() - s.width()) / 2;
    if (align_ == QLatin1String("right")) x = width() - kBorder - s.width();
    return QRectF(QPointF(x, kBorder + 4), s);
}

QRectF ImageBlockWidget::handleRect() const {
    const QRectF r = imageRect();
    return QRectF(r.right() - 6 - 11, r.center().y() - 22, 22, 44);
}

bool ImageBlockWidget::selected() const {
    if (!env_ || !env_->composer || !env_->composer->selection()) return false;
    const auto& s = *env_->composer->selection();
    return !s.isCollapsed() && (s.base.nodeId == nodeId_ || s.extent.nodeId == nodeId_);
}

void ImageBlockWidget::paintEvent(QPaintEvent*) {
    if (!env_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = imageRect();
    const Shown what = shown();
    auto message = [&](const QString& text, const QColor& c) {
        QPainterPath path;
        path.addRoundedRect(r, 4, 4);
        p.fillPath(path, withOpacity(c, 0.05));
        p.setPen(QPen(withOpacity(c, 0.3), 1));
        p.drawPath(path);
        p.setFont(messageFont());
        p.setPen(c);
        p.drawText(r.adjusted(8, 8, -8, -8), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    switch (what) {
    case Shown::outsideVault:
        message(localizedOrEnglish(QStringLiteral("⚠️ Not encrypted: "), QStringLiteral("⚠️ 未加密: ")) + url_, QColor(0xE5, 0x39, 0x35));
        return;
    case Shown::failed:
        message(localizedOrEnglish(QStringLiteral("Load failed"), QStringLiteral("加载失败")), QColor(0x80, 0x80, 0x80));
        return;
    case Shown::loading: {
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        p.fillPath(path, withOpacity(palette().color(QPalette::AlternateBase), 0.3));
        p.setPen(QPen(withOpacity(env_->ink, 0.5), 2));
        p.drawArc(QRectF(r.center() - QPointF(12, 12), QSizeF(24, 24)), 90 * 16, 270 * 16);
        return;
    }
    case Shown::image:
        break;
    }
    p.drawImage(r, state()->image);
    if (selected()) {
        p.setPen(QPen(withOpacity(env_->ink, 0.55), kBorder));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), 4, 4);
    }
    if (hovering_ || dragWidth_) {
        const QRectF h = handleRect();
        const QRectF grip(h.center().x() - 4, h.top() + 6, 8, h.height() - 12);
        p.setPen(QPen(env_->ink, 1));
        p.setBrush(dragWidth_ ? env_->ink : env_->paper);
        p.drawRoundedRect(grip, 4, 4);
    }
}

void ImageBlockWidget::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void ImageBlockWidget::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

void ImageBlockWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void ImageBlockWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton && shown() == Shown::image &&
        handleRect().contains(event->position())) {
        resizeStart_ = event->position();
        resizeStartWidth_ = imageRect().width();
        dragWidth_ = resizeStartWidth_;
        update();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // The figure menu opens on release; the press is the picture's, so the editor's text
        // menu does not open under it.
        menuPress_ = true;
        return;
    }
    if (event->button() == Qt::LeftButton && env_ && env_->composer) {
        // A click selects the whole image. The editor keeps the keyboard (Delete removes the
        // picture) but not the click, which would put a caret over the selection.
        env_->composer->setSelection(kit::DocumentSelection{kit::DocumentPosition::block(nodeId_, kit::BlockEdge::upstream),
                                                            kit::DocumentPosition::block(nodeId_, kit::BlockEdge::downstream)},
                                     kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
        if (QWidget* viewport = parentWidget()) viewport->setFocus(Qt::MouseFocusReason);
        update();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ImageBlockWidget::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // The menu key opens the menu at once; a mouse opens it on release.
    if (event->reason() == QContextMenuEvent::Keyboard) showMenu(mapToGlobal(imageRect().center().toPoint()));
}

void ImageBlockWidget::mouseMoveEvent(QMouseEvent* event) {
    if (resizeStart_) {
        const double next = std::clamp(resizeStartWidth_ + (event->position().x() - resizeStart_->x()), kMinWidth, kMaxWidth);
        if (!dragWidth_ || *dragWidth_ != next) {
            dragWidth_ = next;
            const int h = heightForWidth(width());
            if (h != lastHeight_) {
                lastHeight_ = h;
                emit heightChanged();
            }
            update();
        }
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ImageBlockWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (resizeStart_) {
        resizeStart_.reset();
        if (dragWidth_) {
            const double w = *dragWidth_;
            dragWidth_.reset();
            setMeta(QStringLiteral("width"), w);
        }
        update();
        return;
    }
    if (event->button() == Qt::RightButton && menuPress_) {
        menuPress_ = false;
        const QPoint at = event->globalPosition().toPoint();
        QPointer<ImageBlockWidget> self(this);
        QTimer::singleShot(0, this, [self, at] {
            if (self) self->showMenu(at);
        });
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ImageBlockWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) showLightbox();
}

void ImageBlockWidget::showLightbox() {
    if (shown() != Shown::image) return;
    ImageLightbox::open(kit::decodeImageBytes(state()->bytes), this);
}

std::vector<BlockMenuItem> ImageBlockWidget::menuItems() const {
    auto tr = [](const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); };
    const QString check = QStringLiteral("✓");
    const QString align = align_.isEmpty() ? QStringLiteral("left") : align_;
    const bool loaded = shown() == Shown::image;
    return {
        {QStringLiteral("copy"), BlockIcon::copy, tr("Copy Image", "复制图片"), loaded, false, false, {}},
        {QStringLiteral("save_as"), BlockIcon::save, tr("Save As...", "另存为..."), loaded, false, false, {}},
        BlockMenuItem::separator(),
        {QStringLiteral("align_left"), BlockIcon::alignLeft, tr("Align Left", "左对齐"), true, false, false,
         align == QLatin1String("left") ? check : QString()},
        {QStringLiteral("align_center"), BlockIcon::alignCenter, tr("Align Center", "居中"), true, false, false,
         align == QLatin1String("center") ? check : QString()},
        {QStringLiteral("align_right"), BlockIcon::alignRight, tr("Align Right", "右对齐"), true, false, false,
         align == QLatin1String("right") ? check : QString()},
        BlockMenuItem::separator(),
        {QStringLiteral("replace"), BlockIcon::replace, tr("Replace Image", "替换图片"), true, false, false, {}},
        BlockMenuItem::separator(),
        {QStringLiteral("delete"), BlockIcon::deleteOutline, tr("Delete", "删除"), true, true, false, {}},
    };
}

void ImageBlockWidget::showMenu(const QPoint& globalPos) {
    if (!env_) return;
    const QColor paper = env_->paperHex.isEmpty() ? palette().color(QPalette::Window) : QVcolorFromHex(env_->paperHex);
    QPointer<ImageBlockWidget> self(this);
    menu_ = showBlockCleanMenu(this, QVgetHighContrastInkColor(paper), menuItems(), paper, globalPos,
                               [self](std::optional<QString> id) {
                                   if (self && id) self->act(*id);
                               });
}

void ImageBlockWidget::act(const QString& id) {
    auto tr = [](const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); };
    if (id == QLatin1String("align_left")) setMeta(QStringLiteral("align"), QStringLiteral("left"));
    else if (id == QLatin1String("align_center")) setMeta(QStringLiteral("align"), QStringLiteral("center"));
    else if (id == QLatin1String("align_right")) setMeta(QStringLiteral("align"), QStringLiteral("right"));
    else if (id == QLatin1String("copy")) {
        if (shown() != Shown::image) return;
        // The decoded picture itself, so every program reads it as an image.
        QApplication::clipboard()->setImage(kit::decodeImageBytes(state()->bytes));
        QToolTip::showText(mapToGlobal(imageRect().center().toPoint()), tr("Image copied", "图片已复制"), this);
    } else if (id == QLatin1String("save_as")) {
        if (shown() != Shown::image) return;
        const QString proposed = QStringLiteral("image_%1%2").arg(Clock::current().nowMs()).arg(imageSaveExtension(url_));
        const QString path = QFileDialog::getSaveFileName(this, tr("Save Image", "保存图片"), proposed);
        if (path.isEmpty()) return;
        try {
            fileio::writeAtomicSync(path, state()->bytes);
            QToolTip::showText(mapToGlobal(imageRect().center().toPoint()), tr("Saved to: ", "已保存到: ") + path, this);
        } catch (const AppError& e) {
            log::error(kTag, QStringLiteral("saving the image failed: %1").arg(e.message()));
        }
    } else if (id == QLatin1String("replace")) {
        const QString path = QFileDialog::getOpenFileName(this, tr("Replace Image", "替换图片"), QString(),
                                                          QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
        if (!path.isEmpty()) replaceImage(path);
    } else if (id == QLatin1String("delete")) {
        QMessageBox box(this);
        box.setWindowTitle(tr("Delete this block?", "删除此块？"));
        box.setText(tr("Delete this block?", "删除此块？"));
        box.setInformativeText(tr("This action cannot be undone.", "此操作不可撤销。"));
        QPushButton* cancel = box.addButton(tr("Cancel", "取消"), QMessageBox::RejectRole);
        QPushButton* remove = box.addButton(tr("Delete", "删除"), QMessageBox::DestructiveRole);
        box.setDefaultButton(cancel);
        box.exec();
        if (box.clickedButton() == remove) deleteImage();
    }
}

void ImageBlockWidget::setMeta(const QString& key, const QVariant& value) {
    if (!env_ || !env_->editor) return;
    const auto* img = dynamic_cast<const kit::ImageNode*>(env_->editor->document().nodeById(nodeId_).get());
    if (!img) return;
    QVariantMap meta = img->metadata();
    meta.insert(key, value);
    if (env_->snapshot) env_->snapshot(QStringLiteral("imageMeta"));
    env_->editor->execute(kit::ReplaceNodeRequest{kit::ImageNode::create(nodeId_, img->imageUrl(), img->altText(), meta)});
}

void ImageBlockWidget::deleteImage() {
    if (!env_ || !env_->editor) return;
    kit::Editor& editor = *env_->editor;
    const int index = editor.document().indexOf(nodeId_);
    if (index < 0) return;
    if (env_->snapshot) env_->snapshot(QStringLiteral("deleteImage"));
    const kit::NodePtr next = editor.document().nodeAt(index + 1);
    const bool caption = next && next->kind() == kit::NodeKind::paragraph && ImageCaptionMeta::marks(*next);
    const QString id = nodeId_;
    editor.runAsOneChange([&] {
        if (caption) editor.execute(kit::DeleteNodeRequest{next->id()});
        editor.execute(kit::DeleteNodeRequest{id});
    });
}

void ImageBlockWidget::replaceImage(const QString& path) {
    if (!env_ || !env_->hooks.onImportAttachment) return;
    QPointer<ImageBlockWidget> self(this);
    auto env = env_;
    const QString id = nodeId_;
    auto done = [self, env, id](std::optional<QString> url) {
        if (!self || !url || url->isEmpty() || !env->editor) return;
        const auto* img = dynamic_cast<const kit::ImageNode*>(env->editor->document().nodeById(id).get());
        if (!img) return;
        if (env->snapshot) env->snapshot(QStringLiteral("imageReplace"));
        env->editor->execute(kit::ReplaceNodeRequest{kit::ImageNode::create(id, *url, img->altText(), img->metadata())});
    };
    runImport(env_->hooks.onImportAttachment, path, std::move(done));
}

// ---- builder ----

std::unique_ptr<kit::ViewModel> ImageBlockBuilder::createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) {
    const auto* img = dynamic_cast<const kit::ImageNode*>(node.get());
    if (!img) return nullptr;
    auto vm = std::make_unique<ImageProxyViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    vm->url = img->imageUrl();
    if (const auto w = metaNumber(*node, key::width)) vm->width = *w;
    const QVariant align = node->metadataValue(key::align);
    vm->align = align.typeId() == QMetaType::QString ? align.toString() : QStringLiteral("left");
    return vm;
}

std::unique_ptr<kit::BlockComponent> ImageBlockBuilder::createComponent(const kit::BuildContext& context, kit::ViewModel& vm) {
    auto* image = dynamic_cast<ImageProxyViewModel*>(&vm);
    if (!image || !context.widgetForKey) return nullptr;
    QWidget* w = context.widgetForKey(QStringLiteral("img_") + vm.nodeId, [] { return new ImageBlockWidget(); });
    auto* widget = qobject_cast<ImageBlockWidget*>(w);
    if (!widget) return nullptr;
    auto env = env_;
    const QString id = vm.nodeId;
    QObject::disconnect(widget, &ImageBlockWidget::heightChanged, nullptr, nullptr);
    QObject::connect(widget, &ImageBlockWidget::heightChanged, widget, [env, id] {
        if (env->refreshBlock) env->refreshBlock(id);
    });
    widget->setImage(id, image->url, image->width, image->align, env_);
    return std::make_unique<kit::HostedWidgetComponent>(vm.style, widget, false);
}

}  // namespace skerrow::rich
