#include "widgets/editor/editor_style_dialog.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "core/ink_canvas/ink_line_styles.h"
#include "utils/color_utils.h"

#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/editor/editor_color_pickers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

bool differs(double a, double b) { return std::abs(a - b) >= 0.01; }

// The baseline with every field the controls set replaced.
NoteStyleOverride overlay(NoteStyleOverride base, const NoteStyleOverride& o) {
    if (o.fontFamily) base.fontFamily = o.fontFamily;
    if (o.fontSize) base.fontSize = o.fontSize;
    if (o.lineHeight) base.lineHeight = o.lineHeight;
    if (o.fontColorHex) base.fontColorHex = o.fontColorHex;
    if (o.paperColorHex) base.paperColorHex = o.paperColorHex;
    if (o.paperStyle) base.paperStyle = o.paperStyle;
    if (o.lined) base.lined = o.lined;
    if (o.lineColorHex) base.lineColorHex = o.lineColorHex;
    if (o.lineStyle) base.lineStyle = o.lineStyle;
    if (o.ligature) base.ligature = o.ligature;
    return base;
}

}  // namespace

// ---- the model ---------------------------------------------------------------------------------

EditorStyleModel::EditorStyleModel(Inputs inputs)
    : in_(std::move(inputs)),
      scope_(in_.initialScope),
      c_(opening()),
      noteBaseline_(in_.noteOverride.value_or(NoteStyleOverride())),
      kindBaseline_(in_.kindTheme.value_or(NoteStyleOverride())) {}

QString EditorStyleModel::systemDefaultFont() { return tr2("System Default", "系统默认"); }

QStringList EditorStyleModel::paperPatternKeys() {
    return {QStringLiteral("blank"),   QStringLiteral("line"),    QStringLiteral("grid"),
            QStringLiteral("dotgrid"), QStringLiteral("cornell"), QStringLiteral("todo")};
}

QString EditorStyleModel::paperPatternLabel(const QString& key) {
    if (key == QLatin1String("blank")) return tr2("Blank", "空白");
    if (key == QLatin1String("line")) return tr2("Lined", "横线");
    if (key == QLatin1String("grid")) return tr2("Grid", "方格");
    if (key == QLatin1String("dotgrid")) return tr2("Dot", "点阵");
    if (key == QLatin1String("cornell")) return tr2("Cornell", "康奈尔");
    if (key == QLatin1String("todo")) return tr2("Todo", "清单");
    return key;
}

QList<EditorThemePreset> EditorStyleModel::presets() {
    return {
        {tr2("Minimal", "纯简"), "blank", "#FFFFFF", "#E0E0E0", "solid", "#333333", 16, 1.6, "article"},
        {tr2("Writing", "书写"), "line", "#FAF8F1", "#D4CCBA", "solid", "#4A4A4A", 18, 1.6, "edit_note"},
        {tr2("Structured", "理序"), "grid", "#F4F7F9", "#B8C4D8", "solid", "#2C3E50", 16, 1.5, "grid_view"},
        {tr2("Nocturne", "墨夜"), "blank", "#1E1E1E", "#3A3A3A", "solid", "#D4D4D4", 17, 1.6, "dark_mode"},
    };
}

EditorStylePick EditorStyleModel::opening() const {
    EditorStylePick p = in_.opening;
    if (p.fontFamily && (p.fontFamily->isEmpty() || *p.fontFamily == QStringLiteral("系统默认") ||
                         *p.fontFamily == QLatin1String("System Default")))
        p.fontFamily.reset();
    p.fontSize = std::clamp(p.fontSize, 12.0, 80.0);
    return p;
}

void EditorStyleModel::setScope(StyleScope scope) {
    scope_ = scope;
    c_ = opening();
}

void EditorStyleModel::changed() {
    if (scope_ == StyleScope::global && in_.onPick) in_.onPick(c_);
}

void EditorStyleModel::setFontFamily(const std::optional<QString>& family) {
    c_.fontFamily = family && !family->isEmpty() && *family != systemDefaultFont() ? family : std::nullopt;
    changed();
}
void EditorStyleModel::setFontSize(double size) {
    // The opening value alone is clamped; a change keeps the exact value the control gave.
    if (std::isfinite(size) && size > 0) c_.fontSize = size;
    changed();
}
void EditorStyleModel::setLineHeight(double factor) {
    // As the font size: the slider's exact value (0.8 included), nothing clamped after opening.
    if (std::isfinite(factor) && factor > 0) c_.lineHeight = factor;
    changed();
}
void EditorStyleModel::setLigatures(bool on) {
    c_.ligatures = on;
    changed();
}
void EditorStyleModel::setLined(bool on) {
    c_.lined = on;
    changed();
}
void EditorStyleModel::setLineColor(const QString& hex) {
    c_.lineColorHex = hex;
    changed();
}
void EditorStyleModel::setLineStyle(const QString& id) {
    c_.lineStyle = id;
    changed();
}
void EditorStyleModel::setPaperColor(const QString& hex) {
    c_.paperColorHex = hex;
    changed();
}
void EditorStyleModel::setFontColor(const QString& hex) { c_.fontColorHex = hex; }

void EditorStyleModel::choosePaperPattern(const QString& key) {
    c_.paperStyle = key;
    if (key == QLatin1String("blank") || key == QLatin1String("grid") || key == QLatin1String("dotgrid")) {
        c_.lined = false;
    } else {
        c_.lined = true;
        c_.lineStyle = QStringLiteral("solid");
    }
    changed();
}

void EditorStyleModel::choosePreset(int index) {
    const QList<EditorThemePreset> all = presets();
    if (index < 0 || index >= all.size()) return;
    const EditorThemePreset& p = all[index];
    c_.paperStyle = p.paperStyle;
    c_.paperColorHex = p.paperColorHex;
    c_.lineColorHex = p.lineColorHex;
    c_.fontColorHex = p.fontColorHex;
    c_.fontSize = p.fontSize;
    c_.lineHeight = p.lineHeight;
    c_.lineStyle = QStringLiteral("solid");
    c_.lined = false;
    changed();
}

