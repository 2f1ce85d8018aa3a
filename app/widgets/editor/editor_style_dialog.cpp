#include "widgets/editor/editor_style_dialog.h"

#include "config/s.h"
#include "core/ink_canvas/ink_line_styles.h"
#include "utils/color_utils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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
    : in_(std::move(inputs)), scope_(in_.initialScope), c_(opening()),
      noteBaseline_(in_.noteOverride.value_or(NoteStyleOverride())),
      kindBaseline_(in_.kindTheme.value_or(NoteStyleOverride())) {}

QString EditorStyleModel::systemDefaultFont() { return tr2("System Default", "系统默认"); }

QStringList EditorStyleModel::paperPatternKeys() {
    return {QStringLiteral("blank"), QStringLiteral("line"), QStringLiteral("grid"),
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
        {tr2("Minimal", "纯简"), "blank", "#FFFFFF", "#E0E0E0", "solid", "#333333", 16, 1.6},
        {tr2("Writing", "书写"), "line", "#FAF8F1", "#D4CCBA", "solid", "#4A4A4A", 18, 1.6},
        {tr2("Structured", "理序"), "grid", "#F4F7F9", "#B8C4D8", "solid", "#2C3E50", 16, 1.5},
        {tr2("Nocturne", "墨夜"), "blank", "#1E1E1E", "#3A3A3A", "solid", "#D4D4D4", 17, 1.6},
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
    c_.lineHeight = std::clamp(factor, 1.0, 3.0);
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
    const auto text = [](const QString& v, const QString& base) { return v != base ? std::optional<QString>(v) : std::nullopt; };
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
            in_.onKindTheme(kindBaseline_ ? std::optional<NoteStyleOverride>(overlay(*kindBaseline_, buildOverride()))
                                          : std::nullopt);
        return true;
    case StyleScope::note:
        if (in_.onNoteStyle) in_.onNoteStyle(noteBaseline_ ? overlay(*noteBaseline_, buildOverride()) : NoteStyleOverride());
        return true;
    }
    return true;
}

// ---- the dialog --------------------------------------------------------------------------------

