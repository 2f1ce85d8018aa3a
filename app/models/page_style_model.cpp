#include "models/page_style_model.h"

#include "models/color_catalogues.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace skerrow {

namespace {

using F = PageStyleField;
using O = NoteStyleOverride;

// The stand-in the settings store for the system font.
const QString kStoredSystemFont = QStringLiteral("系统默认");

// The stored names of "no font family" in either language.
bool isDefaultFontText(const QString& family, const QString& localName) {
    return family.isEmpty() || family == localName || family == kStoredSystemFont ||
           family == QLatin1String("System Default");
}

template <typename T>
T firstOf(const std::optional<O>& note, const std::optional<O>& kind, std::optional<T> O::*field, const T& global) {
    if (note && (*note).*field) return *((*note).*field);
    if (kind && (*kind).*field) return *((*kind).*field);
    return global;
}

PageStyleFields fieldsOf(std::initializer_list<F> list) {
    PageStyleFields out;
    for (F f : list) out.set(static_cast<size_t>(f));
    return out;
}

const PageStyleFields kLookFields =
    fieldsOf({F::fontFamily, F::fontSize, F::lineHeight, F::fontColorHex, F::paperColorHex, F::paperStyle, F::lined,
              F::lineColorHex, F::lineStyle, F::ligature, F::textAlign});

// A known header style id, else the default style.
QString headerStyleOrDefault(const QString& id) {
    static const char* const kStyles[] = {"defaultStyle", "minimal",  "classic", "magazine",
                                          "newspaper",    "academic", "creative"};
    for (const char* s : kStyles)
        if (id == QLatin1String(s)) return id;
    return QStringLiteral("defaultStyle");
}

// The paper presets' portrait sizes in millimetres ("Custom" keeps the current size).
std::optional<std::pair<double, double>> paperPresetSize(const QString& id) {
    static const std::tuple<const char*, double, double> kPresets[] = {
        {"A4", 210, 297}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}, {"A5", 148, 210}};
    for (const auto& [name, w, h] : kPresets)
        if (id == QLatin1String(name)) return std::pair{w, h};
    return std::nullopt;
}

QString densityOrComfortable(const QString& id) {
    if (id == QLatin1String("compact") || id == QLatin1String("expanded")) return id;
    return QStringLiteral("comfortable");
}

}  // namespace

// --- Fields ---------------------------------------------------------------------------------

std::optional<PageStyleField> pageStyleClearField(QStringView key) {
    static const std::pair<const char*, F> kKeys[] = {
        {"fontFamily", F::fontFamily},
        {"fontSize", F::fontSize},
        {"lineHeight", F::lineHeight},
        {"fontColorHex", F::fontColorHex},
        {"paperColorHex", F::paperColorHex},
        {"paperStyle", F::paperStyle},
        {"lined", F::lined},
        {"lineColorHex", F::lineColorHex},
        {"lineStyle", F::lineStyle},
        {"ligature", F::ligature},
        {"textAlign", F::textAlign},
        {"firstLineIndent", F::firstLineIndent},
    };
    for (const auto& [name, field] : kKeys)
        if (key == QLatin1String(name)) return field;
    return std::nullopt;
}

namespace {

// Calls fn with the override's member for the field.
template <typename Style, typename Fn>
void withMember(Style& s, F field, Fn&& fn) {
    switch (field) {
        case F::fontFamily:
            return fn(s.fontFamily);
        case F::fontSize:
            return fn(s.fontSize);
        case F::lineHeight:
            return fn(s.lineHeight);
        case F::fontColorHex:
            return fn(s.fontColorHex);
        case F::paperColorHex:
            return fn(s.paperColorHex);
        case F::paperStyle:
            return fn(s.paperStyle);
        case F::lined:
            return fn(s.lined);
        case F::lineColorHex:
            return fn(s.lineColorHex);
        case F::lineStyle:
            return fn(s.lineStyle);
        case F::ligature:
            return fn(s.ligature);
        case F::textAlign:
            return fn(s.textAlign);
        case F::firstLineIndent:
            return fn(s.firstLineIndent);
        case F::showDecorations:
            return fn(s.showDecorations);
        case F::decorationDensity:
            return fn(s.decorationDensity);
        case F::favoritePackIds:
            return fn(s.favoritePackIds);
        case F::pageSizeMode:
            return fn(s.pageSizeMode);
        case F::pagePaperPreset:
            return fn(s.pagePaperPreset);
        case F::pageOrientation:
            return fn(s.pageOrientation);
        case F::pageMarginTopMm:
            return fn(s.pageMarginTopMm);
        case F::pageMarginRightMm:
            return fn(s.pageMarginRightMm);
        case F::pageMarginBottomMm:
            return fn(s.pageMarginBottomMm);
        case F::pageMarginLeftMm:
            return fn(s.pageMarginLeftMm);
        case F::pageWidthMm:
            return fn(s.pageWidthMm);
        case F::pageHeightMm:
            return fn(s.pageHeightMm);
    }
}

}  // namespace

NoteStyleOverride withoutField(const NoteStyleOverride& style, PageStyleField field) {
    NoteStyleOverride s = style;
    withMember(s, field, [](auto& member) { member.reset(); });
    return s;
}

bool hasField(const NoteStyleOverride& style, PageStyleField field) {
    bool has = false;
    withMember(style, field, [&has](const auto& member) {
        using T = std::decay_t<decltype(*member)>;
        if constexpr (std::is_same_v<T, QStringList>)
            has = member && !member->isEmpty();
        else
            has = member.has_value();
    });
    return has;
}

