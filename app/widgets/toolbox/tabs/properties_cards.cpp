#include "widgets/toolbox/tabs/properties_cards.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "utils/text_stats.h"
#include "widgets/toolbox/tabs/properties_texts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

using Accent = PropertiesColors::Accent;

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* label(const QString& text, const QColor& colour, int px, int weight, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:%3;background:transparent;").arg(css(colour)).arg(px).arg(weight));
    return l;
}

// A flat button whose whole face is the tap target, its lines left-aligned.
QPushButton* rowButton(const QString& text, const QString& name, const QColor& colour, QWidget* parent, std::function<void()> tap) {
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(name);
    b->setFlat(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:none;text-align:left;padding:2px 0;font-size:13px;}"
                                    "QPushButton:focus{border:1px dashed %2;}")
                         .arg(css(colour), css(withOpacity(colour, 0.4))));
    QObject::connect(b, &QPushButton::clicked, b, [tap = std::move(tap)] {
        if (tap) tap();
    });
    return b;
}

QVBoxLayout* column(QWidget* w) {
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(0);
    return col;
}

}  // namespace

QColor PropertiesColors::accent(Accent a) const {
    // Material hues: shade 300 (dark paper) / 600 (light paper); grey 400 / 600.
    struct Pair {
        QRgb dark, light;
    };
    Pair p{0xFF64B5F6, 0xFF1E88E5};
    switch (a) {
    case Accent::blue: p = {0xFF64B5F6, 0xFF1E88E5}; break;
    case Accent::teal: p = {0xFF4DB6AC, 0xFF00897B}; break;
    case Accent::green: p = {0xFF81C784, 0xFF43A047}; break;
    case Accent::purple: p = {0xFFBA68C8, 0xFF8E24AA}; break;
    case Accent::orange: p = {0xFFFFB74D, 0xFFFB8C00}; break;
    case Accent::grey: p = {0xFFBDBDBD, 0xFF757575}; break;
    case Accent::red: p = {0xFFE57373, 0xFFE53935}; break;
    case Accent::indigo: p = {0xFF7986CB, 0xFF3949AB}; break;
    case Accent::pink: p = {0xFFF06292, 0xFFD81B60}; break;
    case Accent::cyan: p = {0xFF4DD0E1, 0xFF00ACC1}; break;
    }
    return QColor::fromRgba(dark ? p.dark : p.light);
}

PropertiesColors PropertiesColors::fromPaper(const QString& paperHex) {
    PropertiesColors c;
    c.paper = QVcolorWithFallback(paperHex, Qt::white);
    c.dark = relativeLuminance(c.paper) < 0.5;
    c.main = c.dark ? withOpacity(Qt::white, 0.9) : withOpacity(Qt::black, 0.87);
    c.secondary = withOpacity(c.main, 0.5 * c.main.alphaF());
    c.cardBackground = c.dark ? withOpacity(Qt::white, 0.04) : withOpacity(Qt::black, 0.02);
    c.cardBorder = withOpacity(c.main, 0.06);
    return c;
}

namespace properties {

QWidget* sectionHeader(const QString& caption, const QString& glyph, const QColor& colour, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(label(glyph, colour, 14, 400, row));
    QLabel* text = label(caption, colour, 11, 600, row);
    QFont f = text->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    text->setFont(f);
    h->addWidget(text);
    h->addStretch(1);
    return row;
}

QWidget* card(const PropertiesColors& c, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("propertiesCard"));
    box->setStyleSheet(QStringLiteral("QFrame#propertiesCard{background:%1;border:1px solid %2;border-radius:12px;}")
                           .arg(css(c.cardBackground), css(c.cardBorder)));
    return box;
}

