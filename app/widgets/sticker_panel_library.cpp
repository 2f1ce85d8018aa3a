#include "widgets/sticker_panel_library.h"

#include "config/s.h"
#include "core/sticker/image_normalize.h"
#include "core/sticker/recent_usage_service.h"
#include "utils/completion.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/sticker_panel_ai.h"
#include "widgets/sticker_panel_services.h"
#include "widgets/sticker_tile_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("MaterialLibrarySection");

QString pastedName() { return QStringLiteral("Pasted %1").arg(Clock::current().nowMs() / 1000); }

// The clipboard's image: a PNG item first, then a JPEG one, else the toolkit's image as PNG.
QByteArray clipboardImage() {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime) return {};
    if (mime->hasFormat(QStringLiteral("image/png"))) return mime->data(QStringLiteral("image/png"));
    if (mime->hasFormat(QStringLiteral("image/jpeg"))) return mime->data(QStringLiteral("image/jpeg"));
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QByteArray out;
        QBuffer sink(&out);
        sink.open(QIODevice::WriteOnly);
        if (!image.isNull() && image.save(&sink, "PNG")) return out;
    }
    return {};
}

QCoro::Task<QByteArray> systemClipboardImage() { co_return clipboardImage(); }

// Runs on by itself past the limit; a late answer lands in a completion nobody reads.
QCoro::Task<void> readInto(QCoro::Task<QByteArray> reading, Completion<QByteArray> got) {
    try {
        QByteArray bytes = co_await std::move(reading);
        got.complete(std::move(bytes));
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("paste read failed: ") + errorText(e));
        got.complete(QByteArray());
    }
}

bool askRemove(QWidget* parent, const QString& paperHex) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("stickerRemoveDialog"));
    const QColor paper = QVcolorWithFallback(paperHex, Qt::white);
    const QColor ink = QVgetHighContrastInkColor(paper);
    dialog.setStyleSheet(QStringLiteral("QDialog{background:%1;} QLabel{color:%2;}").arg(paper.name(), ink.name()));
    dialog.setMaximumWidth(360);
    dialog.setWindowTitle(localized(QStringLiteral("Remove this sticker?"), QStringLiteral("删除这张贴纸？")));
    auto* col = new QVBoxLayout(&dialog);
    auto* title = new QLabel(dialog.windowTitle(), &dialog);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    col->addWidget(title);
    col->addWidget(new QLabel(localized(QStringLiteral("Instances already in notes will not be auto-removed"),
                                        QStringLiteral("已插入笔记的实例不会自动消失")),
                              &dialog));
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), &dialog);
    auto* remove = new QPushButton(localized(QStringLiteral("Remove"), QStringLiteral("移除")), &dialog);
    remove->setStyleSheet(QStringLiteral("color:#D32F2F;"));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, &dialog, &QDialog::accept);
    row->addWidget(cancel);
    row->addWidget(remove);
    col->addLayout(row);
    cancel->setDefault(true);
    return dialog.exec() == QDialog::Accepted;
}

QToolButton* actionTile(QWidget* parent, const QString& name, const QString& glyph, bool busy) {
    auto* b = new QToolButton(parent);
    b->setFixedSize(56, 56);
    b->setText(busy ? QStringLiteral("…") : glyph);
    b->setToolTip(name);
    b->setAccessibleName(name);
    b->setEnabled(!busy);
    b->setCursor(busy ? Qt::WaitCursor : Qt::PointingHandCursor);
    return b;
}

QPushButton* actionButton(QWidget* parent, const QString& name, const QString& busyName, bool busy) {
    auto* b = new QPushButton(busy ? busyName : name, parent);
    b->setAccessibleName(name);
    b->setEnabled(!busy);
    return b;
}

}  // namespace

