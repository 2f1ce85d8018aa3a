#include "widgets/sticker_picker_dialog.h"

#include "config/s.h"
#include "core/decoration/decoration_export.h"
#include "core/decoration/visuals/sticky_note_painter.h"
#include "core/decoration/visuals/visual_common.h"
#include "utils/color_utils.h"
#include "utils/next_emission.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

QIcon stickerTileIcon(const StickerSpec& spec, const QString& paperHex, int side) {
    const double dpr = 2;
    QPixmap pixmap(int(side * dpr), int(side * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (spec.id.startsWith(QLatin1String("sticky-note-"))) {
        paintStickyNoteTilePreview(p, spec.id, visuals::inkColorForPaper(paperHex), QSizeF(side, side));
    } else {
        const Decoration d = previewDecoration(spec);
        const QSizeF base = decorationBaseSizeForExport(d);
        // Fitted into the tile, tape at its full width.
        const double k = std::min((side - 4) / base.width(), (side - 4) / base.height());
        const QSizeF size = base * k;
        p.translate((side - size.width()) / 2, (side - size.height()) / 2);
        paintDecorationVisualForExport(p, d, size, paperHex);
    }
    p.end();
    return QIcon(pixmap);
}

QString stickerGlyph(const QString& id) {
    const QString resolved = catalogueIdOfLegacySticker(id).value_or(id);
    const std::optional<QString> name = iconForResourceId(resolved);
    const std::optional<char32_t> code = name ? stickerGlyphCodePoint(*name) : std::nullopt;
    if (!code) return {};
    return QString::fromUcs4(&*code, 1);
}

QCoro::Task<std::optional<StickerSpec>> showStickerPickerDialog(QWidget* parent, QString paperColorHex,
                                                                std::optional<StickerPack> libraryPack) {
    QList<StickerPack> packs = buildBuiltInPacks();
    if (libraryPack) packs << *libraryPack;
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("stickerPickerDialog"));
    dialog->setWindowTitle(localized(QStringLiteral("Insert Decoration"), QStringLiteral("插入装饰")));
    dialog->setAccessibleName(dialog->windowTitle());
    const QColor paper = QVcolorWithFallback(paperColorHex, Qt::white);
    const QColor ink = QVgetHighContrastInkColor(paper);
    dialog->setStyleSheet(QStringLiteral("QDialog, QScrollArea, QScrollArea > QWidget > QWidget{background:%1;} QLabel{color:%2;}"
                                         "QToolButton{border:1px solid %3;border-radius:8px;background:transparent;}"
                                         "QToolButton:hover,QToolButton:focus{background:%4;border-color:%2;}")
                              .arg(paper.name(), ink.name(), withOpacity(ink, 0.15).name(QColor::HexArgb),
                                   withOpacity(ink, 0.10).name(QColor::HexArgb)));
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(18, 16, 18, 14);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    auto chosen = std::make_shared<std::optional<StickerSpec>>();
    const QString paperHex = paper.name(QColor::HexRgb).toUpper();
    for (const StickerPack& pack : packs) {
        auto* head = new QLabel(pack.label ? pack.label() : pack.id, body);
        QFont f = head->font();
        f.setBold(true);
        head->setFont(f);
        col->addWidget(head);
        if (pack.items.isEmpty()) {
            auto* empty = new QLabel(localized(QStringLiteral("No stickers yet."), QStringLiteral("还没有贴纸。")), body);
            empty->setAccessibleName(empty->text());
            col->addWidget(empty);
            continue;
        }
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        grid->setAlignment(Qt::AlignLeft);
        col->addLayout(grid);
        int n = 0;
        for (const StickerSpec& s : pack.items) {
            auto* b = new QToolButton(body);
            b->setObjectName(QStringLiteral("sticker_") + s.id);
            b->setIcon(stickerTileIcon(s, paperHex));
            b->setIconSize(QSize(44, 44));
            b->setFixedSize(56, 56);
            const QString name = pack.id == kUserLibraryPackId ? localized(QStringLiteral("Library sticker %1").arg(n + 1),
                                                                           QStringLiteral("素材 %1").arg(n + 1))
                                                               : stickerSpecName(s);
            b->setToolTip(name);
            b->setAccessibleName(name);
            b->setCursor(Qt::PointingHandCursor);
            QObject::connect(b, &QToolButton::clicked, dialog, [dialog, chosen, s] {
                *chosen = s;
                if (dialog) dialog->accept();
            });
            grid->addWidget(b, n / 8, n % 8);
            ++n;
        }
    }
    col->addStretch();
    auto* cancel = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), dialog);
    cancel->setAccessibleName(cancel->text());
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    outer->addWidget(cancel, 0, Qt::AlignRight);
    dialog->resize(560, 520);
    dialog->open();
    const int code = co_await nextEmission(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    if (code != QDialog::Accepted) co_return std::nullopt;
    co_return *chosen;
}

}  // namespace skerrow