QWidget* statsCard(const PropertiesColors& c, const CardInputs& in, QWidget* parent) {
    QWidget* box = card(c, parent);
    QVBoxLayout* col = column(box);
    col->addWidget(sectionHeader(localized(QStringLiteral("Statistics"), QStringLiteral("统计")), QStringLiteral("▥"), c.secondary, box));
    col->addSpacing(16);
    const QString text = statText(in.meta ? in.meta->title : QString(), in.body);
    const int words = countWords(text);
    const int chars = countCharacters(text);
    const std::optional<qint64> size = in.fileStat ? std::optional<qint64>(in.fileStat->size) : std::nullopt;
    struct Item {
        Accent accent;
        QString glyph, value, unit, label, name;
    };
    const Item items[4] = {
        {Accent::blue, QStringLiteral("¶"), fmtNum(words), countSuffix(words),
         localized(QStringLiteral("Words"), QStringLiteral("词/字")), QStringLiteral("words")},
        {Accent::teal, QStringLiteral("Aa"), fmtNum(chars), countSuffix(chars),
         localized(QStringLiteral("Characters"), QStringLiteral("字符")), QStringLiteral("characters")},
        {Accent::green, QStringLiteral("▣"), fmtSize(size), sizeUnit(size),
         localized(QStringLiteral("Size"), QStringLiteral("大小")), QStringLiteral("size")},
        // The label under the figure is its unit ("3" over "min read"): a unit of its own beside
        // the figure would say minutes twice.
        {Accent::purple, QStringLiteral("◷"), QString::number(readingMinutes(words)), QString(),
         localized(QStringLiteral("min read"), QStringLiteral("分钟阅读")), QStringLiteral("reading")},
    };
    auto* row = new QWidget(box);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        const Item& it = items[i];
        if (i > 0) {
            auto* divider = new QFrame(row);
            divider->setFixedSize(1, 50);
            divider->setStyleSheet(QStringLiteral("background:%1;").arg(css(withOpacity(c.main, 0.08 * c.main.alphaF()))));
            h->addWidget(divider);
        }
        const QColor a = c.accent(it.accent);
        auto* cell = new QWidget(row);
        auto* v = new QVBoxLayout(cell);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        QLabel* glyph = label(it.glyph, withOpacity(a, 0.7), 16, 400, cell);
        glyph->setAlignment(Qt::AlignCenter);
        v->addWidget(glyph);
        const QString value = it.unit.isEmpty() ? it.value
                                                : QStringLiteral("%1<span style=\"font-size:10px;font-weight:500;color:%2\">&nbsp;%3</span>")
                                                      .arg(it.value.toHtmlEscaped(), css(withOpacity(a, 0.6)), it.unit.toHtmlEscaped());
        QLabel* v1 = label(value, a, 18, 700, cell);
        v1->setObjectName(QStringLiteral("stat_") + it.name);
        v1->setTextFormat(Qt::RichText);
        v1->setAlignment(Qt::AlignCenter);
        v1->setAccessibleName(it.name == QLatin1String("reading") ? it.value + QLatin1Char(' ') + it.label
                                                                  : it.label + QStringLiteral(": ") + it.value + it.unit);
        v->addWidget(v1);
        QLabel* caption = label(it.label, withOpacity(a, 0.7), 10, 400, cell);
        caption->setAlignment(Qt::AlignCenter);
        caption->setWordWrap(true);
        v->addWidget(caption);
        h->addWidget(cell, 1);
    }
    col->addWidget(row);
    return box;
}

QWidget* timelineCard(const PropertiesColors& c, const CardInputs& in, QWidget* parent) {
    QWidget* box = card(c, parent);
    QVBoxLayout* col = column(box);
    col->addWidget(sectionHeader(localized(QStringLiteral("Time"), QStringLiteral("时间")), QStringLiteral("⟲"), c.secondary, box));
    col->addSpacing(16);
    std::optional<QDateTime> created, modified;
    if (in.meta && in.meta->createdMs && *in.meta->createdMs >= 1) created = QDateTime::fromMSecsSinceEpoch(*in.meta->createdMs);
    if (in.meta && in.meta->updatedMs && *in.meta->updatedMs >= 1)
        modified = QDateTime::fromMSecsSinceEpoch(*in.meta->updatedMs);
    else if (in.fileStat && in.fileStat->modified.isValid())
        modified = in.fileStat->modified;
    if (!created && !modified) {
        QLabel* none = label(localized(QStringLiteral("No time info"), QStringLiteral("暂无时间信息")), c.secondary, 12, 400, box);
        QFont f = none->font();
        f.setItalic(true);
        none->setFont(f);
        col->addWidget(none);
        return box;
    }
    auto entry = [&](Accent accent, const QString& glyph, const QString& name, const QDateTime& t, std::function<void()> tap, bool connector) {
        const QColor a = c.accent(accent);
        auto* row = new QWidget(box);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, connector ? 16 : 0);
        h->setSpacing(12);
        QLabel* dot = label(glyph, a, 14, 600, row);
        dot->setFixedSize(28, 28);
        dot->setAlignment(Qt::AlignCenter);
        dot->setStyleSheet(dot->styleSheet() + QStringLiteral("background:%1;border-radius:14px;").arg(css(withOpacity(a, 0.12))));
        h->addWidget(dot, 0, Qt::AlignTop);
        const QString full = fullDate(t), relative = relativeTime(t.toMSecsSinceEpoch(), in.nowMs);
        if (tap) {
            QPushButton* b = rowButton(name + QStringLiteral(" ✎\n") + full + QLatin1Char('\n') + relative, name + QStringLiteral(": ") + full, c.main, row,
                                       std::move(tap));
            h->addWidget(b, 1);
        } else {
            auto* v = new QWidget(row);
            auto* vl = new QVBoxLayout(v);
            vl->setContentsMargins(0, 0, 0, 0);
            vl->setSpacing(2);
            vl->addWidget(label(name, a, 11, 600, v));
            QLabel* date = label(full, c.main, 13, 500, v);
            date->setAccessibleName(name + QStringLiteral(": ") + full);
            vl->addWidget(date);
            vl->addWidget(label(relative, withOpacity(c.main, 0.5 * c.main.alphaF()), 11, 400, v));
            h->addWidget(v, 1);
        }
        col->addWidget(row);
    };
    if (created)
        entry(Accent::green, QStringLiteral("+"), localized(QStringLiteral("Created"), QStringLiteral("创建")), *created,
              in.pickCreatedDate ? in.pickCreatedDate : std::function<void()>([] {}), modified.has_value());
    if (modified) entry(Accent::blue, QStringLiteral("✎"), localized(QStringLiteral("Modified"), QStringLiteral("修改")), *modified, nullptr, false);
    return box;
}