EditorStyleDialog::EditorStyleDialog(EditorStyleModel::Inputs inputs, const QString& paperHex, QWidget* parent)
    : QDialog(parent), model_(std::move(inputs)) {
    setObjectName(QStringLiteral("editorStyleDialog"));
    setWindowTitle(tr2("Page Settings", "页面设置"));
    setAccessibleName(windowTitle());
    setModal(true);
    const QColor paper = QVcolorFromHex(paperHex.isEmpty() ? QStringLiteral("#FFFFFF") : paperHex);
    const QColor ink = paper.lightnessF() > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    setStyleSheet(QStringLiteral("QDialog#editorStyleDialog { background: %1; } QDialog#editorStyleDialog QLabel,"
                                 " QDialog#editorStyleDialog QCheckBox { color: %2; }")
                      .arg(paper.name(), ink.name()));

    auto* root = new QVBoxLayout(this);
    auto named = [](QWidget* w, const QString& name) {
        w->setAccessibleName(name);
        w->setToolTip(name);
        return w;
    };

    // The scope row.
    auto* scopeRow = new QHBoxLayout;
    scopes_ = new QButtonGroup(this);
    const QString scopeNames[] = {tr2("All Notes", "全部笔记"), tr2("This Kind", "此类型"), tr2("This Note", "本篇笔记")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(scopeNames[i]);
        b->setObjectName(QStringLiteral("scope%1").arg(i));
        b->setCheckable(true);
        named(b, scopeNames[i]);
        scopes_->addButton(b, i);
        scopeRow->addWidget(b);
    }
    root->addLayout(scopeRow);

    // Presets.
    auto* presetRow = new QHBoxLayout;
    const QList<EditorThemePreset> presets = EditorStyleModel::presets();
    for (int i = 0; i < presets.size(); ++i) {
        auto* b = new QPushButton(presets[i].name);
        b->setObjectName(QStringLiteral("preset%1").arg(i));
        named(b, presets[i].name);
        const QColor fg = QVcolorFromHex(presets[i].fontColorHex);
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                        " padding: 6px 10px; }")
                             .arg(presets[i].paperColorHex, fg.name(), presets[i].lineColorHex));
        connect(b, &QPushButton::clicked, this, [this, i] {
            model_.choosePreset(i);
            fillControls();
        });
        presetRow->addWidget(b);
    }
    root->addLayout(presetRow);

    auto* form = new QFormLayout;
    font_ = new QComboBox;
    font_->setObjectName(QStringLiteral("fontFamily"));
    font_->addItem(EditorStyleModel::systemDefaultFont());
    for (const QString& f : QFontDatabase::families()) font_->addItem(f);
    form->addRow(tr2("Font", "字体"), named(font_, tr2("Font", "字体")));
    size_ = new QDoubleSpinBox;
    size_->setObjectName(QStringLiteral("fontSize"));
    size_->setRange(10, 80);
    size_->setDecimals(1);
    form->addRow(tr2("Font Size", "字号"), named(size_, tr2("Font Size", "字号")));
    lineHeight_ = new QDoubleSpinBox;
    lineHeight_->setObjectName(QStringLiteral("lineHeight"));
    lineHeight_->setRange(1.0, 3.0);
    lineHeight_->setSingleStep(0.1);
    lineHeight_->setDecimals(2);
    form->addRow(tr2("Line Height", "行高"), named(lineHeight_, tr2("Line Height", "行高")));
    ligatures_ = new QCheckBox(tr2("Ligatures", "连字"));
    ligatures_->setObjectName(QStringLiteral("ligatures"));
    named(ligatures_, ligatures_->text());
    form->addRow(QString(), ligatures_);
    fontColor_ = new QPushButton;
    fontColor_->setObjectName(QStringLiteral("fontColor"));
    form->addRow(tr2("Font Color", "字体颜色"), named(fontColor_, tr2("Font Color", "字体颜色")));
    paper_ = new QComboBox;
    paper_->setObjectName(QStringLiteral("paperStyle"));
    for (const QString& key : EditorStyleModel::paperPatternKeys()) paper_->addItem(EditorStyleModel::paperPatternLabel(key), key);
    form->addRow(tr2("Paper", "纸张"), named(paper_, tr2("Paper", "纸张")));
    paperColor_ = new QPushButton;
    paperColor_->setObjectName(QStringLiteral("paperColor"));
    form->addRow(tr2("Paper Color", "纸张颜色"), named(paperColor_, tr2("Paper Color", "纸张颜色")));
    lined_ = new QCheckBox(tr2("Underline Text Lines", "文字下划线"));
    lined_->setObjectName(QStringLiteral("lined"));
    named(lined_, lined_->text());
    form->addRow(QString(), lined_);
    lineStyle_ = new QComboBox;
    lineStyle_->setObjectName(QStringLiteral("lineStyle"));
    if (S::isLoaded())
        for (const auto& [id, label] : getLineStyleLabels(S::current())) lineStyle_->addItem(label, id);
    form->addRow(tr2("Line Style", "线条样式"), named(lineStyle_, tr2("Line Style", "线条样式")));
    lineColor_ = new QPushButton;
    lineColor_->setObjectName(QStringLiteral("lineColor"));
    form->addRow(tr2("Line Color", "线条颜色"), named(lineColor_, tr2("Line Color", "线条颜色")));
    root->addLayout(form);

    // The baseline buttons of the kind and note scopes.
    auto* baseRow = new QHBoxLayout;
    clearNote_ = new QPushButton(tr2("Clear Note Style", "清除本篇覆盖"));
    clearNote_->setObjectName(QStringLiteral("clearNoteStyle"));
    clearKind_ = new QPushButton(tr2("Clear Kind Style", "清除类型覆盖"));
    clearKind_->setObjectName(QStringLiteral("clearKindStyle"));
    restoreKind_ = new QPushButton(tr2("Restore Defaults", "恢复建议值"));
    restoreKind_->setObjectName(QStringLiteral("restoreDefaults"));
    for (QPushButton* b : {clearNote_, clearKind_, restoreKind_}) {
        named(b, b->text());
        baseRow->addWidget(b);
    }
    baseRow->addStretch();
    root->addLayout(baseRow);
    connect(clearNote_, &QPushButton::clicked, this, [this] { model_.clearNoteStyle(); });
    connect(clearKind_, &QPushButton::clicked, this, [this] { model_.clearKindStyle(); });
    connect(restoreKind_, &QPushButton::clicked, this, [this] { model_.restoreKindDefaults(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(tr2("Cancel", "取消"));
    cancel->setObjectName(QStringLiteral("cancel"));
    named(cancel, cancel->text());
    apply_ = new QPushButton(tr2("Apply", "应用"));
    apply_->setObjectName(QStringLiteral("apply"));
    apply_->setDefault(true);
    named(apply_, apply_->text());
    buttons->addWidget(cancel);
    buttons->addWidget(apply_);
    root->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (model_.apply()) accept();
    });

    connect(scopes_, &QButtonGroup::idClicked, this, [this](int id) {
        model_.setScope(StyleScope(id));
        fillControls();
    });
    connect(font_, &QComboBox::currentTextChanged, this, [this](const QString& f) {
        if (!filling_) model_.setFontFamily(f);
    });
    connect(size_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!filling_) model_.setFontSize(v);
    });
    connect(lineHeight_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!filling_) model_.setLineHeight(v);
    });
    connect(ligatures_, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_) model_.setLigatures(on);
    });
    connect(lined_, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_) model_.setLined(on);
    });
    connect(paper_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (filling_) return;
        model_.choosePaperPattern(paper_->currentData().toString());
        fillControls();
    });
    connect(lineStyle_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!filling_) model_.setLineStyle(lineStyle_->currentData().toString());
    });
    connect(fontColor_, &QPushButton::clicked, this, [this] {
        pickColor(fontColor_, [this](const QString& h) { model_.setFontColor(h); }, model_.controls().fontColorHex);
    });
    connect(paperColor_, &QPushButton::clicked, this, [this] {
        pickColor(paperColor_, [this](const QString& h) { model_.setPaperColor(h); }, model_.controls().paperColorHex);
    });
    connect(lineColor_, &QPushButton::clicked, this, [this] {
        pickColor(lineColor_, [this](const QString& h) { model_.setLineColor(h); }, model_.controls().lineColorHex);
    });
    fillControls();
}