// --- Presets --------------------------------------------------------------------------------

namespace pagestyle {

namespace {

// A text member, its default when absent; a member of another type fails the read.
bool readText(const json::Object& o, const char* key, QString& out) {
    const auto* v = o.if_contains(key);
    if (!v || v->is_null()) return true;
    if (!v->is_string()) return false;
    out = json::toQString(v->get_string());
    return true;
}

bool readNumber(const json::Object& o, const char* key, double& out) {
    const auto* v = o.if_contains(key);
    if (!v || v->is_null()) return true;
    const std::optional<double> n = json::numberValue(*v);
    if (!n || !std::isfinite(*n)) return false;
    out = *n;
    return true;
}

bool readFlag(const json::Object& o, const char* key, bool& out) {
    const auto* v = o.if_contains(key);
    if (!v || v->is_null()) return true;
    if (!v->is_bool()) return false;
    out = v->get_bool();
    return true;
}

struct BuiltIn {
    const char* id;
    const char* nameEn;
    const char* nameZh;
    const char* descEn;
    const char* descZh;
    const char* paperStyle;
    const char* paperColor;
    const char* lineColor;
    const char* lineStyle;
    const char* ink;
    double size;
    double lineHeight;
    bool lined;
    const char* headerStyle;
    const char* density;
    bool dropCap;
    const char* fontEn;  // nullptr: the default font
    const char* fontZh;
};

const BuiltIn kBuiltIns[] = {
    {"skerrow", "Skerrow", "岩苔", "Skerrow default · Sage background · Deep forest ink",
     "品牌默认 · 苔绿底色 · 深林墨色", "blank", "#EFF3E8", "#CDD9B4", "solid", "#2A3420", 16.5, 1.7, false,
     "defaultStyle", "comfortable", false, nullptr, nullptr},
    {"minimal", "Minimal", "纯简", "Daily notes · White blank · Compact header", "日常笔记 · 白纸 · 紧凑页眉", "blank",
     "#F8F5F1", "#E2DDD8", "solid", "#333333", 16.0, 1.625, false, "minimal", "compact", false, nullptr, nullptr},
    {"writing", "Writing", "书写", "Long-form · Warm lined · Classic header", "长文写作 · 米黄横线 · 经典页眉", "line",
     "#F4EDDF", "#E0D5BE", "solid", "#3D3530", 18.0, 1.75, true, "classic", "comfortable", false, "Georgia", "KaiTi"},
    {"structured", "Structured", "理序", "Structured notes · Grid · Compact header", "结构记录 · 浅蓝网格 · 规整排版",
     "grid", "#F4F7F9", "#C0CADA", "solid", "#2C3E50", 16.0, 1.625, false, "defaultStyle", "compact", false, "Segoe UI",
     nullptr},
    {"editorial", "Editorial", "成章", "Articles · Clean white · Magazine header", "文章报告 · 白纸留白 · 杂志页眉",
     "blank", "#FAF7F2", "#E0DDD8", "solid", "#2C2C2C", 17.0, 1.765, false, "magazine", "expanded", true, "Cambria",
     nullptr},
    {"dark", "Nocturne", "墨夜", "Night writing · Warm charcoal · Soft ivory · Quiet & refined",
     "深夜写作 · 暖石墨底 · 米白字 · 沉静高级", "blank", "#161311", "#26211D", "solid", "#E7DED2", 17.0, 1.765, false,
     "minimal", "compact", false, "Segoe UI", "Microsoft YaHei UI"},
    {"stealth", "Carbon", "碳黑", "Carbon black · Minimal · Born for focus", "碳黑磨砂 · 极简 · 专注而生", "blank",
     "#18181B", "#2C2C2E", "none", "#D1D1D6", 16.0, 1.625, false, "magazine", "expanded", false, nullptr, nullptr},
    {"engineer", "Blueprint", "蓝图", "Monospace · Dot grid · Built for precision", "等宽字体 · 点阵网格 · 精确制图",
     "dotgrid", "#1A1A2E", "#2A2A3E", "none", "#A8B4C0", 15.0, 1.667, false, "minimal", "compact", false, "Consolas",
     "Cascadia Code"},
};

const BuiltIn* builtIn(const QString& id) {
    for (const BuiltIn& b : kBuiltIns)
        if (id == QLatin1String(b.id)) return &b;
    return nullptr;
}

}  // namespace

std::optional<EditorThemePreset> EditorThemePreset::fromJson(const json::Object& o) {
    EditorThemePreset p;
    const auto* fam = o.if_contains("fontFamily");
    if (fam && !fam->is_null()) {
        if (!fam->is_string()) return std::nullopt;
        p.fontFamily = json::toQString(fam->get_string());
    }
    const bool ok = readText(o, "id", p.id) && readText(o, "name", p.name) && readText(o, "paperStyle", p.paperStyle) &&
                    readText(o, "paperColorHex", p.paperColorHex) && readText(o, "lineColorHex", p.lineColorHex) &&
                    readText(o, "lineStyle", p.lineStyle) && readText(o, "fontColorHex", p.fontColorHex) &&
                    readNumber(o, "fontSize", p.fontSize) && readNumber(o, "lineHeight", p.lineHeight) &&
                    readFlag(o, "lined", p.lined) && readFlag(o, "ligature", p.ligature) &&
                    readText(o, "headerStyleId", p.headerStyleId) &&
                    readText(o, "headerDensityId", p.headerDensityId) && readFlag(o, "dropCap", p.dropCap) &&
                    readText(o, "textAlign", p.textAlign);
    if (!ok) return std::nullopt;
    return p;
}

json::Object EditorThemePreset::toJson() const {
    json::Object o;
    o["id"] = json::str(id);
    o["name"] = json::str(name);
    o["paperStyle"] = json::str(paperStyle);
    o["paperColorHex"] = json::str(paperColorHex);
    o["lineColorHex"] = json::str(lineColorHex);
    o["lineStyle"] = json::str(lineStyle);
    o["fontColorHex"] = json::str(fontColorHex);
    if (fontFamily)
        o["fontFamily"] = json::str(*fontFamily);
    else
        o["fontFamily"] = nullptr;
    o["fontSize"] = fontSize;
    o["lineHeight"] = lineHeight;
    o["lined"] = lined;
    o["ligature"] = ligature;
    o["headerStyleId"] = json::str(headerStyleId);
    o["headerDensityId"] = json::str(headerDensityId);
    o["dropCap"] = dropCap;
    o["textAlign"] = json::str(textAlign);
    return o;
}

bool EditorThemePreset::matchesAll(const Look& l) const {
    if (paperStyle != l.paperStyle) return false;
    if (paperColorHex.compare(l.paperColorHex, Qt::CaseInsensitive) != 0) return false;
    if (lineColorHex.compare(l.lineColorHex, Qt::CaseInsensitive) != 0) return false;
    if (lineStyle != l.lineStyle) return false;
    if (fontColorHex.compare(l.fontColorHex, Qt::CaseInsensitive) != 0) return false;
    if (fontFamily != l.fontFamily) return false;
    if (!(std::fabs(fontSize - l.fontSize) < 0.5)) return false;
    if (!(std::fabs(lineHeight - l.lineHeight) < 0.05)) return false;
    if (lined != l.lined || ligature != l.ligature) return false;
    return textAlign == l.textAlign;
}

bool EditorThemePreset::matchesPartial(const QString& paperColor, const QString& style) const {
    return paperStyle == style && paperColorHex.compare(paperColor, Qt::CaseInsensitive) == 0;
}

std::vector<EditorThemePreset> builtInPresets(bool chinese) {
    std::vector<EditorThemePreset> out;
    for (const BuiltIn& b : kBuiltIns) {
        EditorThemePreset p;
        p.id = QString::fromLatin1(b.id);
        p.name = QString::fromUtf8(chinese ? b.nameZh : b.nameEn);
        p.paperStyle = QString::fromLatin1(b.paperStyle);
        p.paperColorHex = QString::fromLatin1(b.paperColor);
        p.lineColorHex = QString::fromLatin1(b.lineColor);
        p.lineStyle = QString::fromLatin1(b.lineStyle);
        p.fontColorHex = QString::fromLatin1(b.ink);
        if (const char* font = chinese ? b.fontZh : b.fontEn) p.fontFamily = QString::fromLatin1(font);
        p.fontSize = b.size;
        p.lineHeight = b.lineHeight;
        p.lined = b.lined;
        p.isBuiltIn = true;
        p.headerStyleId = QString::fromLatin1(b.headerStyle);
        p.headerDensityId = QString::fromLatin1(b.density);
        p.dropCap = b.dropCap;
        out.push_back(std::move(p));
    }
    return out;
}

QString builtInPresetName(const QString& id, bool chinese) {
    const BuiltIn* b = builtIn(id);
    return b ? QString::fromUtf8(chinese ? b->nameZh : b->nameEn) : id;
}

QString builtInPresetDesc(const QString& id, bool chinese) {
    const BuiltIn* b = builtIn(id);
    return b ? QString::fromUtf8(chinese ? b->descZh : b->descEn) : QString();
}

CustomPresetLoad loadCustomPresets(const QString& text) {
    CustomPresetLoad out;
    if (text.trimmed().isEmpty()) return out;
    json::Value value;
    try {
        value = json::parse(text);
    } catch (const std::exception&) {
        out.notAList = true;
        return out;
    }
    if (!value.is_array()) {
        out.notAList = true;
        return out;
    }
    for (const json::Value& entry : value.get_array()) {
        std::optional<EditorThemePreset> p;
        if (entry.is_object()) p = EditorThemePreset::fromJson(entry.get_object());
        if (p)
            out.presets.push_back(std::move(*p));
        else
            ++out.skipped;
    }
    return out;
}

QString encodeCustomPresets(const std::vector<EditorThemePreset>& presets) {
    json::Array a;
    for (const EditorThemePreset& p : presets) a.push_back(p.toJson());
    return json::write(a);
}

double stepValue(double value, double step, double minimum, double maximum, bool isInt, int direction) {
    const double next = std::clamp(value + direction * step, minimum, maximum);
    if (isInt) return std::round(next);
    return QString::number(next, 'f', 1).toDouble();
}

QString summaryFontName(const QString& name) { return name.size() > 14 ? name.left(12) + QStringLiteral("..") : name; }

int summaryFontSize(double size) { return static_cast<int>(std::round(size)); }

}  // namespace pagestyle

