#include "ui/home/drop_import.h"

#include "config/s.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QStringList localPaths(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

bool isDark(const QWidget* w) { return w->palette().color(QPalette::Window).lightness() < 128; }

}  // namespace

DropOverlay::DropOverlay(QWidget* page) : QWidget(page) {
    setObjectName(QStringLiteral("dropOverlay"));
    // The page takes the drop; the veil only shows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* col = new QVBoxLayout(this);
    col->setAlignment(Qt::AlignCenter);
    icon_ = new QLabel(QStringLiteral("⤓"), this);
    icon_->setAlignment(Qt::AlignCenter);
    QFont big = icon_->font();
    big.setPointSizeF(big.pointSizeF() * 4);
    icon_->setFont(big);
    icon_->setAccessibleName(QStringLiteral(" "));
    title_ = new QLabel(this);
    title_->setAlignment(Qt::AlignCenter);
    QFont bold = title_->font();
    bold.setPointSizeF(bold.pointSizeF() * 1.6);
    bold.setBold(true);
    title_->setFont(bold);
    formats_ = new QLabel(this);
    formats_->setAlignment(Qt::AlignCenter);
    formats_->setWordWrap(true);
    col->addWidget(icon_);
    col->addWidget(title_);
    col->addWidget(formats_);
    retranslate();
    hide();
}

void DropOverlay::retranslate() {
    title_->setText(localized(QStringLiteral("Drop files to import"), QStringLiteral("松开以导入文件")));
    formats_->setText(localized(QStringLiteral("Supports: TXT, MD, HTML, DOCX, PDF, PPTX (.doc/.ppt need conversion)"),
                                QStringLiteral("支持格式：TXT、MD、HTML、DOCX、PDF、PPTX（.doc/.ppt 需先转换）")));
    setAccessibleName(title_->text());
    setAccessibleDescription(formats_->text());
}

void DropOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor veil = palette().color(QPalette::Window);
    veil.setAlphaF(isDark(this) ? 0.92 : 0.88);
    p.fillRect(rect(), veil);
    const QRect card = childrenRect().adjusted(-48, -36, 48, 36);
    QPainterPath path;
    path.addRoundedRect(card, 16, 16);
    QPen dashed(palette().color(QPalette::Highlight), 2, Qt::DashLine);
    p.setPen(dashed);
    p.fillPath(path, palette().color(QPalette::Base));
    p.drawPath(path);
}

DropImportTarget::DropImportTarget(QWidget* page, Hooks hooks)
    : QObject(page), page_(page), hooks_(std::move(hooks)) {
    page->setAcceptDrops(true);
    page->installEventFilter(this);
}

DropOverlay* DropImportTarget::overlay() {
    if (!overlay_ && page_) overlay_ = new DropOverlay(page_);
    return overlay_;
}

void DropImportTarget::setDragOver(bool on) {
    dragOver_ = on;
    if (!page_) return;
    if (on) {
        DropOverlay* shown = overlay();
        shown->retranslate();
        shown->setGeometry(page_->rect());
        shown->raise();
        shown->show();
    } else if (overlay_) {
        overlay_->hide();
    }
}

bool DropImportTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != page_) return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (localPaths(e->mimeData()).isEmpty()) return false;
        e->acceptProposedAction();
        setDragOver(true);
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (!dragOver_) return false;
        e->acceptProposedAction();
        return true;
    }
    case QEvent::DragLeave:
        setDragOver(false);
        return false;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QStringList paths = localPaths(e->mimeData());
        setDragOver(false);
        if (paths.isEmpty()) return false;
        e->acceptProposedAction();
        dropped(paths);
        return true;
    }
    case QEvent::Resize:
        if (dragOver_ && overlay_) overlay_->setGeometry(page_->rect());
        return false;
    default:
        return false;
    }
}

void DropImportTarget::dropped(const QStringList& paths) {
    const auto snack = [this](const QString& text) {
        if (hooks_.snack) hooks_.snack(text);
    };
    if (!hooks_.hasVault || !hooks_.hasVault()) {
        snack(localized(QStringLiteral("Please open a vault first"), QStringLiteral("请先打开一个笔记库")));
        return;
    }
    QStringList files;
    for (const QString& p : paths)
        if (!hooks_.accepts || hooks_.accepts(p)) files << p;
    if (files.isEmpty()) {
        snack(localized(QStringLiteral("No supported files found in dropped items"), QStringLiteral("拖放的文件中没有支持的格式")));
        return;
    }
    if (hooks_.import) hooks_.import(files);
}

}  // namespace skerrow