NoteStyleOverride EditorStyleModel::buildOverride() const {
    const EditorStylePick& b = in_.opening;
    NoteStyleOverride o;
    o.fontFamily = c_.fontFamily;
    if (differs(c_.fontSize, b.fontSize)) o.fontSize = c_.fontSize;
    if (differs(c_.lineHeight, b.lineHeight)) o.lineHeight = c_.lineHeight;
    const auto text = [](const QString& v, const QString& base) {
        return v != base ? std::optional<QString>(v) : std::nullopt;
    };
    o.fontColorHex = text(c_.fontColorHex, b.fontColorHex);
    o.paperColorHex = text(c_.paperColorHex, b.paperColorHex);
    o.paperStyle = text(c_.paperStyle, b.paperStyle);
    o.lineColorHex = text(c_.lineColorHex, b.lineColorHex);
    o.lineStyle = text(c_.lineStyle, b.lineStyle);
    if (c_.lined != b.lined) o.lined = c_.lined;
    if (c_.ligatures != b.ligatures) o.ligature = c_.ligatures;
    return o;
}

bool EditorStyleModel::apply() {
    switch (scope_) {
        case StyleScope::global:
            if (in_.onPick) in_.onPick(c_);
            return false;
        case StyleScope::kind:
            if (in_.onKindTheme)
                in_.onKindTheme(kindBaseline_
                                    ? std::optional<NoteStyleOverride>(overlay(*kindBaseline_, buildOverride()))
                                    : std::nullopt);
            return true;
        case StyleScope::note:
            if (in_.onNoteStyle)
                in_.onNoteStyle(noteBaseline_ ? overlay(*noteBaseline_, buildOverride()) : NoteStyleOverride());
            return true;
    }
    return true;
}

// ---- colours and painters ----------------------------------------------------------------------

EditorStyleColors editorStyleColors(const QString& paperHex, const QColor& themePrimary) {
    EditorStyleColors c;
    c.paper = QVcolorFromHex(paperHex);
    c.dark = relativeLuminance(c.paper) < 0.5;
    c.foreground = c.dark ? withOpacity(Qt::white, 0.90) : withOpacity(Qt::black, 0.87);
    c.accent = c.dark ? QColor(0x82, 0xB1, 0xFF) : themePrimary;
    return c;
}