// --- Model ----------------------------------------------------------------------------------

PageStyleModel::PageStyleModel(Inputs inputs) : in_(std::move(inputs)) {
    scope_ = in_.canWriteNote ? StyleScope::note : StyleScope::global;
    resolveStyle(false, false);
    headerStyle_ = headerStyleOrDefault(in_.headerStyle);
    dropCap_ = in_.dropCap;
    resolvePageLayout(false, false);
    const pagestyle::CustomPresetLoad load = pagestyle::loadCustomPresets(in_.customPresetsJson);
    custom_ = load.presets;
    if (load.notAList || load.skipped > 0) unreadablePresets_ = in_.customPresetsJson;
    fillSizeTexts();
}

bool PageStyleModel::sameOverrides(const Inputs& next) const {
    const auto canon = [](const std::optional<NoteStyleOverride>& o) {
        return o && !o->isEmpty() ? o->toCanonicalString() : QString();
    };
    return canon(next.noteOverride) == canon(in_.noteOverride) && canon(next.kindOverride) == canon(in_.kindOverride);
}

void PageStyleModel::setInputs(Inputs next) {
    const bool layoutAgain = !(next.global == in_.global) || next.layoutMode != in_.layoutMode ||
                             next.headerDensityId != in_.headerDensityId || !sameOverrides(next);
    const bool presetsAgain = next.customPresetsJson != in_.customPresetsJson;
    if (next.headerStyle != in_.headerStyle) headerStyle_ = headerStyleOrDefault(next.headerStyle);
    if (next.dropCap != in_.dropCap) dropCap_ = next.dropCap;
    in_ = std::move(next);
    if (presetsAgain) {
        const pagestyle::CustomPresetLoad load = pagestyle::loadCustomPresets(in_.customPresetsJson);
        custom_ = load.presets;
        unreadablePresets_.reset();
        if (load.notAList || load.skipped > 0) unreadablePresets_ = in_.customPresetsJson;
    }
    if ((scope_ == StyleScope::note && !in_.canWriteNote) || (scope_ == StyleScope::kind && !in_.canWriteKind)) {
        scope_ = StyleScope::global;
        initForScope();
        return;
    }
    if (layoutAgain) {
        // The inputs changed elsewhere (the note's style is read after the tab is first built, a
        // kind theme or the settings changed): every value shows them, not only the layout.
        const bool skipNote = scope_ != StyleScope::note, skipKind = scope_ == StyleScope::global;
        resolveStyle(skipNote, skipKind);
        resolvePageLayout(skipNote, skipKind);
        fillSizeTexts();
    }
}