QWidget* securityCard(const PropertiesColors& c, const CardInputs& in, QWidget* parent) {
    QWidget* box = card(c, parent);
    QVBoxLayout* col = column(box);
    col->addWidget(sectionHeader(localized(QStringLiteral("Security"), QStringLiteral("安全")), QStringLiteral("🛡"), c.secondary, box));
    col->addSpacing(16);
    const bool enc = in.meta && in.meta->enc, np = in.meta && in.meta->hasNp;
    auto row = [&](Accent accent, bool active, const QString& glyph, const QString& name, const QString& on, const QString& off, std::function<void()> tap) {
        const QColor a = active ? c.accent(accent) : withOpacity(c.main, 0.3 * c.main.alphaF());
        const QString badge = active ? on : off;
        auto* w = new QWidget(box);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        QLabel* icon = label(glyph, a, 16, 400, w);
        icon->setFixedSize(32, 32);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(icon->styleSheet() + QStringLiteral("background:%1;border-radius:8px;").arg(css(withOpacity(a, 0.12))));
        h->addWidget(icon);
        if (tap) {
            h->addWidget(rowButton(name, name + QStringLiteral(": ") + badge, c.main, w, std::move(tap)), 1);
        } else {
            QLabel* l = label(name, c.main, 13, 500, w);
            l->setAccessibleName(name + QStringLiteral(": ") + badge);
            h->addWidget(l, 1);
        }
        QLabel* b = label(badge, a, 11, 600, w);
        b->setStyleSheet(b->styleSheet() + QStringLiteral("background:%1;border-radius:4px;padding:2px 6px;").arg(css(withOpacity(a, 0.10))));
        h->addWidget(b);
        if (tap) h->addWidget(label(QStringLiteral("›"), withOpacity(c.main, 0.3 * c.main.alphaF()), 18, 400, w));
        col->addWidget(w);
    };
    row(Accent::green, enc, QStringLiteral("🔐"), localized(QStringLiteral("Storage Encryption"), QStringLiteral("存储加密")),
        localized(QStringLiteral("Enabled"), QStringLiteral("已启用")), localized(QStringLiteral("Not Enabled"), QStringLiteral("未启用")), nullptr);
    col->addSpacing(12);
    row(Accent::orange, np, QStringLiteral("🔒"), localized(QStringLiteral("Note Lock"), QStringLiteral("笔记锁")),
        localized(QStringLiteral("Set"), QStringLiteral("已设置")), localized(QStringLiteral("Not Set"), QStringLiteral("未设置")),
        in.toggleNoteLock ? in.toggleNoteLock : std::function<void()>([] {}));
    if (enc && in.meta && (!in.meta->alg.isEmpty() || !in.meta->salt.isEmpty())) {
        col->addSpacing(12);
        const QString caption = localized(QStringLiteral("Technical Parameters"), QStringLiteral("技术参数"));
        auto* toggle = new QToolButton(box);
        toggle->setObjectName(QStringLiteral("technicalParameters"));
        toggle->setText(QStringLiteral("▸ ") + caption);
        toggle->setAccessibleName(caption);
        toggle->setCheckable(true);
        toggle->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:transparent;border:none;font-size:12px;}").arg(css(c.secondary)));
        col->addWidget(toggle);
        auto* params = new QWidget(box);
        auto* pl = new QVBoxLayout(params);
        pl->setContentsMargins(0, 6, 0, 0);
        pl->setSpacing(8);
        auto param = [&](const QString& key, const QString& value) {
            auto* r = new QWidget(params);
            auto* h = new QHBoxLayout(r);
            h->setContentsMargins(0, 0, 0, 0);
            QLabel* k = label(key, withOpacity(c.main, 0.4 * c.main.alphaF()), 10, 400, r);
            k->setFixedWidth(40);
            k->setStyleSheet(k->styleSheet() + QStringLiteral("font-family:monospace;"));
            QLabel* v = label(value, withOpacity(c.main, 0.6 * c.main.alphaF()), 10, 400, r);
            v->setStyleSheet(v->styleSheet() + QStringLiteral("font-family:monospace;"));
            v->setTextInteractionFlags(Qt::TextSelectableByMouse);
            v->setWordWrap(true);
            h->addWidget(k);
            h->addWidget(v, 1);
            pl->addWidget(r);
        };
        if (!in.meta->alg.isEmpty()) param(QStringLiteral("ALG"), in.meta->alg);
        if (!in.meta->salt.isEmpty()) param(QStringLiteral("SALT"), in.meta->salt);
        params->hide();
        col->addWidget(params);
        QObject::connect(toggle, &QToolButton::toggled, params, [params, toggle, caption](bool on) {
            params->setVisible(on);
            toggle->setText((on ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + caption);
        });
    }
    return box;
}