void paintMiniPaper(QPainter& p, const QSizeF& size, const QString& key, const QColor& color) {
    const double w = size.width(), h = size.height();
    if (w <= 0 || h <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    if (key == QLatin1String("line")) {
        for (double y = h / 4; y < h; y += h / 4) p.drawLine(QPointF(0, y), QPointF(w, y));
    } else if (key == QLatin1String("grid")) {
        const double s = w / 4;
        for (double x = s; x < w; x += s) p.drawLine(QPointF(x, 0), QPointF(x, h));
        for (double y = s; y < h; y += s) p.drawLine(QPointF(0, y), QPointF(w, y));
    } else if (key == QLatin1String("dotgrid")) {
        const double s = w / 4;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (double x = s / 2; x < w; x += s)
            for (double y = s / 2; y < h; y += s) p.drawEllipse(QPointF(x, y), 1.2, 1.2);
    } else if (key == QLatin1String("cornell")) {
        p.drawLine(QPointF(0.25 * w, 0), QPointF(0.25 * w, h));
        p.setPen(QPen(color, 0.5));
        p.drawLine(QPointF(0, 0.2 * h), QPointF(w, 0.2 * h));
    } else if (key == QLatin1String("todo")) {
        QColor half = color;
        half.setAlphaF(color.alphaF() * 0.5f);
        p.setPen(QPen(half, 1));
        p.drawLine(QPointF(8, 0), QPointF(8, h));
        p.setPen(QPen(color, 1));
        for (double y = h / 4; y < h; y += h / 4) p.drawLine(QPointF(13, y), QPointF(w, y));
    }
    p.restore();
}

QColor miniPaperColor(const EditorStylePick& c, const QColor& foreground) {
    const QColor line = QVcolorFromHex(c.lineColorHex);
    const QColor paper = QVcolorFromHex(c.paperColorHex);
    QColor opaquePaper = paper;
    opaquePaper.setAlpha(255);
    if (line.alpha() == 0 || line.rgba() == opaquePaper.rgba()) return withOpacity(foreground, 0.20);
    return line;
}

void paintLinePreview(QPainter& p, const QRectF& box, const QString& lineStyle, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double y = box.center().y();
    // Unknown ids draw solid.
    drawLineByStyle(p, QPointF(box.left(), y), QPointF(box.right(), y), color, lineStyle, 1.5);
    p.restore();
}

QStringList editorLineStyleIds() {
    return {"none",   "solid",  "dashed", "dotted",      "dashdot",  "dashdot2",   "double",
            "wavy",   "zigzag", "ruled",  "dottedlight", "softwave", "doublethin", "embossed",
            "shadow", "rail",   "hair",   "dashfade",    "sketch"};
}

QString lineStyleDropdownValue(const QString& stored) {
    return editorLineStyleIds().contains(stored) ? stored : QStringLiteral("solid");
}

QStringList editorFontList() {
    QStringList out{EditorStyleModel::systemDefaultFont()};
    out << QStringList{"Cascadia Code",
                       "Consolas",
                       "JetBrains Mono",
                       "Fira Code",
                       "Source Code Pro",
                       "MesloLGS NF",
                       "SF Mono",
                       "Ubuntu Mono",
                       "DejaVu Sans Mono",
                       "Monaco",
                       "Menlo",
                       "Courier New",
                       "Microsoft YaHei UI",
                       "Microsoft YaHei",
                       "SimSun",
                       "SimHei",
                       "NSimSun",
                       "FangSong",
                       "KaiTi",
                       "DengXian",
                       "PingFang SC",
                       "Hiragino Sans GB",
                       "Noto Sans CJK SC",
                       "Noto Serif CJK SC",
                       "Source Han Sans CN",
                       "Source Han Serif CN",
                       "WenQuanYi Zen Hei",
                       "Yu Gothic UI",
                       "Yu Gothic",
                       "Meiryo UI",
                       "Meiryo",
                       "MS Gothic",
                       "MS Mincho",
                       "Noto Sans CJK JP",
                       "Noto Serif CJK JP",
                       "Source Han Sans JP",
                       "Source Han Serif JP",
                       "Malgun Gothic",
                       "Gulim",
                       "Batang",
                       "Noto Sans CJK KR",
                       "Noto Serif CJK KR",
                       "Source Han Sans KR",
                       "Source Han Serif KR",
                       "Segoe UI",
                       "Segoe UI Variable",
                       "Arial",
                       "Tahoma",
                       "Verdana",
                       "Calibri",
                       "Cambria",
                       "Times New Roman",
                       "Georgia",
                       "Inter",
                       "Roboto",
                       "Open Sans",
                       "Noto Sans",
                       "Noto Serif",
                       "SF Pro Text",
                       "Helvetica Neue",
                       "Helvetica"};
    return out;
}

bool presetSelected(const EditorThemePreset& preset, const EditorStylePick& c) {
    return c.paperStyle == preset.paperStyle && c.paperColorHex.compare(preset.paperColorHex, Qt::CaseInsensitive) == 0;
}

QString fontSizeValueText(double size) { return QString::number(std::lround(size)); }
QString lineHeightValueText(double factor) { return QString::number(factor, 'f', 1); }

ScopeHint scopeHint(StyleScope scope) {
    switch (scope) {
        case StyleScope::global:
            return {QStringLiteral("public"), QColor(0x63, 0x66, 0xF1), tr2("Applies to all notes", "对所有笔记生效")};
        case StyleScope::kind:
            return {QStringLiteral("style"), QColor(0xF5, 0x9E, 0x0B),
                    tr2("Applies to all notes of this type", "仅影响此类型的所有笔记")};
        case StyleScope::note:
            return {QStringLiteral("article"), QColor(0x10, 0xB9, 0x81),
                    tr2("This note only, overrides defaults", "仅本篇，覆盖全局和类型默认值")};
    }
    return {};
}

// ---- the dialog's own controls -----------------------------------------------------------------

namespace {

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QColor at(const QColor& c, double opacity) { return withOpacity(c, opacity); }

// The painted controls read the dialog's colours at paint time.
using Look = EditorStyleColors;

class PresetCard : public QAbstractButton {
public:
    PresetCard(EditorThemePreset preset, const Look* look, QWidget* parent)
        : QAbstractButton(parent), preset_(std::move(preset)), look_(look) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setCardWidth(100);
        setText(preset_.name);
        setAccessibleName(preset_.name);
        setToolTip(preset_.name);
    }
    // 100 wide where the row has room, narrower in a narrow panel.
    void setCardWidth(int w) {
        width_ = w;
        setFixedSize(w + 4, 60 + 8 + 18 + 4);
    }
    bool selected = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fg = look_->foreground, accent = look_->accent;
        const QRectF box(2, 2, width_, 60);
        p.setPen(Qt::NoPen);
        p.setBrush(at(Qt::black, 0.05));
        p.drawRoundedRect(box.translated(0, 2), 12, 12);
        const QColor paper = QVcolorFromHex(preset_.paperColorHex);
        p.setBrush(paper);
        p.setPen(selected ? QPen(accent, 2) : QPen(at(fg, 0.10), 1));
        p.drawRoundedRect(box, 12, 12);
        p.setFont(iconFont(22));
        p.setPen(relativeLuminance(paper) >= 0.5 ? at(Qt::black, 0.54) : at(Qt::white, 0.70));
        p.drawText(box, Qt::AlignCenter, iconGlyph(preset_.icon));
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(selected ? QFont::Bold : QFont::Medium);
        p.setFont(f);
        p.setPen(selected ? accent : at(fg, 0.80));
        p.drawText(QRectF(0, box.bottom() + 8, width(), 18), Qt::AlignHCenter | Qt::AlignTop, preset_.name);
        if (hasFocus()) {
            p.setPen(QPen(at(fg, 0.5), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 13, 13);
        }
    }

private:
    EditorThemePreset preset_;
    const Look* look_;
    int width_ = 100;
};

class PatternTile : public QAbstractButton {
public:
    PatternTile(QString key, const Look* look, const EditorStylePick* controls, QWidget* parent)
        : QAbstractButton(parent), key_(std::move(key)), look_(look), controls_(controls) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setText(EditorStyleModel::paperPatternLabel(key_));
        setAccessibleName(text());
        setToolTip(text());
        setTileWidth(116);
    }
    void setTileWidth(int w) {
        width_ = w;
        setFixedSize(w, int(std::round(0.7 * w)) + 6 + 16);
    }
    bool selected = false;
    const QString& key() const { return key_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fg = look_->foreground, accent = look_->accent;
        const QRectF box(1, 1, width_ - 2, std::round(0.7 * width_) - 2);
        p.setBrush(at(fg, 0.05));
        p.setPen(selected ? QPen(accent, 2) : QPen(at(fg, 0.10), 1));
        p.drawRoundedRect(box, 8, 8);
        QPainterPath clip;
        clip.addRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
        p.save();
        p.setClipPath(clip);
        p.translate(box.topLeft() + QPointF(1, 1));
        paintMiniPaper(p, box.adjusted(1, 1, -1, -1).size(), key_, miniPaperColor(*controls_, fg));
        p.restore();
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(selected ? QFont::Bold : QFont::Normal);
        p.setFont(f);
        p.setPen(selected ? accent : at(fg, 0.70));
        p.drawText(QRectF(0, box.bottom() + 6, width(), 16), Qt::AlignHCenter | Qt::AlignTop, text());
        if (hasFocus()) {
            p.setPen(QPen(at(fg, 0.5), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
        }
    }

private:
    QString key_;
    const Look* look_;
    const EditorStylePick* controls_;
    int width_ = 116;
};

// The paper colour pill: a circle of the paper colour, its name and a down arrow.
class PaperPill : public QAbstractButton {
public:
    PaperPill(const Look* look, QWidget* parent) : QAbstractButton(parent), look_(look) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("paperColorButton"));
    }
    QSize sizeHint() const override {
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        return QSize(12 + 16 + 8 + QFontMetrics(f).horizontalAdvance(text()) + 6 + 16 + 12, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fg = look_->foreground;
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(at(fg, 0.05));
        p.setPen(QPen(hasFocus() ? at(fg, 0.4) : at(fg, 0.10), 1));
        p.drawRoundedRect(pill, 16, 16);
        const QRectF dot(12, (height() - 16) / 2.0, 16, 16);
        p.setBrush(look_->paper);
        p.setPen(QPen(at(fg, 0.20), 1));
        p.drawEllipse(dot);
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(fg);
        p.drawText(QRectF(dot.right() + 8, 0, width() - dot.right() - 8 - 28, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
        p.setFont(iconFont(16));
        p.setPen(at(fg, 0.50));
        p.drawText(QRectF(width() - 12 - 16, 0, 16, height()), Qt::AlignCenter,
                   iconGlyph(QStringLiteral("expand_more")));
    }

private:
    const Look* look_;
};

// A 24 x 24 circle of a colour.
class ColorDot : public QAbstractButton {
public:
    explicit ColorDot(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(28, 28);
    }
    QColor color;
    QColor focusColor;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(color);
        p.setPen(QPen(at(Qt::black, 0.12), 1));
        p.drawEllipse(QRectF(2.5, 2.5, 23, 23));
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(focusColor, 1, Qt::DotLine));
            p.drawEllipse(QRectF(0.5, 0.5, 27, 27));
        }
    }
};