std::vector<StyleScope> PageStyleModel::offeredScopes() const {
    std::vector<StyleScope> out{StyleScope::global};
    if (in_.canWriteKind) out.push_back(StyleScope::kind);
    if (in_.canWriteNote) out.push_back(StyleScope::note);
    return out;
}

void PageStyleModel::setScope(StyleScope scope) {
    const std::vector<StyleScope> offered = offeredScopes();
    if (std::find(offered.begin(), offered.end(), scope) == offered.end()) scope = StyleScope::global;
    scope_ = scope;
    initForScope();
}

bool PageStyleModel::selectSegment(int segment) {
    if (segment < 0 || segment > 4 || segment == segment_) return false;
    segment_ = segment;
    return true;
}

void PageStyleModel::initForScope() {
    presetSnapshot_.reset();
    appliedPresetId_.reset();
    const bool skipNote = scope_ != StyleScope::note;
    const bool skipKind = scope_ == StyleScope::global;
    resolveStyle(skipNote, skipKind);
    resolvePageLayout(skipNote, skipKind);
    fillSizeTexts();
}

void PageStyleModel::fillSizeTexts() {
    widthText_ = QString::number(v_.pageWidthMm, 'f', 0);
    heightText_ = QString::number(v_.pageHeightMm, 'f', 0);
}

void PageStyleModel::resolveStyle(bool skipNote, bool skipKind) {
    const std::optional<O> none;
    const std::optional<O>& note = skipNote ? none : in_.noteOverride;
    const std::optional<O>& kind = skipKind ? none : in_.kindOverride;
    const GlobalNoteStyle& g = in_.global;
    const QString family = firstOf(note, kind, &O::fontFamily, g.fontFamily.value_or(QString()));
    v_.selectedFont = isDefaultFontText(family, in_.defaultFontName) ? in_.defaultFontName : family;
    v_.fontSize = std::clamp(firstOf(note, kind, &O::fontSize, g.fontSize), 12.0, 80.0);
    v_.lineHeight = firstOf(note, kind, &O::lineHeight, g.lineHeight);
    v_.fontColorHex = firstOf(note, kind, &O::fontColorHex, g.fontColorHex);
    v_.paperColorHex = firstOf(note, kind, &O::paperColorHex, g.paperColorHex);
    v_.paperStyle = firstOf(note, kind, &O::paperStyle, g.paperStyle);
    v_.lined = firstOf(note, kind, &O::lined, g.lined);
    v_.lineColorHex = firstOf(note, kind, &O::lineColorHex, g.lineColorHex);
    v_.lineStyle = firstOf(note, kind, &O::lineStyle, g.lineStyle);
    v_.ligature = firstOf(note, kind, &O::ligature, g.ligature);
    v_.textAlign = firstOf(note, kind, &O::textAlign, g.textAlign);
    v_.firstLineIndent = firstOf(note, kind, &O::firstLineIndent, g.firstLineIndent);
    v_.showDecorations = firstOf(note, kind, &O::showDecorations, true);
    v_.decorationDensity = firstOf(note, kind, &O::decorationDensity, QStringLiteral("unlimited"));
    // Favourites are the edited scope's own list, never inherited.
    if (scope_ == StyleScope::global)
        v_.favoritePackIds = g.favoritePackIds;
    else if (scope_ == StyleScope::kind)
        v_.favoritePackIds =
            in_.kindOverride ? in_.kindOverride->favoritePackIds.value_or(QStringList()) : QStringList();
    else
        v_.favoritePackIds =
            in_.noteOverride ? in_.noteOverride->favoritePackIds.value_or(QStringList()) : QStringList();
}