// The section's asynchronous steps; each checks after every wait that the section is still there.
struct LibrarySectionSteps {
    static QCoro::Task<void> list(QPointer<MaterialLibrarySection> s, int key) {
        if (!s || !s->library_) co_return;
        MaterialLibraryService* library = s->library_;
        // The library starts with its first user (a keyring write can prompt).
        auto starting = library->init();
        co_await std::move(starting);
        if (!s) co_return;
        auto listing = library->listItems();
        QList<MaterialLibraryItem> items = co_await std::move(listing);
        if (!s || key != s->listKey_) co_return;  // a newer list was asked for
        s->items_ = std::move(items);
        s->listed_ = true;
        s->build();
    }
    static QCoro::Task<void> thumb(QPointer<QToolButton> b, MaterialLibraryService* library, QString id) {
        auto reading = library->readBytes(id);
        const std::optional<QByteArray> bytes = co_await std::move(reading);
        if (!b) co_return;
        QPixmap pixmap;
        if (bytes && pixmap.loadFromData(*bytes)) {
            b->setIcon(QIcon(pixmap));
            b->setIconSize(QSize(48, 48));
            b->setText(QString());
        } else {
            b->setText(QStringLiteral("✕"));  // broken image: still pickable and removable
        }
    }
    static QCoro::Task<void> add(QPointer<MaterialLibrarySection> s, QByteArray bytes, QString name, bool paste) {
        MaterialLibraryService* library = s->library_;
        std::optional<QString> failure;
        try {
            auto normalising = normalizeImageToPng(std::move(bytes));
            const std::optional<QByteArray> png = co_await std::move(normalising);
            if (!s) co_return;
            if (!png) {
                failure = MaterialLibrarySection::couldNotReadMessage();
            } else {
                auto adding = library->addPng(*png, name);
                const AddPngResult result = co_await std::move(adding);
                if (!s) co_return;
                if (result.first)
                    failure = MaterialLibrarySection::messageForToken(*result.first);
                else
                    ++s->listKey_;
            }
        } catch (const std::exception& e) {
            log::info(kTag, (paste ? QStringLiteral("paste failed: ") : QStringLiteral("add failed: ")) + errorText(e));
            failure = paste ? MaterialLibrarySection::noImageMessage() : MaterialLibrarySection::couldNotReadMessage();
        }
        if (!s) co_return;
        (paste ? s->pasting_ : s->adding_) = false;
        if (failure) s->showError(*failure);
        s->reload();
    }
    static QCoro::Task<void> paste(QPointer<MaterialLibrarySection> s) {
        Completion<QByteArray> got;
        readInto(s->clipboardReader_ ? s->clipboardReader_() : systemClipboardImage(), got);
        auto timer = std::make_shared<Timer>();
        if (!got.isDone()) timer->start(MaterialLibrarySection::kPasteLimitMs, [got]() mutable { got.complete(QByteArray()); });
        const QByteArray bytes = co_await got;
        timer->stop();
        if (!s) co_return;
        if (bytes.isEmpty()) {
            s->pasting_ = false;
            s->build();
            s->showError(MaterialLibrarySection::noImageMessage());
            co_return;
        }
        auto adding = add(s, bytes, pastedName(), true);
        co_await std::move(adding);
    }
    static QCoro::Task<void> remove(QPointer<MaterialLibrarySection> s, QString id) {
        MaterialLibraryService* library = s->library_;
        auto removing = library->removeItem(id);
        co_await std::move(removing);
        if (!s) co_return;
        ++s->listKey_;
        s->reload();
    }
    static QCoro::Task<void> ai(QPointer<MaterialLibrarySection> s) {
        ImageStickerGenerator* generator = s->services_.generator;
        auto showing = showAiStickerDialog(s->window(), s->paperHex_, *generator);
        co_await std::move(showing);
        if (!s) co_return;
        s->aiDialogOpen_ = false;
        s->aiDialogClosedAtMs_ = Clock::current().nowMs();
        s->build();
        // Back from the dialog: the panel's window active again, the keyboard on the newest
        // sticker (or the first button).
        s->window()->raise();
        s->window()->activateWindow();
        if (s->grid_ && s->grid_->count() > 0) {
            s->grid_->focusTile(0);
        } else if (auto* first = s->content_->findChild<QPushButton*>()) {
            first->setFocus(Qt::OtherFocusReason);
        }
    }
};