QWidget* historyCard(const PropertiesColors& c, const CardInputs& in, QWidget* parent) {
    QWidget* box = card(c, parent);
    QVBoxLayout* col = column(box);
    col->addWidget(sectionHeader(localized(QStringLiteral("Version History"), QStringLiteral("版本历史")), QStringLiteral("⟲"), c.secondary, box));
    col->addSpacing(16);
    auto* row = new QWidget(box);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    const QColor a = c.accent(Accent::blue);
    QLabel* icon = label(QStringLiteral("↺"), a, 18, 400, row);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(icon->styleSheet() + QStringLiteral("background:%1;border-radius:8px;").arg(css(withOpacity(a, 0.12))));
    h->addWidget(icon);
    const QString title = localized(QStringLiteral("View Snapshots"), QStringLiteral("查看快照"));
    const QString sub = localized(QStringLiteral("Browse and restore previous versions"), QStringLiteral("浏览和恢复历史版本"));
    h->addWidget(rowButton(title + QLatin1Char('\n') + sub, title, c.main, row, in.showHistory), 1);
    h->addWidget(label(QStringLiteral("›"), withOpacity(c.main, 0.3 * c.main.alphaF()), 20, 400, row));
    col->addWidget(row);
    return box;
}

QWidget* pathCard(const PropertiesColors& c, const CardInputs& in, QWidget* parent) {
    QWidget* box = card(c, parent);
    QVBoxLayout* col = column(box);
    auto* head = new QWidget(box);
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(sectionHeader(localized(QStringLiteral("File Location"), QStringLiteral("文件位置")), QStringLiteral("▭"), c.secondary, head), 1);
    const QString path = shownPath(in.path);
    const QString pathLabel = localized(QStringLiteral("Path"), QStringLiteral("路径"));
    auto* copy = new QToolButton(head);
    copy->setObjectName(QStringLiteral("copyPath"));
    copy->setText(QStringLiteral("📋"));
    copy->setAccessibleName(localized(QStringLiteral("Copy path"), QStringLiteral("复制路径")));
    copy->setToolTip(copy->accessibleName());
    copy->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:transparent;border:none;font-size:14px;}").arg(css(c.secondary)));
    QObject::connect(copy, &QToolButton::clicked, copy, [copyTo = in.copy, path, pathLabel] {
        if (copyTo) copyTo(path, pathLabel);
    });
    h->addWidget(copy);
    col->addWidget(head);
    col->addSpacing(8);
    // Breaks allowed after each separator: a long path wraps inside the card.
    QString shown = path;
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    QLabel* p = label(shown, withOpacity(c.main, 0.6 * c.main.alphaF()), 10, 400, box);
    p->setObjectName(QStringLiteral("notePath"));
    p->setStyleSheet(p->styleSheet() + QStringLiteral("font-family:monospace;"));
    p->setWordWrap(true);
    p->setTextInteractionFlags(Qt::TextSelectableByMouse);
    p->setAccessibleName(localized(QStringLiteral("File Location"), QStringLiteral("文件位置")));
    col->addWidget(p);
    return box;
}

}  // namespace properties

}  // namespace skerrow