void PageStyleModel::resolvePageLayout(bool skipNote, bool skipKind) {
    const std::optional<O> none;
    const std::optional<O>& note = skipNote ? none : in_.noteOverride;
    const std::optional<O>& kind = skipKind ? none : in_.kindOverride;
    const GlobalNoteStyle& g = in_.global;
    v_.pageSizeMode = firstOf(note, kind, &O::pageSizeMode, g.pageSizeMode);
    v_.pagePaperPreset = firstOf(note, kind, &O::pagePaperPreset, g.pagePaperPreset);
    v_.pageOrientation = firstOf(note, kind, &O::pageOrientation, g.pageOrientation);
    v_.pageMarginTopMm = firstOf(note, kind, &O::pageMarginTopMm, g.pageMarginTopMm);
    v_.pageMarginRightMm = firstOf(note, kind, &O::pageMarginRightMm, g.pageMarginRightMm);
    v_.pageMarginBottomMm = firstOf(note, kind, &O::pageMarginBottomMm, g.pageMarginBottomMm);
    v_.pageMarginLeftMm = firstOf(note, kind, &O::pageMarginLeftMm, g.pageMarginLeftMm);
    v_.pageWidthMm = firstOf(note, kind, &O::pageWidthMm, g.pageWidthMm);
    v_.pageHeightMm = firstOf(note, kind, &O::pageHeightMm, g.pageHeightMm);
    const auto [lo, hi] =
        std::minmax({v_.pageMarginTopMm, v_.pageMarginRightMm, v_.pageMarginBottomMm, v_.pageMarginLeftMm});
    marginsLinked_ = hi - lo < 0.05;
    headerDensity_ = densityOrComfortable(in_.headerDensityId);
}

NoteStyleOverride PageStyleModel::controlsAsOverride() const {
    O c;
    if (!isDefaultFont()) c.fontFamily = v_.selectedFont;
    c.fontSize = v_.fontSize;
    c.lineHeight = v_.lineHeight;
    c.fontColorHex = v_.fontColorHex;
    c.paperColorHex = v_.paperColorHex;
    c.paperStyle = v_.paperStyle;
    c.lined = v_.lined;
    c.lineColorHex = v_.lineColorHex;
    c.lineStyle = v_.lineStyle;
    c.ligature = v_.ligature;
    c.textAlign = v_.textAlign;
    c.firstLineIndent = v_.firstLineIndent;
    c.showDecorations = v_.showDecorations;
    c.decorationDensity = v_.decorationDensity;
    c.favoritePackIds = v_.favoritePackIds;
    c.pageSizeMode = v_.pageSizeMode;
    c.pagePaperPreset = v_.pagePaperPreset;
    c.pageOrientation = v_.pageOrientation;
    c.pageMarginTopMm = v_.pageMarginTopMm;
    c.pageMarginRightMm = v_.pageMarginRightMm;
    c.pageMarginBottomMm = v_.pageMarginBottomMm;
    c.pageMarginLeftMm = v_.pageMarginLeftMm;
    c.pageWidthMm = v_.pageWidthMm;
    c.pageHeightMm = v_.pageHeightMm;
    return c;
}

std::optional<NoteStyleOverride> PageStyleModel::buildOverride(bool diffAgainstGlobalOnly) const {
    const std::optional<O> none;
    const std::optional<O>& kind = diffAgainstGlobalOnly ? none : in_.kindOverride;
    const GlobalNoteStyle& g = in_.global;
    O base;
    // The base's font is none when it is the system font, like the tab's.
    const QString family = firstOf(kind, none, &O::fontFamily, g.fontFamily.value_or(QString()));
    O chosen = controlsAsOverride();
    if (!isDefaultFontText(family, in_.defaultFontName)) {
        base.fontFamily = family;
        // The system font over a named base font is a change; the override spells it out.
        if (!chosen.fontFamily) chosen.fontFamily = kStoredSystemFont;
    }
    base.fontSize = firstOf(kind, none, &O::fontSize, g.fontSize);
    base.lineHeight = firstOf(kind, none, &O::lineHeight, g.lineHeight);
    base.fontColorHex = firstOf(kind, none, &O::fontColorHex, g.fontColorHex);
    base.paperColorHex = firstOf(kind, none, &O::paperColorHex, g.paperColorHex);
    base.paperStyle = firstOf(kind, none, &O::paperStyle, g.paperStyle);
    base.lined = firstOf(kind, none, &O::lined, g.lined);
    base.lineColorHex = firstOf(kind, none, &O::lineColorHex, g.lineColorHex);
    base.lineStyle = firstOf(kind, none, &O::lineStyle, g.lineStyle);
    base.ligature = firstOf(kind, none, &O::ligature, g.ligature);
    base.textAlign = firstOf(kind, none, &O::textAlign, g.textAlign);
    base.firstLineIndent = firstOf(kind, none, &O::firstLineIndent, g.firstLineIndent);
    base.showDecorations = firstOf(kind, none, &O::showDecorations, true);
    base.decorationDensity = firstOf(kind, none, &O::decorationDensity, QStringLiteral("unlimited"));
    base.favoritePackIds = kind ? kind->favoritePackIds.value_or(QStringList()) : QStringList();
    base.pageSizeMode = firstOf(kind, none, &O::pageSizeMode, g.pageSizeMode);
    base.pagePaperPreset = firstOf(kind, none, &O::pagePaperPreset, g.pagePaperPreset);
    base.pageOrientation = firstOf(kind, none, &O::pageOrientation, g.pageOrientation);
    base.pageMarginTopMm = firstOf(kind, none, &O::pageMarginTopMm, g.pageMarginTopMm);
    base.pageMarginRightMm = firstOf(kind, none, &O::pageMarginRightMm, g.pageMarginRightMm);
    base.pageMarginBottomMm = firstOf(kind, none, &O::pageMarginBottomMm, g.pageMarginBottomMm);
    base.pageMarginLeftMm = firstOf(kind, none, &O::pageMarginLeftMm, g.pageMarginLeftMm);
    base.pageWidthMm = firstOf(kind, none, &O::pageWidthMm, g.pageWidthMm);
    base.pageHeightMm = firstOf(kind, none, &O::pageHeightMm, g.pageHeightMm);
    return NoteStyleOverride::diff(chosen, base);
}