// On: the thumb in A; off: the track F at 10 %.
class StyleSwitch : public QCheckBox {
public:
    StyleSwitch(const Look* look, QWidget* parent) : QCheckBox(parent), look_(look) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(44, 26);
    }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fg = look_->foreground, accent = look_->accent;
        const QRectF track(2, 5, 40, 16);
        p.setPen(hasFocus() ? QPen(at(fg, 0.5), 1) : Qt::NoPen);
        p.setBrush(isChecked() ? at(accent, 0.35) : at(fg, 0.10));
        p.drawRoundedRect(track, 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? accent : at(fg, 0.45));
        p.drawEllipse(QRectF(isChecked() ? 22 : 2, 3, 20, 20));
    }

private:
    const Look* look_;
};

// The line-style list: the label, then 12 apart a 50 x 10 preview in the line colour.
class LineStyleDelegate : public QStyledItemDelegate {
public:
    LineStyleDelegate(const Look* look, const EditorStylePick* controls, QObject* parent)
        : QStyledItemDelegate(parent), look_(look), controls_(controls) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const QColor fg = look_->foreground;
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) p->fillRect(option.rect, at(fg, 0.06));
        QFont f = option.font;
        f.setPixelSize(13);
        f.setWeight(QFont::Medium);
        p->setFont(f);
        p->setPen(fg);
        const QString label = index.data(Qt::DisplayRole).toString();
        const QRect textBox = option.rect.adjusted(12, 0, -74, 0);
        const QString shown = QFontMetrics(f).elidedText(label, Qt::ElideRight, textBox.width());
        p->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, shown);
        const int x = option.rect.left() + 12 + QFontMetrics(f).horizontalAdvance(shown) + 12;
        paintLinePreview(*p, QRectF(x, option.rect.center().y() - 5, 50, 10), index.data(Qt::UserRole).toString(),
                         QVcolorFromHex(controls_->lineColorHex));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        return QSize(s.width() + 74, std::max(s.height(), 30));
    }

private:
    const Look* look_;
    const EditorStylePick* controls_;
};

QFrame* divider(QWidget* parent) {
    auto* d = new QFrame(parent);
    d->setObjectName(QStringLiteral("styleDivider"));
    d->setFixedHeight(1);
    return d;
}

}  // namespace