MaterialLibrarySection::MaterialLibrarySection(const StickerPanelServices& services, QString paperHex,
                                               std::function<void(StickerSpec)> onPicked,
                                               std::function<void()> onOpenBackupSettings, QWidget* parent)
    : QWidget(parent),
      services_(services),
      library_(services.library),
      paperHex_(std::move(paperHex)),
      ink_(QVgetHighContrastInkColor(QVcolorWithFallback(paperHex_, Qt::white))),
      onPicked_(std::move(onPicked)),
      onOpenBackupSettings_(std::move(onOpenBackupSettings)),
      body_(new QVBoxLayout),
      errorLabel_(new QLabel(this)) {
    setObjectName(QStringLiteral("materialLibrarySection"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    auto* label = new QLabel(localized(QStringLiteral("Material Library"), QStringLiteral("素材库")), this);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    head->addWidget(label);
    auto* chip = new QLabel(localized(QStringLiteral("Local device · shared across vaults"), QStringLiteral("本机数据 · 跨库共享")), this);
    chip->setStyleSheet(QStringLiteral("color:%1;border:1px solid %2;border-radius:8px;padding:1px 6px;")
                            .arg(withOpacity(ink_, 0.6).name(QColor::HexArgb), withOpacity(ink_, 0.2).name(QColor::HexArgb)));
    head->addWidget(chip);
    head->addStretch();
    col->addLayout(head);
    col->addLayout(body_);
    errorLabel_->setObjectName(QStringLiteral("libraryError"));
    errorLabel_->setStyleSheet(QStringLiteral("color:#D32F2F;"));
    errorLabel_->setWordWrap(true);
    errorLabel_->hide();
    col->addWidget(errorLabel_);
    col->addStretch(1);  // the spare height below the grid, not in the header's chip
    confirmRemove_ = [paper = paperHex_](QWidget* p) { return askRemove(p, paper); };
    hintDismissed_ = services_.backupHintDismissed ? services_.backupHintDismissed() : true;
    if (library_) {
        connect(library_, &MaterialLibraryService::revisionChanged, this, [this] {
            ++listKey_;
            reload();
        });
        connect(library_, &MaterialLibraryService::migratingChanged, this, [this] { reload(); });
    }
    reload();
}

MaterialLibrarySection::~MaterialLibrarySection() = default;

QString MaterialLibrarySection::errorText() const { return error_; }

QString MaterialLibrarySection::noImageMessage() {
    return localized(QStringLiteral("Clipboard does not contain an image"), QStringLiteral("剪贴板中没有图片"));
}

QString MaterialLibrarySection::couldNotReadMessage() {
    return localized(QStringLiteral("Could not read this image — try a different format (PNG, JPG, BMP, GIF, WebP, or TIFF)"),
                     QStringLiteral("无法读取这张图片 — 换一种格式试试（PNG、JPG、BMP、GIF、WebP 或 TIFF）"));
}

QString MaterialLibrarySection::messageForToken(const QString& token) {
    if (token == QLatin1String("invalid_png")) return localized(QStringLiteral("Not a valid image file"), QStringLiteral("不是有效的图片文件"));
    if (token == QLatin1String("too_large")) return localized(QStringLiteral("Image must be smaller than 2 MB"), QStringLiteral("图片必须小于 2 MB"));
    if (token == QLatin1String("too_big_dim"))
        return localized(QStringLiteral("Image dimensions must be 2048×2048 or smaller"), QStringLiteral("图片尺寸不能超过 2048×2048"));
    if (token == QLatin1String("full")) return localized(QStringLiteral("Material Library full (max 100 items)"), QStringLiteral("素材库已满（最多 100 张）"));
    if (token == QLatin1String("not_initialized"))
        return localized(QStringLiteral("Material Library is not ready yet — please try again shortly"), QStringLiteral("素材库尚未就绪 — 请稍后再试"));
    if (token != QLatin1String("write_failed")) log::info(kTag, QStringLiteral("unknown error token: \"%1\"").arg(token));
    return localized(QStringLiteral("Could not save sticker"), QStringLiteral("贴纸保存失败"));
}

void MaterialLibrarySection::showError(const QString& message) {
    error_ = message;
    errorLabel_->setText(QStringLiteral("⚠ ") + message);
    errorLabel_->setAccessibleName(message);
    errorLabel_->show();
    QPointer<MaterialLibrarySection> self(this);
    errorTimer_.start(4000, [self] {
        if (!self) return;
        self->error_.clear();
        self->errorLabel_->hide();
    });
}

void MaterialLibrarySection::reload() {
    if (library_ && library_->migrating()) {
        build();
        return;
    }
    auto t = LibrarySectionSteps::list(QPointer<MaterialLibrarySection>(this), listKey_);
    Q_UNUSED(t);
    if (!listed_) build();
}

void MaterialLibrarySection::build() {
    // The keyboard stays in the section when its content is rebuilt under it (or was lost).
    QWidget* focused = QApplication::focusWidget();
    const bool keepFocus = isVisible() && (!focused || (content_ && content_->isAncestorOf(focused)));
    buildContent();
    content_->show();
    if (!keepFocus) return;
    if (grid_ && grid_->count() > 0) {
        grid_->focusTile(0);
    } else if (auto* first = content_->findChild<QPushButton*>()) {
        first->setFocus(Qt::OtherFocusReason);
    }
}

void MaterialLibrarySection::buildContent() {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    grid_ = nullptr;
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 4, 0, 0);
    body_->addWidget(content_);
    const bool ai = services_.generator && services_.aiConfigured && services_.aiConfigured();
    if (library_ && library_->migrating()) {
        auto* box = new QLabel(localized(QStringLiteral("Importing stickers from the previous library..."), QStringLiteral("正在合并旧库的素材...")), content_);
        box->setObjectName(QStringLiteral("libraryMigrating"));
        col->addWidget(box);
        return;
    }
    if (!listed_ || items_.isEmpty()) {
        auto* empty = new QLabel(localized(QStringLiteral("Add images to build your Material Library"), QStringLiteral("上传图片开始你的素材库")), content_);
        empty->setObjectName(QStringLiteral("libraryEmpty"));
        col->addWidget(empty);
        auto* row = new QHBoxLayout;
        auto* add = actionButton(content_, localized(QStringLiteral("Add image"), QStringLiteral("上传图片")),
                                 localized(QStringLiteral("Uploading..."), QStringLiteral("上传中...")), adding_);
        connect(add, &QPushButton::clicked, this, &MaterialLibrarySection::pickFile);
        row->addWidget(add);
        auto* paste = actionButton(content_, localized(QStringLiteral("Paste"), QStringLiteral("粘贴")), QStringLiteral("…"), pasting_);
        connect(paste, &QPushButton::clicked, this, &MaterialLibrarySection::pasteFromClipboard);
        row->addWidget(paste);
        if (ai) {
            auto* gen = actionButton(content_, localized(QStringLiteral("AI Generate"), QStringLiteral("AI 生成")), QStringLiteral("…"), aiDialogOpen_);
            connect(gen, &QPushButton::clicked, this, &MaterialLibrarySection::openAiDialog);
            row->addWidget(gen);
        }
        row->addStretch();
        col->addLayout(row);
        emit listShown(0);
        return;
    }
    if (items_.size() >= 4 && !hintDismissed_) {
        auto* hint = new QWidget(content_);
        hint->setObjectName(QStringLiteral("libraryBackupHint"));
        auto* h = new QVBoxLayout(hint);
        auto* line = new QHBoxLayout;
        auto* text = new QLabel(localized(QStringLiteral("Remember to export a Material Library backup — it lives in the on-device keystore and is lost if you reinstall the OS."),
                                          QStringLiteral("记得定期导出素材库备份 — 它存在本机加密区，重装系统会丢失。")),
                                hint);
        text->setWordWrap(true);
        line->addWidget(new QLabel(QStringLiteral("🛡"), hint));
        line->addWidget(text, 1);
        auto* close = new QToolButton(hint);
        close->setText(QStringLiteral("×"));
        close->setToolTip(localized(QStringLiteral("Got it"), QStringLiteral("我知道了")));
        close->setAccessibleName(close->toolTip());
        connect(close, &QToolButton::clicked, this, [this] {
            hintDismissed_ = true;
            if (services_.dismissBackupHint) services_.dismissBackupHint();
            build();
        });
        line->addWidget(close);
        h->addLayout(line);
        if (onOpenBackupSettings_) {
            auto* link = new QPushButton(localized(QStringLiteral("Backup && Restore ›"), QStringLiteral("备份与恢复 ›")), hint);
            link->setFlat(true);
            connect(link, &QPushButton::clicked, this, [this] {
                if (QDialog* d = qobject_cast<QDialog*>(window())) d->reject();
                onOpenBackupSettings_();
            });
            h->addWidget(link, 0, Qt::AlignLeft);
        }
        col->addWidget(hint);
    }
    grid_ = new StickerTileGrid(content_);
    for (const MaterialLibraryItem& item : items_) {
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("sticker_") + item.resourceId);
        b->setFixedSize(56, 56);
        b->setText(QStringLiteral("…"));
        b->setToolTip(item.displayName);
        b->setAccessibleName(item.displayName);
        b->setCursor(Qt::PointingHandCursor);
        const StickerSpec spec = specFromMaterialItem(item);
        connect(b, &QToolButton::clicked, this, [this, spec] {
            if (services_.recent) {
                auto t = services_.recent->recordUsage(spec.id);
                Q_UNUSED(t);
            }
            if (onPicked_) onPicked_(spec);
        });
        const QString id = item.resourceId;
        grid_->addTile(b, [this, id] { requestRemove(id); });
        auto t = LibrarySectionSteps::thumb(QPointer<QToolButton>(b), library_, id);
        Q_UNUSED(t);
    }
    auto* add = actionTile(grid_, localized(QStringLiteral("Add image"), QStringLiteral("上传图片")), QStringLiteral("+"), adding_);
    connect(add, &QToolButton::clicked, this, &MaterialLibrarySection::pickFile);
    grid_->addTile(add);
    auto* paste = actionTile(grid_, localized(QStringLiteral("Paste"), QStringLiteral("粘贴")), QStringLiteral("⎘"), pasting_);
    connect(paste, &QToolButton::clicked, this, &MaterialLibrarySection::pasteFromClipboard);
    grid_->addTile(paste);
    if (ai) {
        auto* gen = actionTile(grid_, localized(QStringLiteral("AI Generate"), QStringLiteral("AI 生成")), QStringLiteral("✎"), aiDialogOpen_);
        connect(gen, &QToolButton::clicked, this, &MaterialLibrarySection::openAiDialog);
        grid_->addTile(gen);
    }
    col->addWidget(grid_);
    emit listShown(int(items_.size()));
}