PageStyleWrite PageStyleModel::notify(PageStyleFields sent, bool pageLayout) {
    PageStyleWrite w;
    const auto globalWrite = [&] {
        if (pageLayout) {
            w.target = PageStyleWrite::Target::pageLayout;
            PageLayoutUpdate& u = w.pageLayout;
            u.sizeMode = v_.pageSizeMode;
            u.paperPreset = v_.pagePaperPreset;
            u.orientation = v_.pageOrientation;
            u.marginTopMm = v_.pageMarginTopMm;
            u.marginRightMm = v_.pageMarginRightMm;
            u.marginBottomMm = v_.pageMarginBottomMm;
            u.marginLeftMm = v_.pageMarginLeftMm;
            u.meanMarginMm = (u.marginTopMm + u.marginRightMm + u.marginBottomMm + u.marginLeftMm) / 4;
            u.widthMm = v_.pageWidthMm;
            u.heightMm = v_.pageHeightMm;
            return;
        }
        w.target = PageStyleWrite::Target::globalStyle;
        GlobalNoteStyle g = in_.global;
        g.fontFamily = isDefaultFont() ? std::nullopt : std::optional<QString>(v_.selectedFont);
        g.fontSize = v_.fontSize;
        g.lineHeight = v_.lineHeight;
        g.ligature = v_.ligature;
        g.textAlign = v_.textAlign;
        g.fontColorHex = v_.fontColorHex;
        g.lined = v_.lined;
        g.lineColorHex = v_.lineColorHex;
        g.lineStyle = v_.lineStyle;
        g.paperStyle = v_.paperStyle;
        g.paperColorHex = v_.paperColorHex;
        g.firstLineIndent = v_.firstLineIndent;
        g.favoritePackIds = v_.favoritePackIds;
        w.global = g;
    };
    switch (scope_) {
        case StyleScope::note:
            if (in_.canWriteNote) {
                w.target = PageStyleWrite::Target::noteOverride;
                w.override = buildOverride(false);
                in_.noteOverride = w.override;
            } else {
                globalWrite();
            }
            return w;
        case StyleScope::kind:
            if (!in_.canWriteKind) return w;
            w.target = PageStyleWrite::Target::kindOverride;
            w.override = buildOverride(true);
            in_.kindOverride = w.override;
            break;
        case StyleScope::global:
            globalWrite();
            break;
    }
    // The note follows the edited scope for the fields sent, and keeps its other choices.
    if (in_.canWriteNote && in_.noteOverride) {
        NoteStyleOverride after = *in_.noteOverride;
        for (int i = 0; i < kPageStyleFieldCount; ++i)
            if (sent.test(static_cast<size_t>(i))) after = withoutField(after, static_cast<F>(i));
        if (!(after == *in_.noteOverride)) {
            w.rewritesNote = true;
            w.noteAfter = after.isEmpty() ? std::nullopt : std::optional<NoteStyleOverride>(after);
            in_.noteOverride = w.noteAfter;
        }
    }
    return w;
}

// --- Edits ----------------------------------------------------------------------------------

PageStyleWrite PageStyleModel::setFont(const QString& family) {
    v_.selectedFont = isDefaultFontText(family, in_.defaultFontName) ? in_.defaultFontName : family;
    return notify(fieldsOf({F::fontFamily}), false);
}

PageStyleWrite PageStyleModel::setFontSize(double size) {
    v_.fontSize = size;
    return notify(fieldsOf({F::fontSize}), false);
}

PageStyleWrite PageStyleModel::setLineHeight(double factor) {
    v_.lineHeight = factor;
    return notify(fieldsOf({F::lineHeight}), false);
}

PageStyleWrite PageStyleModel::setTextAlign(const QString& align) {
    v_.textAlign = align;
    return notify(fieldsOf({F::textAlign}), false);
}

PageStyleWrite PageStyleModel::setFirstLineIndent(bool on) {
    v_.firstLineIndent = on;
    return notify(fieldsOf({F::firstLineIndent}), false);
}

PageStyleWrite PageStyleModel::setFontColor(const QString& hex) {
    v_.fontColorHex = hex;
    return notify(fieldsOf({F::fontColorHex}), false);
}

PageStyleWrite PageStyleModel::setLigature(bool on) {
    v_.ligature = on;
    return notify(fieldsOf({F::ligature}), false);
}

PageStyleWrite PageStyleModel::choosePaperStyle(const QString& key) {
    v_.paperStyle = key;
    PageStyleFields sent = fieldsOf({F::paperStyle});
    if (key == QLatin1String("blank") || key == QLatin1String("grid") || key == QLatin1String("dotgrid")) {
        v_.lined = false;
        sent |= fieldsOf({F::lined});
    } else if (key == QLatin1String("line") || key == QLatin1String("cornell") || key == QLatin1String("todo")) {
        v_.lined = true;
        v_.lineStyle = QStringLiteral("solid");
        sent |= fieldsOf({F::lined, F::lineStyle});
    }
    return notify(sent, false);
}