QPushButton* EditorStyleDialog::scopeButton(int index) const { return qobject_cast<QPushButton*>(scopes_->button(index)); }

void EditorStyleDialog::paintSwatch(QPushButton* button, const QString& hex) {
    const QColor c = QVcolorFromHex(hex);
    button->setText(hex);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid #888; border-radius: 4px;"
                                         " padding: 4px 10px; }")
                              .arg(c.name(), c.lightnessF() > 0.5 ? QStringLiteral("#000000") : QStringLiteral("#FFFFFF")));
}

void EditorStyleDialog::pickColor(QPushButton* button, const std::function<void(const QString&)>& set, const QString& current) {
    const QColor chosen = QColorDialog::getColor(QVcolorFromHex(current), this, button->accessibleName());
    if (!chosen.isValid()) return;  // closed without a choice
    set(chosen.name().toUpper());
    fillControls();
}

void EditorStyleDialog::fillControls() {
    filling_ = true;
    const EditorStylePick& c = model_.controls();
    if (QAbstractButton* b = scopes_->button(int(model_.scope()))) b->setChecked(true);
    const int fontIndex = c.fontFamily ? font_->findText(*c.fontFamily) : 0;
    if (fontIndex < 0 && c.fontFamily) font_->addItem(*c.fontFamily);
    font_->setCurrentIndex(fontIndex >= 0 ? fontIndex : font_->count() - 1);
    size_->setValue(c.fontSize);
    lineHeight_->setValue(c.lineHeight);
    ligatures_->setChecked(c.ligatures);
    lined_->setChecked(c.lined);
    paper_->setCurrentIndex(std::max(0, paper_->findData(c.paperStyle)));
    lineStyle_->setCurrentIndex(std::max(0, lineStyle_->findData(c.lineStyle)));
    paintSwatch(fontColor_, c.fontColorHex);
    paintSwatch(paperColor_, c.paperColorHex);
    paintSwatch(lineColor_, c.lineColorHex);
    clearNote_->setVisible(model_.scope() == StyleScope::note);
    clearKind_->setVisible(model_.scope() == StyleScope::kind);
    restoreKind_->setVisible(model_.scope() == StyleScope::kind);
    filling_ = false;
}

}  // namespace skerrow