void MaterialLibrarySection::pickFile() {
    if (adding_) return;
    const QString path = QFileDialog::getOpenFileName(window(), localized(QStringLiteral("Add image"), QStringLiteral("上传图片")), QString(),
                                                      QStringLiteral("Images (*.bmp *.gif *.jpeg *.jpg *.png *.webp)"));
    // Back from the file dialog: the panel's window active again, or the keyboard is nowhere
    // where no window manager hands it back.
    window()->raise();
    window()->activateWindow();
    if (path.isEmpty()) return;
    addFromFile(path);
}

void MaterialLibrarySection::addFromFile(const QString& path) {
    if (adding_ || !library_) return;
    adding_ = true;
    error_.clear();
    errorLabel_->hide();
    QFile f(path);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.read(qint64(64) << 20);  // a bound: the library takes at most 2 MiB
    build();
    auto t = LibrarySectionSteps::add(QPointer<MaterialLibrarySection>(this), bytes, QFileInfo(path).completeBaseName(), false);
    Q_UNUSED(t);
}

void MaterialLibrarySection::pasteFromClipboard() {
    if (pasting_ || adding_ || !library_) return;
    error_.clear();
    errorLabel_->hide();
    pasting_ = true;
    build();
    auto t = LibrarySectionSteps::paste(QPointer<MaterialLibrarySection>(this));
    Q_UNUSED(t);
}

void MaterialLibrarySection::openAiDialog() {
    if (aiDialogOpen_ || !services_.generator) return;
    if (aiDialogClosedAtMs_ && Clock::current().nowMs() - *aiDialogClosedAtMs_ < 2000) return;
    aiDialogOpen_ = true;
    build();
    auto t = LibrarySectionSteps::ai(QPointer<MaterialLibrarySection>(this));
    Q_UNUSED(t);
}

void MaterialLibrarySection::requestRemove(const QString& resourceId) {
    if (!library_ || !confirmRemove_ || !confirmRemove_(window())) return;
    auto t = LibrarySectionSteps::remove(QPointer<MaterialLibrarySection>(this), resourceId);
    Q_UNUSED(t);
}

}  // namespace skerrow