PageStyleWrite PageStyleModel::setPaperColor(const QString& hex) {
    v_.paperColorHex = hex;
    return notify(fieldsOf({F::paperColorHex}), false);
}

PageStyleWrite PageStyleModel::setLined(bool on) {
    // A blank paper's switch takes no input.
    if (v_.paperStyle == QLatin1String("blank")) return {};
    v_.lined = on;
    return notify(fieldsOf({F::lined}), false);
}

PageStyleWrite PageStyleModel::setLineStyle(const QString& id) {
    if (!v_.lined) return {};
    v_.lineStyle = id;
    return notify(fieldsOf({F::lineStyle}), false);
}

PageStyleWrite PageStyleModel::setLineColor(const QString& hex) {
    if (!v_.lined) return {};
    v_.lineColorHex = hex;
    return notify(fieldsOf({F::lineColorHex}), false);
}

PageStyleWrite PageStyleModel::setShowDecorations(bool on) {
    if (!decorationsEditable()) return {};
    v_.showDecorations = on;
    return notify(fieldsOf({F::showDecorations}), false);
}

PageStyleWrite PageStyleModel::setDecorationDensity(const QString& density) {
    if (!decorationsEditable() || density == v_.decorationDensity) return {};
    v_.decorationDensity = density;
    return notify(fieldsOf({F::decorationDensity}), false);
}

PageStyleWrite PageStyleModel::setFavoritePack(const QString& packId, bool selected) {
    if (selected) {
        if (!v_.favoritePackIds.contains(packId)) v_.favoritePackIds.push_back(packId);
    } else {
        v_.favoritePackIds.removeAll(packId);
    }
    return notify(fieldsOf({F::favoritePackIds}), false);
}

PageStyleWrite PageStyleModel::setPageSizeMode(const QString& mode) {
    v_.pageSizeMode = mode;
    return notify(fieldsOf({F::pageSizeMode}), true);
}

PageStyleWrite PageStyleModel::choosePaperPreset(const QString& presetId) {
    v_.pagePaperPreset = presetId;
    PageStyleFields sent = fieldsOf({F::pagePaperPreset});
    if (const auto size = paperPresetSize(presetId)) {
        v_.pageWidthMm = size->first;
        v_.pageHeightMm = size->second;
        sent |= fieldsOf({F::pageWidthMm, F::pageHeightMm});
    }
    return notify(sent, true);
}

PageStyleWrite PageStyleModel::setPageOrientation(const QString& orientation) {
    v_.pageOrientation = orientation;
    return notify(fieldsOf({F::pageOrientation}), true);
}

PageStyleWrite PageStyleModel::setMargins(double top, double right, double bottom, double left) {
    v_.pageMarginTopMm = top;
    v_.pageMarginRightMm = right;
    v_.pageMarginBottomMm = bottom;
    v_.pageMarginLeftMm = left;
    return notify(fieldsOf({F::pageMarginTopMm, F::pageMarginRightMm, F::pageMarginBottomMm, F::pageMarginLeftMm}),
                  true);
}

namespace {

std::optional<double> customSide(const QString& text) {
    bool ok = false;
    const double mm = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(mm) || mm < pagestyle::kMinCustomPageMm || mm > pagestyle::kMaxCustomPageMm)
        return std::nullopt;
    return mm;
}

}  // namespace

PageStyleWrite PageStyleModel::submitPageWidth(const QString& text) {
    const std::optional<double> mm = customSide(text);
    if (!mm) return {};
    v_.pageWidthMm = *mm;
    return notify(fieldsOf({F::pageWidthMm}), true);
}

PageStyleWrite PageStyleModel::submitPageHeight(const QString& text) {
    const std::optional<double> mm = customSide(text);
    if (!mm) return {};
    v_.pageHeightMm = *mm;
    return notify(fieldsOf({F::pageHeightMm}), true);
}

PageStyleWrite PageStyleModel::setHeaderDensity(const QString& id) {
    headerDensity_ = densityOrComfortable(id);
    PageStyleWrite w;
    w.target = PageStyleWrite::Target::headerDensity;
    w.text = headerDensity_;
    return w;
}

// --- Markers and clears ---------------------------------------------------------------------

std::optional<StyleScope> PageStyleModel::overrideMarker(PageStyleField field) const {
    if (scope_ == StyleScope::kind && in_.kindOverride && hasField(*in_.kindOverride, field)) return StyleScope::kind;
    if (scope_ == StyleScope::note && in_.noteOverride && hasField(*in_.noteOverride, field)) return StyleScope::note;
    return std::nullopt;
}

PageStyleWrite PageStyleModel::clearField(const QString& key) {
    const std::optional<F> field = pageStyleClearField(key);
    PageStyleWrite w;
    if (!field) return w;
    if (scope_ == StyleScope::note) {
        if (!in_.canWriteNote) return w;
        const O after = withoutField(in_.noteOverride.value_or(O()), *field);
        w.target = PageStyleWrite::Target::noteOverride;
        w.override = after.isEmpty() ? std::nullopt : std::optional<O>(after);
        in_.noteOverride = w.override;
    } else if (scope_ == StyleScope::kind) {
        if (!in_.canWriteKind) return w;
        const O after = withoutField(in_.kindOverride.value_or(O()), *field);
        w.target = PageStyleWrite::Target::kindOverride;
        w.override = after.isEmpty() ? std::nullopt : std::optional<O>(after);
        in_.kindOverride = w.override;
    } else {
        return w;
    }
    // The values show what the field now inherits.
    initForScope();
    return w;
}