EditorStyleDialog::EditorStyleDialog(EditorStyleModel::Inputs inputs, const QColor& themePrimary, QWidget* parent)
    : QFrame(parent), model_(std::move(inputs)), themePrimary_(themePrimary) {
    setObjectName(QStringLiteral("editorStyleDialog"));
    setAccessibleName(tr2("Page Settings", "页面设置"));
    setAttribute(Qt::WA_TranslucentBackground);
    colors_ = editorStyleColors(model_.controls().paperColorHex, themePrimary_);
    const EditorStyleColors* look = &colors_;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(12);

    // Header.
    auto* header = new QHBoxLayout;
    title_ = new QLabel(tr2("Page Settings", "页面设置"), this);
    title_->setObjectName(QStringLiteral("styleTitle"));
    header->addWidget(title_, 1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("styleClose"));
    close_->setCursor(Qt::PointingHandCursor);
    close_->setFixedSize(32, 32);
    close_->setIconSize(QSize(18, 18));
    close_->setToolTip(tr2("Close", "关闭"));
    close_->setAccessibleName(close_->toolTip());
    connect(close_, &QToolButton::clicked, this, &EditorStyleDialog::closeRequested);
    header->addWidget(close_);
    outer->addLayout(header);
    dividers_ << divider(this);
    outer->addWidget(dividers_.last());

    // Scope segments.
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    scopes_ = new QButtonGroup(this);
    const QString names[] = {tr2("Global Default", "全局默认"), tr2("Kind Default", "此类型默认"),
                             tr2("This Note Only", "仅本篇")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(names[i], this);
        b->setObjectName(QStringLiteral("scope%1").arg(i));
        b->setProperty("segment", i == 0 ? "first" : i == 2 ? "last" : "middle");
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setAccessibleName(names[i]);
        scopes_->addButton(b, i);
        segments->addWidget(b, 1);
    }
    outer->addLayout(segments);
    connect(scopes_, &QButtonGroup::idClicked, this, [this](int id) { setScopeAnimated(StyleScope(id)); });

    // The scope banner: two stacked, cross-faded on a change of scope.
    bannerBox_ = new QWidget(this);
    auto* bannerStack = new QStackedLayout(bannerBox_);
    bannerStack->setStackingMode(QStackedLayout::StackAll);
    for (int i = 0; i < 2; ++i) {
        auto* b = new QFrame(bannerBox_);
        b->setObjectName(QStringLiteral("scopeBanner"));
        auto* row = new QHBoxLayout(b);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        auto* icon = new QLabel(b);
        icon->setObjectName(QStringLiteral("bannerIcon"));
        icon->setFixedSize(14, 14);
        row->addWidget(icon);
        auto* text = new QLabel(b);
        text->setObjectName(QStringLiteral("bannerText"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        bannerFades_[i] = new QGraphicsOpacityEffect(b);
        b->setGraphicsEffect(bannerFades_[i]);
        banners_[i] = b;
        bannerStack->addWidget(b);
    }
    outer->addWidget(bannerBox_);

    // The scrolling middle.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("styleScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll_);
    body->setObjectName(QStringLiteral("styleBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 4, 4, 4);
    col->setSpacing(12);
    auto section = [&](const QString& text, QWidget* parentW) {
        auto* l = new QLabel(text, parentW);
        l->setObjectName(QStringLiteral("sectionTitle"));
        sectionTitles_ << l;
        return l;
    };

    col->addWidget(section(tr2("Presets", "快速预设"), body));
    auto* presetRow = new QHBoxLayout;
    presetRow->setSpacing(0);
    const QList<EditorThemePreset> all = EditorStyleModel::presets();
    for (int i = 0; i < all.size(); ++i) {
        auto* card = new PresetCard(all[i], look, body);
        card->setObjectName(QStringLiteral("preset%1").arg(i));
        presets_ << card;
        if (i > 0) presetRow->addStretch(1);
        presetRow->addWidget(card);
        connect(card, &QAbstractButton::clicked, this, [this, i] {
            model_.choosePreset(i);
            refresh();
        });
    }
    col->addLayout(presetRow);
    dividers_ << divider(body);
    col->addWidget(dividers_.last());

    col->addWidget(section(tr2("Paper Style", "纸张样式"), body));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const QStringList keys = EditorStyleModel::paperPatternKeys();
    for (int i = 0; i < keys.size(); ++i) {
        auto* tile = new PatternTile(keys[i], look, &model_.controls(), body);
        tile->setObjectName(QStringLiteral("pattern_") + keys[i]);
        tiles_ << tile;
        grid->addWidget(tile, i / 3, i % 3);
        const QString key = keys[i];
        connect(tile, &QAbstractButton::clicked, this, [this, key] {
            model_.choosePaperPattern(key);
            refresh();
        });
    }
    col->addLayout(grid);

    auto* paperRow = new QHBoxLayout;
    paperRow->addWidget(section(tr2("Select Paper Color", "选择纸张颜色"), body), 1);
    paperPill_ = new PaperPill(look, body);
    paperRow->addWidget(paperPill_);
    col->addLayout(paperRow);
    connect(paperPill_, &QAbstractButton::clicked, this, [this] {
        QPointer<EditorStyleDialog> self = this;
        showCategorizedPaperColorPicker(pickerHost(), model_.controls().paperColorHex, colors_.foreground,
                                        [self](const QString& c) {
                                            if (!self) return;
                                            self->model_.setPaperColor(c);
                                            self->refresh();
                                        });
    });
    dividers_ << divider(body);
    col->addWidget(dividers_.last());

    // Lined: hidden with the blank pattern, its divider included.
    linedSection_ = new QWidget(body);
    auto* lined = new QVBoxLayout(linedSection_);
    lined->setContentsMargins(0, 0, 0, 0);
    lined->setSpacing(12);
    lined->addWidget(section(tr2("Lined", "横线"), linedSection_));
    auto* lineRow = new QHBoxLayout;
    lineStyle_ = new QComboBox(linedSection_);
    lineStyle_->setObjectName(QStringLiteral("lineStyle"));
    lineStyle_->setAccessibleName(tr2("Line Style", "线条样式"));
    lineStyle_->setItemDelegate(new LineStyleDelegate(look, &model_.controls(), lineStyle_));
    QMap<QString, QString> labels;
    if (S::isLoaded())
        for (const auto& [id, label] : getLineStyleLabels(S::current())) labels[id] = label;
    for (const QString& id : editorLineStyleIds()) lineStyle_->addItem(labels.value(id, id), id);
    lineRow->addWidget(lineStyle_, 1);
    lineRow->addSpacing(12);
    lineDot_ = new ColorDot(linedSection_);
    lineDot_->setObjectName(QStringLiteral("lineColor"));
    lineRow->addWidget(lineDot_);
    lined->addLayout(lineRow);
    dividers_ << divider(linedSection_);
    lined->addWidget(dividers_.last());
    col->addWidget(linedSection_);
    connect(lineStyle_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (filling_) return;
        model_.setLineStyle(lineStyle_->currentData().toString());
        refresh();
    });
    connect(lineDot_, &QAbstractButton::clicked, this, [this] {
        QPointer<EditorStyleDialog> self = this;
        pickColorSimple(pickerHost(), model_.controls().lineColorHex, colors_.foreground, colors_.paper,
                        ColorCatalogue::line, [self](const QString& c) {
                            if (!self) return;
                            self->model_.setLineColor(c);
                            self->refresh();
                        });
    });

    col->addWidget(section(tr2("Editor Font", "编辑字体"), body));
    font_ = new QComboBox(body);
    font_->setObjectName(QStringLiteral("fontFamily"));
    font_->setAccessibleName(tr2("Editor Font", "编辑字体"));
    for (const QString& f : editorFontList()) font_->addItem(f, f);
    col->addWidget(font_);
    connect(font_, &QComboBox::activated, this, [this](int index) {
        if (filling_ || index < 0) return;
        model_.setFontFamily(font_->itemData(index).toString());
        refresh();
    });

    auto sliderRow = [&](QLabel*& label, QLabel*& value, QSlider*& slider, const QString& name, int lo, int hi,
                         const char* object) {
        auto* top = new QHBoxLayout;
        label = new QLabel(name, body);
        label->setObjectName(QStringLiteral("sliderLabel"));
        value = new QLabel(body);
        value->setObjectName(QStringLiteral("sliderValue"));
        top->addWidget(label, 1);
        top->addWidget(value);
        col->addLayout(top);
        slider = new QSlider(Qt::Horizontal, body);
        slider->setObjectName(QString::fromLatin1(object));
        slider->setRange(lo, hi);
        slider->setAccessibleName(name);
        slider->setFocusPolicy(Qt::StrongFocus);
        label->setBuddy(slider);
        col->addWidget(slider);
    };
    sliderRow(sizeLabel_, sizeValue_, size_, tr2("Font Size", "字号"), 10 * kSizeSteps, 48 * kSizeSteps, "fontSize");
    size_->setSingleStep(kSizeSteps);
    size_->setPageStep(4 * kSizeSteps);
    sliderRow(lineHeightLabel_, lineHeightValue_, lineHeight_, tr2("Line Height", "行高"), 80, 240, "lineHeight");
    lineHeight_->setSingleStep(10);
    lineHeight_->setPageStep(20);
    connect(size_, &QSlider::valueChanged, this, [this](int v) {
        if (filling_) return;
        model_.setFontSize(double(v) / kSizeSteps);
        refresh();
    });
    connect(lineHeight_, &QSlider::valueChanged, this, [this](int v) {
        if (filling_) return;
        model_.setLineHeight(double(v) / kLineHeightSteps);
        refresh();
    });

    auto* fontColorRow = new QHBoxLayout;
    fontColorRow->addWidget(section(tr2("Font Color", "字体颜色"), body), 1);
    fontDot_ = new ColorDot(body);
    fontDot_->setObjectName(QStringLiteral("fontColor"));
    fontColorRow->addWidget(fontDot_);
    col->addLayout(fontColorRow);
    connect(fontDot_, &QAbstractButton::clicked, this, [this] {
        QPointer<EditorStyleDialog> self = this;
        pickColorSimple(pickerHost(), model_.controls().fontColorHex, colors_.foreground, colors_.paper,
                        ColorCatalogue::font, [self](const QString& c) {
                            if (!self) return;
                            self->model_.setFontColor(c);
                            self->refresh();
                        });
    });
    dividers_ << divider(body);
    col->addWidget(dividers_.last());

    auto* switchRow = new QHBoxLayout;
    switchRow->addWidget(section(tr2("Show Line", "显示行底线"), body), 1);
    lined_ = new StyleSwitch(look, body);
    lined_->setObjectName(QStringLiteral("lined"));
    lined_->setAccessibleName(tr2("Show Line", "显示行底线"));
    switchRow->addWidget(lined_);
    col->addLayout(switchRow);
    connect(lined_, &QCheckBox::toggled, this, [this](bool on) {
        if (filling_) return;
        model_.setLined(on);
        refresh();
    });
    col->addStretch(1);
    scroll_->setWidget(body);
    outer->addWidget(scroll_, 1);

    dividers_ << divider(this);
    outer->addWidget(dividers_.last());
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    clearNote_ = new QPushButton(tr2("Clear Note Style", "清除本篇覆盖"), this);
    clearNote_->setObjectName(QStringLiteral("clearNoteStyle"));
    clearKind_ = new QPushButton(tr2("Clear Kind Style", "清除类型覆盖"), this);
    clearKind_->setObjectName(QStringLiteral("clearKindStyle"));
    restoreKind_ = new QPushButton(tr2("Restore Defaults", "恢复建议值"), this);
    restoreKind_->setObjectName(QStringLiteral("restoreDefaults"));
    for (QPushButton* b : {clearNote_, clearKind_, restoreKind_}) {
        b->setProperty("role", "baseline");
        b->setAccessibleName(b->text());
        b->setCursor(Qt::PointingHandCursor);
        bottom->addWidget(b);
    }
    bottom->addStretch(1);
    cancel_ = new QPushButton(tr2("Cancel", "取消"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setProperty("role", "cancel");
    apply_ = new QPushButton(tr2("Apply", "应用"), this);
    apply_->setObjectName(QStringLiteral("apply"));
    apply_->setProperty("role", "apply");
    for (QPushButton* b : {cancel_, apply_}) {
        b->setAccessibleName(b->text());
        b->setCursor(Qt::PointingHandCursor);
        bottom->addWidget(b);
    }
    outer->addLayout(bottom);
    connect(clearNote_, &QPushButton::clicked, this, [this] { model_.clearNoteStyle(); });
    connect(clearKind_, &QPushButton::clicked, this, [this] { model_.clearKindStyle(); });
    connect(restoreKind_, &QPushButton::clicked, this, [this] { model_.restoreKindDefaults(); });
    connect(cancel_, &QPushButton::clicked, this, &EditorStyleDialog::closeRequested);
    connect(apply_, &QPushButton::clicked, this, [this] {
        QPointer<EditorStyleDialog> self = this;
        const bool closes = model_.apply();
        if (self && closes) emit closeRequested();
    });

    fillBanner(0, model_.scope());
    bannerShown_ = 1;
    applyBannerFade();
    refresh();
}

QPushButton* EditorStyleDialog::scopeButton(int index) const {
    return qobject_cast<QPushButton*>(scopes_->button(index));
}

QWidget* EditorStyleDialog::banner() const { return banners_[bannerFront_]; }

QWidget* EditorStyleDialog::pickerHost() { return pickerHost_ ? pickerHost_.data() : window(); }

ModalOverlay* EditorStyleDialog::open(QWidget* host, EditorStyleModel::Inputs inputs) {
    const QColor primary = host->palette().color(QPalette::Highlight);
    auto* dialog = new EditorStyleDialog(std::move(inputs), primary);
    ModalOverlay::Options o;
    o.barrier = Qt::transparent;
    auto* overlay = new ModalOverlay(host, dialog, o);
    // The top right: 80 below the top, 20 from the right and the bottom.
    overlay->setPlacement([](const QSize& area, const QWidget&) {
        const int w = std::max(0, std::min(420, area.width() - 40));
        const int h = std::max(0, std::min(720, area.height() - 100));
        return QRect(area.width() - 20 - w, 80, w, h);
    });
    dialog->setPickerHost(host->window());
    QObject::connect(dialog, &EditorStyleDialog::closeRequested, overlay, &ModalOverlay::dismiss);
    return overlay;
}

void EditorStyleDialog::fitWidths() {
    // The room inside the scrolling section; the panel is at most 420 wide.
    const int room = std::max(200, scroll_->viewport()->width() - 6);
    const int card = std::clamp((room - 3 * 6) / 4 - 4, 60, 100);
    for (QAbstractButton* b : presets_) static_cast<PresetCard*>(b)->setCardWidth(card);
    const int tile = std::clamp((room - 24) / 3, 60, 116);
    for (QAbstractButton* b : tiles_) static_cast<PatternTile*>(b)->setTileWidth(tile);
}

void EditorStyleDialog::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    fitWidths();
}

void EditorStyleDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}

void EditorStyleDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The shadow: black at 15 %, spread below.
    for (int i = 1; i <= 4; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(Qt::black, 0.15 / (i * 2.0)));
        p.drawRoundedRect(panel.translated(0, i), 24, 24);
    }
    p.setBrush(colors_.paper);
    p.setPen(QPen(withOpacity(colors_.foreground, 0.10), 0.5));
    p.drawRoundedRect(panel, 24, 24);
}

void EditorStyleDialog::setScopeAnimated(StyleScope scope) {
    const bool changed = scope != model_.scope();
    model_.setScope(scope);
    if (changed) {
        // The banner of the new scope fades in over the old one fading out.
        const int next = 1 - bannerFront_;
        fillBanner(next, scope);
        bannerFront_ = next;
        const QWidget* w = window();
        if (!isVisible() || !w || !w->isActiveWindow()) {
            bannerFade_.stop();
            bannerShown_ = 1;
        } else {
            bannerShown_ = 0;
            bannerStartMs_ = Clock::current().nowMs();
            bannerFade_.startPeriodic(16, [this] {
                const double t =
                    std::clamp(double(Clock::current().nowMs() - bannerStartMs_) / kBannerFadeMs, 0.0, 1.0);
                bannerShown_ = isVisible() ? t : 1.0;
                if (bannerShown_ >= 1.0) bannerFade_.stop();
                applyBannerFade();
            });
        }
        applyBannerFade();
    }
    refresh();
}

void EditorStyleDialog::fillBanner(int index, StyleScope scope) {
    const ScopeHint h = scopeHint(scope);
    QFrame* b = banners_[index];
    b->setProperty("scope", int(scope));
    b->setAccessibleName(h.text);
    b->findChild<QLabel*>(QStringLiteral("bannerIcon"))->setPixmap(iconFontIcon(h.icon, h.color, 14).pixmap(14, 14));
    b->findChild<QLabel*>(QStringLiteral("bannerText"))->setText(h.text);
    const QString sheet =
        (QStringLiteral("QFrame#scopeBanner{background:%1;border:1px solid %2;border-radius:8px;}"
                        "QLabel#bannerText{color:%3;font-size:11.5px;background:transparent;border:none;}"
                        "QLabel#bannerIcon{background:transparent;border:none;}")
             .arg(rgba(at(h.color, 0.08)), rgba(at(h.color, 0.25)), rgba(at(colors_.foreground, 0.70))));
    // A new sheet repolishes the whole subtree: only when the colours changed.
    if (b->styleSheet() != sheet) b->setStyleSheet(sheet);
}

void EditorStyleDialog::applyBannerFade() {
    const int front = bannerFront_, back = 1 - bannerFront_;
    bannerFades_[front]->setOpacity(bannerShown_);
    bannerFades_[back]->setOpacity(1.0 - bannerShown_);
    banners_[back]->setVisible(bannerShown_ < 1.0);
    banners_[front]->setVisible(true);
    banners_[front]->raise();
}

void EditorStyleDialog::refresh() {
    filling_ = true;
    const EditorStylePick& c = model_.controls();
    colors_ = editorStyleColors(c.paperColorHex, themePrimary_);
    const QColor fg = colors_.foreground, accent = colors_.accent;

    const QString sheet =
        (QStringLiteral(
             "QLabel{color:%1;background:transparent;}"
             "QLabel#styleTitle{font-size:18px;font-weight:700;}"
             "QLabel#sectionTitle{color:%2;font-size:12px;font-weight:900;letter-spacing:0.5px;}"
             "QLabel#sliderLabel{color:%2;font-size:12px;}"
             "QLabel#sliderValue{color:%1;font-size:12px;font-weight:700;}"
             "QFrame#styleDivider{background:%3;border:none;}"
             "QScrollArea#styleScroll, QWidget#styleBody{background:transparent;}"
             "QToolButton#styleClose{background:%4;border:none;border-radius:16px;}"
             "QToolButton#styleClose:hover{background:%3;}"
             "QPushButton[segment]{font-size:12px;padding:6px 4px;border:1px solid %5;background:transparent;color:%2;}"
             "QPushButton[segment=\"first\"]{border-top-left-radius:16px;border-bottom-left-radius:16px;}"
             "QPushButton[segment=\"last\"]{border-top-right-radius:16px;border-bottom-right-radius:16px;}"
             "QPushButton[segment]:checked{background:%6;color:%7;}"
             "QPushButton[segment]:focus{border-color:%2;}"
             "QPushButton[role=\"baseline\"]{font-size:12px;color:%2;background:transparent;border:none;padding:6px "
             "4px;}"
             "QPushButton[role=\"cancel\"]{font-size:13px;color:%2;background:transparent;border:none;padding:8px "
             "12px;}"
             "QPushButton[role=\"baseline\"]:focus, QPushButton[role=\"cancel\"]:focus{text-decoration:underline;}"
             "QPushButton[role=\"apply\"]{font-size:13px;font-weight:600;color:%8;background:%7;border:none;"
             "border-radius:16px;padding:8px 18px;}"
             "QPushButton[role=\"apply\"]:focus{border:2px solid %2;}"
             "QComboBox{background:%4;border:none;border-radius:12px;padding:8px 12px;color:%1;font-size:13px;"
             "font-weight:500;}"
             "QComboBox:focus{border:1px solid %2;}"
             "QComboBox::drop-down{border:none;width:28px;}"
             "QComboBox QAbstractItemView{background:%9;color:%1;border:1px solid %3;selection-background-color:%3;"
             "selection-color:%1;outline:none;}"
             "QSlider::groove:horizontal{height:4px;background:%6;border-radius:2px;}"
             "QSlider::sub-page:horizontal{background:%7;border-radius:2px;}"
             "QSlider::add-page:horizontal{background:%6;border-radius:2px;}"
             "QSlider::handle:horizontal{background:%7;width:16px;height:16px;margin:-6px 0;border-radius:8px;}"
             "QSlider::handle:horizontal:pressed{border:4px solid %6;}"
             "QSlider:focus::handle:horizontal{border:2px solid %2;}")
             .arg(rgba(fg), rgba(at(fg, 0.60)), rgba(at(fg, 0.10)), rgba(at(fg, 0.05)), rgba(at(fg, 0.15)),
                  rgba(at(accent, 0.15)), rgba(accent), rgba(colors_.dark ? at(Qt::black, 0.87) : QColor(Qt::white)),
                  rgba(colors_.paper)));
    if (styleSheet() != sheet) setStyleSheet(sheet);
    close_->setIcon(iconFontIcon(QStringLiteral("close"), at(fg, 0.70), 18));

    if (QAbstractButton* b = scopes_->button(int(model_.scope()))) b->setChecked(true);
    for (int i = 0; i < 2; ++i)
        if (banners_[i]->property("scope").isValid()) fillBanner(i, StyleScope(banners_[i]->property("scope").toInt()));

    const QList<EditorThemePreset> all = EditorStyleModel::presets();
    for (int i = 0; i < presets_.size(); ++i) {
        auto* card = static_cast<PresetCard*>(presets_[i]);
        card->selected = presetSelected(all[i], c);
        card->setAccessibleDescription(card->selected ? tr2("Selected", "已选") : QString());
        card->update();
    }
    fitWidths();
    for (QAbstractButton* b : tiles_) {
        auto* tile = static_cast<PatternTile*>(b);
        tile->selected = tile->key() == c.paperStyle;
        tile->setAccessibleDescription(tile->selected ? tr2("Selected", "已选") : QString());
        tile->update();
    }
    const QString paperName = paperColorDisplayName(c.paperColorHex);
    paperPill_->setText(paperName);
    paperPill_->setAccessibleName(tr2("Select Paper Color", "选择纸张颜色") + QStringLiteral(": ") + paperName);
    paperPill_->setToolTip(c.paperColorHex);
    paperPill_->updateGeometry();
    paperPill_->update();

    linedSection_->setVisible(c.paperStyle != QLatin1String("blank"));
    lineStyle_->setCurrentIndex(std::max(0, lineStyle_->findData(lineStyleDropdownValue(c.lineStyle))));
    auto* lineDot = static_cast<ColorDot*>(lineDot_);
    lineDot->color = QVcolorFromHex(c.lineColorHex);
    lineDot->focusColor = at(fg, 0.6);
    const QString lineName =
        findColorName(ColorCatalogue::line, c.lineColorHex, S::current().isZh()).value_or(c.lineColorHex);
    lineDot_->setAccessibleName(tr2("Line Color", "线条颜色") + QStringLiteral(": ") + lineName);
    lineDot_->setToolTip(lineName);
    lineDot_->update();

    const QString shownFont = c.fontFamily.value_or(EditorStyleModel::systemDefaultFont());
    const int fontIndex = font_->findData(shownFont);
    // A family not in the list shows no item.
    font_->setCurrentIndex(fontIndex);
    if (font_->count() && font_->itemIcon(0).isNull())
        for (int i = 0; i < font_->count(); ++i)
            font_->setItemIcon(i, iconFontIcon(QStringLiteral("format_size"), at(fg, 0.50), 16));

    size_->setValue(std::clamp(int(std::lround(c.fontSize * kSizeSteps)), size_->minimum(), size_->maximum()));
    sizeValue_->setText(fontSizeValueText(c.fontSize));
    size_->setAccessibleDescription(sizeValue_->text());
    lineHeight_->setValue(
        std::clamp(int(std::lround(c.lineHeight * kLineHeightSteps)), lineHeight_->minimum(), lineHeight_->maximum()));
    lineHeightValue_->setText(lineHeightValueText(c.lineHeight));
    lineHeight_->setAccessibleDescription(lineHeightValue_->text());

    auto* fontDot = static_cast<ColorDot*>(fontDot_);
    fontDot->color = QVcolorFromHex(c.fontColorHex);
    fontDot->focusColor = at(fg, 0.6);
    const QString fontColorName =
        findColorName(ColorCatalogue::font, c.fontColorHex, S::current().isZh()).value_or(c.fontColorHex);
    fontDot_->setAccessibleName(tr2("Font Color", "字体颜色") + QStringLiteral(": ") + fontColorName);
    fontDot_->setToolTip(fontColorName);
    fontDot_->update();

    lined_->setChecked(c.lined);
    lined_->update();

    clearNote_->setVisible(model_.scope() == StyleScope::note);
    clearKind_->setVisible(model_.scope() == StyleScope::kind);
    restoreKind_->setVisible(model_.scope() == StyleScope::kind);
    update();
    filling_ = false;
}

}  // namespace skerrow
