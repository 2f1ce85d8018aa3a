#include "widgets/sticker_picker_dialog.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "utils/next_emission.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace skerrow {

namespace {

struct Named {
    const char* id;
    const char* icon;
    const char* en;
    const char* zh;
    const char* pack;
};

const Named kStickers[] = {
    {"star", "⭐", "Star", "星星", "basics"},
    {"heart", "❤️", "Heart", "爱心", "basics"},
    {"check", "✅", "Check", "对勾", "basics"},
    {"flag", "🚩", "Flag", "旗帜", "basics"},
    {"idea", "💡", "Idea", "灵感", "basics"},
    {"pin", "📌", "Pin", "图钉", "basics"},
    {"sticky-note-yellow", "🟨", "Yellow sticky note", "黄色便签", "sticky"},
    {"sticky-note-pink", "🟥", "Pink sticky note", "粉色便签", "sticky"},
    {"sticky-note-green", "🟩", "Green sticky note", "绿色便签", "sticky"},
    {"sticky-note-blue", "🟦", "Blue sticky note", "蓝色便签", "sticky"},
    {"tape", "▭", "Tape", "胶带", "tape"},
};

const Named* find(const QString& id) {
    for (const Named& n : kStickers)
        if (id == QLatin1String(n.id)) return &n;
    return nullptr;
}

QString packName(const QString& pack) {
    if (pack == QLatin1String("sticky")) return localized(QStringLiteral("Sticky notes"), QStringLiteral("便签"));
    if (pack == QLatin1String("tape")) return localized(QStringLiteral("Tape"), QStringLiteral("胶带"));
    return localized(QStringLiteral("Basics"), QStringLiteral("基础"));
}

}  // namespace

const std::vector<StickerSpec>& builtInStickers() {
    static const std::vector<StickerSpec> all = [] {
        std::vector<StickerSpec> out;
        for (const Named& n : kStickers) {
            StickerSpec s;
            s.id = QString::fromLatin1(n.id);
            s.icon = QString::fromUtf8(n.icon);
            s.category = QString::fromLatin1(n.pack);
            s.packId = QStringLiteral("builtin-") + s.category;
            if (s.id == QLatin1String("tape")) s.parameters["render"] = "tape";
            out.push_back(std::move(s));
        }
        return out;
    }();
    return all;
}

QString stickerGlyph(const QString& id) {
    if (const Named* n = find(id)) return QString::fromUtf8(n->icon);
    return QStringLiteral("⭐");
}

QString stickerName(const StickerSpec& sticker) {
    if (const Named* n = find(sticker.id)) return localized(QString::fromUtf8(n->en), QString::fromUtf8(n->zh));
    return sticker.id;
}

QCoro::Task<std::optional<StickerSpec>> showStickerPickerDialog(QWidget* parent, QString paperColorHex) {
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("stickerPickerDialog"));
    dialog->setWindowTitle(localized(QStringLiteral("Stickers"), QStringLiteral("贴纸")));
    dialog->setAccessibleName(dialog->windowTitle());
    const QColor paper = QVcolorWithFallback(paperColorHex, Qt::white);
    const QColor ink = QVgetHighContrastInkColor(paper);
    dialog->setStyleSheet(QStringLiteral("QDialog{background:%1;} QLabel{color:%2;}"
                                         "QToolButton{border:1px solid %3;border-radius:8px;background:transparent;font-size:24px;}"
                                         "QToolButton:hover,QToolButton:focus{background:%4;}")
                              .arg(paper.name(), ink.name(), withOpacity(ink, 0.15).name(QColor::HexArgb),
                                   withOpacity(ink, 0.08).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(18, 16, 18, 14);
    auto chosen = std::make_shared<std::optional<StickerSpec>>();
    QString pack;
    QGridLayout* grid = nullptr;
    int n = 0;
    for (const StickerSpec& s : builtInStickers()) {
        if (s.category != pack) {
            pack = s.category;
            auto* head = new QLabel(packName(pack), dialog);
            QFont f = head->font();
            f.setBold(true);
            head->setFont(f);
            col->addWidget(head);
            grid = new QGridLayout;
            grid->setSpacing(8);
            grid->setAlignment(Qt::AlignLeft);
            col->addLayout(grid);
            n = 0;
        }
        auto* b = new QToolButton(dialog);
        b->setObjectName(QStringLiteral("sticker_") + s.id);
        b->setText(s.icon);
        b->setFixedSize(52, 52);
        b->setToolTip(stickerName(s));
        b->setAccessibleName(stickerName(s));
        b->setCursor(Qt::PointingHandCursor);
        QObject::connect(b, &QToolButton::clicked, dialog, [dialog, chosen, s] {
            *chosen = s;
            if (dialog) dialog->accept();
        });
        grid->addWidget(b, n / 6, n % 6);
        ++n;
    }
    auto* cancel = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), dialog);
    cancel->setAccessibleName(cancel->text());
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    col->addWidget(cancel, 0, Qt::AlignRight);
    dialog->open();
    const int code = co_await nextEmission(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    if (code != QDialog::Accepted) co_return std::nullopt;
    co_return *chosen;
}

}  // namespace skerrow