// --- Presets --------------------------------------------------------------------------------

std::vector<pagestyle::EditorThemePreset> PageStyleModel::themePresets() const {
    std::vector<pagestyle::EditorThemePreset> all = pagestyle::builtInPresets(in_.chinese);
    all.insert(all.end(), custom_.begin(), custom_.end());
    return all;
}

pagestyle::Look PageStyleModel::currentLook() const {
    pagestyle::Look l;
    l.paperStyle = v_.paperStyle;
    l.paperColorHex = v_.paperColorHex;
    l.lineColorHex = v_.lineColorHex;
    l.lineStyle = v_.lineStyle;
    l.fontColorHex = v_.fontColorHex;
    if (!isDefaultFont()) l.fontFamily = v_.selectedFont;
    l.fontSize = v_.fontSize;
    l.lineHeight = v_.lineHeight;
    l.lined = v_.lined;
    l.ligature = v_.ligature;
    l.textAlign = v_.textAlign;
    return l;
}

bool PageStyleModel::presetActive(const pagestyle::EditorThemePreset& preset) const {
    return preset.matchesAll(currentLook());
}

bool PageStyleModel::presetModified(const pagestyle::EditorThemePreset& preset) const {
    return !presetActive(preset) && preset.matchesPartial(v_.paperColorHex, v_.paperStyle);
}

bool PageStyleModel::canRevert(const QString& presetId) const {
    return presetSnapshot_ && appliedPresetId_ == presetId;
}

std::optional<QString> PageStyleModel::activePresetName() const {
    const pagestyle::Look look = currentLook();
    for (const pagestyle::EditorThemePreset& p : themePresets())
        if (p.matchesAll(look)) return p.name;
    return std::nullopt;
}

pagestyle::EditorThemePreset PageStyleModel::currentAsPreset(const QString& name, qint64 nowMicros) const {
    pagestyle::EditorThemePreset p;
    p.id = QString::number(nowMicros);
    p.name = name;
    p.paperStyle = v_.paperStyle;
    p.paperColorHex = v_.paperColorHex;
    p.lineColorHex = v_.lineColorHex;
    p.lineStyle = v_.lineStyle;
    p.fontColorHex = v_.fontColorHex;
    if (!isDefaultFont()) p.fontFamily = v_.selectedFont;
    p.fontSize = v_.fontSize;
    p.lineHeight = v_.lineHeight;
    p.lined = v_.lined;
    p.ligature = v_.ligature;
    p.textAlign = v_.textAlign;
    p.headerStyleId = headerStyle_;
    p.headerDensityId = headerDensity_;
    p.dropCap = dropCap_;
    return p;
}

PageStyleModel::PresetApplied PageStyleModel::applyPreset(const pagestyle::EditorThemePreset& preset) {
    const auto copyIn = [this](const pagestyle::EditorThemePreset& p) {
        v_.paperStyle = p.paperStyle;
        v_.paperColorHex = p.paperColorHex;
        v_.lineColorHex = p.lineColorHex;
        v_.lineStyle = p.lineStyle;
        v_.fontColorHex = p.fontColorHex;
        v_.fontSize = p.fontSize;
        v_.lineHeight = p.lineHeight;
        v_.lined = p.lined;
        v_.ligature = p.ligature;
        v_.textAlign = p.textAlign;
        v_.selectedFont = p.fontFamily ? *p.fontFamily : in_.defaultFontName;
        headerStyle_ = headerStyleOrDefault(p.headerStyleId);
        headerDensity_ = densityOrComfortable(p.headerDensityId);
        dropCap_ = p.dropCap;
    };
    PresetApplied out;
    if (presetActive(preset) && canRevert(preset.id)) {
        copyIn(*presetSnapshot_);
        presetSnapshot_.reset();
        appliedPresetId_.reset();
    } else {
        if (!presetSnapshot_) presetSnapshot_ = currentAsPreset(QStringLiteral("_snapshot"), 0);
        appliedPresetId_ = preset.id;
        copyIn(preset);
        segment_ = 0;
    }
    out.write = notify(kLookFields, false);
    out.headerStyle = headerStyle_;
    out.dropCap = dropCap_;
    return out;
}

PageStyleWrite PageStyleModel::persistPresets(std::vector<pagestyle::EditorThemePreset> list) {
    PageStyleWrite w;
    w.target = PageStyleWrite::Target::customPresets;
    w.text = pagestyle::encodeCustomPresets(list);
    w.setAside = unreadablePresets_;
    unreadablePresets_.reset();
    custom_ = std::move(list);
    // What is stored now is ours: a later rebuild with this text loads nothing new.
    in_.customPresetsJson = w.text;
    return w;
}

PageStyleWrite PageStyleModel::saveCurrentAsPreset(const QString& name, qint64 nowMicros) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return {};
    std::vector<pagestyle::EditorThemePreset> list = custom_;
    list.push_back(currentAsPreset(trimmed, nowMicros));
    return persistPresets(std::move(list));
}

PageStyleWrite PageStyleModel::deleteCustomPreset(const QString& id) {
    std::vector<pagestyle::EditorThemePreset> list = custom_;
    std::erase_if(list, [&id](const pagestyle::EditorThemePreset& p) { return p.id == id; });
    return persistPresets(std::move(list));
}

std::optional<QString> PageStyleModel::paperColorName(bool chinese) const {
    return findColorName(ColorCatalogue::paper, v_.paperColorHex, chinese);
}

}  // namespace skerrow
