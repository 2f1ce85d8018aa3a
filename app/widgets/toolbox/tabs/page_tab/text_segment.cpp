// The page tab's text segment: a live sample, the font picker with its search, font size and
// line height, alignment, first-line indent, the default text colour and ligatures.

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace skerrow::page_tab {

namespace {

struct FontGroup {
    const char* key;
    const char* en;
    const char* zh;
    std::initializer_list<const char*> fonts;
};

const FontGroup kFontGroups[] = {
    {"monospace",
     "Monospace",
     "等宽字体",
     {"Cascadia Code", "Consolas", "JetBrains Mono", "Fira Code", "Source Code Pro", "MesloLGS NF", "SF Mono",
      "Ubuntu Mono", "DejaVu Sans Mono", "Monaco", "Menlo", "Courier New"}},
    {"cjk_sc",
     "Chinese (Simplified)",
     "中文（简体）",
     {"Microsoft YaHei UI", "Microsoft YaHei", "SimSun", "SimHei", "NSimSun", "FangSong", "KaiTi", "DengXian",
      "PingFang SC", "Hiragino Sans GB", "Noto Sans CJK SC", "Noto Serif CJK SC", "Source Han Sans CN",
      "Source Han Serif CN", "WenQuanYi Zen Hei"}},
    {"cjk_jp",
     "Japanese",
     "日文",
     {"Yu Gothic UI", "Yu Gothic", "Meiryo UI", "Meiryo", "MS Gothic", "MS Mincho", "Noto Sans CJK JP",
      "Noto Serif CJK JP", "Source Han Sans JP", "Source Han Serif JP"}},
    {"cjk_kr",
     "Korean",
     "韩文",
     {"Malgun Gothic", "Gulim", "Batang", "Noto Sans CJK KR", "Noto Serif CJK KR", "Source Han Sans KR",
      "Source Han Serif KR"}},
    {"western",
     "Western",
     "西文",
     {"Segoe UI", "Segoe UI Variable", "Arial", "Tahoma", "Verdana", "Calibri", "Cambria", "Times New Roman", "Georgia",
      "Inter", "Roboto", "Open Sans", "Noto Sans"}},
};

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QWidget* labelRow(PageTab& tab, const QString& label, PageStyleField field, const QString& key, QWidget* right) {
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto* t = new QLabel(label);
    t->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(css(withOpacity(tab.foreground(), 0.7))));
    l->addWidget(t);
    if (QWidget* m = overrideMarker(tab, field, key)) l->addWidget(m);
    l->addStretch();
    if (right) l->addWidget(right);
    return row;
}

// The font list under the search: the default first, then each group's matching fonts.
void fillFontList(QListWidget* list, const QString& query, const QString& selected, const QString& defaultName,
                  const QColor& fg) {
    list->clear();
    const QString q = query.toLower();
    if (q.isEmpty() || defaultName.toLower().contains(q)) {
        auto* item =
            new QListWidgetItem(defaultName + (selected == defaultName ? QStringLiteral("  ✓") : QString()), list);
        item->setData(Qt::UserRole, defaultName);
    }
    for (const FontGroup& g : kFontGroups) {
        QStringList matches;
        for (const char* f : g.fonts)
            if (QString::fromLatin1(f).toLower().contains(q)) matches << QString::fromLatin1(f);
        if (matches.isEmpty()) continue;
        auto* title = new QListWidgetItem(localized(QString::fromUtf8(g.en), QString::fromUtf8(g.zh)), list);
        title->setFlags(Qt::NoItemFlags);
        QFont tf = list->font();
        tf.setPixelSize(10);
        tf.setWeight(QFont::DemiBold);
        title->setFont(tf);
        title->setForeground(withOpacity(fg, 115.0 / 255));
        for (const QString& f : matches) {
            auto* item = new QListWidgetItem(f + (selected == f ? QStringLiteral("  ✓") : QString()), list);
            item->setData(Qt::UserRole, f);
            QFont font(f);
            font.setPixelSize(14);
            if (selected == f) font.setWeight(QFont::DemiBold);
            item->setFont(font);
        }
    }
}

// Label and value over minus, slider and plus.
QWidget* stepperRow(PageTab& tab, const QString& label, PageStyleField field, const QString& key, double value,
                    double lo, double hi, double step, bool isInt,
                    std::function<PageStyleWrite(PageStyleModel&, double)> set) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("stepper_") + key);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* valueLabel = new QLabel(isInt ? QString::number(std::lround(value)) : QString::number(value, 'f', 1));
    valueLabel->setObjectName(QStringLiteral("value_") + key);
    valueLabel->setStyleSheet(QStringLiteral("font-size:12px;font-weight:700;color:%1;").arg(css(tab.foreground())));
    col->addWidget(labelRow(tab, label, field, key, valueLabel));
    auto* line = new QHBoxLayout;
    QPointer<PageTab> self(&tab);
    const auto button = [&](const QString& text, const QString& name, bool enabled, int dir) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setText(text);
        b->setAccessibleName(label + QLatin1Char(' ') + text);
        b->setEnabled(enabled);
        b->setAutoRaise(true);
        // 60 % of the foreground, 15 % when the value is at its end.
        b->setStyleSheet(
            QStringLiteral("QToolButton{color:%1;border:none;font-size:15px;}QToolButton:disabled{color:%2;}")
                .arg(css(withOpacity(tab.foreground(), 0.6)), css(withOpacity(tab.foreground(), 0.15))));
        QObject::connect(b, &QToolButton::clicked, &tab, [self, value, lo, hi, step, isInt, dir, set] {
            if (self) self->commit(set(self->editableModel(), pagestyle::stepValue(value, step, lo, hi, isInt, dir)));
        });
        return b;
    };
    line->addWidget(button(QStringLiteral("−"), QStringLiteral("minus_") + key, value > lo, -1));
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("slider_") + key);
    slider->setAccessibleName(label);
    slider->setRange(int(std::lround(lo * 100)), int(std::lround(hi * 100)));
    slider->setValue(int(std::lround(std::clamp(value, lo, hi) * 100)));
    // A drag sends every position and keeps the slider; the row's value follows.
    QObject::connect(slider, &QSlider::valueChanged, &tab, [self, valueLabel, isInt, set](int raw) {
        if (!self) return;
        const double v = raw / 100.0;
        valueLabel->setText(isInt ? QString::number(std::lround(v)) : QString::number(v, 'f', 1));
        self->commit(set(self->editableModel(), v), false);
    });
    QObject::connect(slider, &QSlider::sliderReleased, &tab, [self] {
        if (self) self->refresh();
    });
    line->addWidget(slider, 1);
    line->addWidget(button(QStringLiteral("+"), QStringLiteral("plus_") + key, value < hi, +1));
    col->addLayout(line);
    return w;
}

// The font picker's keys, on its search field and its list.
class FontPickerKeys : public QObject {
public:
    FontPickerKeys(QToolButton* header, QLineEdit* search, QListWidget* list,
                   std::function<void(QListWidgetItem*)> pick, QObject* parent)
        : QObject(parent), header_(header), search_(search), list_(list), pick_(std::move(pick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // Taken here, before the drawer would close on it.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            header_->setChecked(false);
            header_->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (event->type() != QEvent::KeyPress || watched != search_) return false;
        if (key->key() == Qt::Key_Down) {
            if (QListWidgetItem* first = firstFont()) {
                list_->setCurrentItem(first);
                list_->setFocus(Qt::OtherFocusReason);
            }
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QListWidgetItem* item = list_->currentItem();
            if (!item || !(item->flags() & Qt::ItemIsEnabled)) item = firstFont();
            if (item) pick_(item);
            return true;
        }
        return false;
    }

private:
    QListWidgetItem* firstFont() const {
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->flags() & Qt::ItemIsEnabled) return list_->item(i);
        return nullptr;
    }
    QToolButton* header_;
    QLineEdit* search_;
    QListWidget* list_;
    std::function<void(QListWidgetItem*)> pick_;
};

QCheckBox* switchFor(const QString& name, const QString& label, bool on) {
    auto* c = new QCheckBox;
    c->setObjectName(name);
    c->setAccessibleName(label);
    c->setChecked(on);
    return c;
}

}  // namespace

QWidget* buildTextSegment(PageTab& tab) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 8, 0, 16);
    col->setSpacing(12);
    const PageStyleValues& v = tab.model().values();
    const QColor fg = tab.foreground();
    QPointer<PageTab> self(&tab);
    const QString defaultName = tab.model().inputs().defaultFontName;

    // The sample.
    auto* preview = new QWidget;
    preview->setObjectName(QStringLiteral("textPreview"));
    preview->setStyleSheet(QStringLiteral("QWidget#textPreview{background:%1;border:1px solid %2;border-radius:8px;}")
                               .arg(tab.paper().name(), css(withOpacity(fg, 0.12))));
    auto* pl = new QVBoxLayout(preview);
    auto* sample = new QLabel(QStringLiteral("Calm Leads Far 知止不殆"));
    QFont sf = tab.model().isDefaultFont() ? QFont() : QFont(v.selectedFont);
    sf.setPixelSize(int(std::lround(std::clamp(v.fontSize, 11.0, 22.0))));
    // Any letter spacing turns the shaper's ligatures off.
    if (!v.ligature) sf.setLetterSpacing(QFont::AbsoluteSpacing, 0.01);
    sample->setFont(sf);
    sample->setStyleSheet(QStringLiteral("color:%1;").arg(v.fontColorHex));
    pl->addWidget(sample);
    const QString fontName = tab.model().isDefaultFont() ? QStringLiteral("System Default") : v.selectedFont;
    auto* caption = new QLabel(fontName + QStringLiteral(" · ") + QString::number(v.fontSize, 'f', 1) +
                               QStringLiteral("pt · ") + QString::number(v.lineHeight, 'f', 1) + QStringLiteral("×"));
    caption->setObjectName(QStringLiteral("textPreviewCaption"));
    caption->setStyleSheet(QStringLiteral("color:%1;font-size:10px;").arg(css(withOpacity(fg, 0.35))));
    pl->addWidget(caption);
    col->addWidget(preview);

    // Font picker: a header that opens a search and the grouped list.
    auto* fontBox = new QWidget;
    auto* fb = new QVBoxLayout(fontBox);
    fb->setContentsMargins(0, 0, 0, 0);
    auto* header = new QToolButton;
    header->setObjectName(QStringLiteral("fontPickerHeader"));
    header->setText(v.selectedFont + QStringLiteral("  ▾"));
    header->setAccessibleName(localized(QStringLiteral("Font"), QStringLiteral("字体")));
    header->setCheckable(true);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* headRow = new QHBoxLayout;
    headRow->addWidget(header, 1);
    if (QWidget* m = overrideMarker(tab, PageStyleField::fontFamily, QStringLiteral("fontFamily")))
        headRow->addWidget(m);
    fb->addLayout(headRow);
    auto* panel = new QWidget;
    panel->setFixedHeight(260);
    auto* pp = new QVBoxLayout(panel);
    pp->setContentsMargins(0, 0, 0, 0);
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("fontSearch"));
    search->setPlaceholderText(localized(QStringLiteral("Search fonts..."), QStringLiteral("搜索字体...")));
    search->setAccessibleName(search->placeholderText());
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("fontList"));
    list->setAccessibleName(localized(QStringLiteral("Fonts"), QStringLiteral("字体列表")));
    pp->addWidget(search);
    pp->addWidget(list, 1);
    panel->hide();
    fb->addWidget(panel);
    const QString selected = v.selectedFont;
    QObject::connect(header, &QToolButton::toggled, panel, [panel, list, search, selected, defaultName, fg](bool open) {
        panel->setVisible(open);
        search->clear();
        if (open) {
            fillFontList(list, QString(), selected, defaultName, fg);
            search->setFocus(Qt::OtherFocusReason);
        }
    });
    QObject::connect(search, &QLineEdit::textChanged, list, [list, selected, defaultName, fg](const QString& q) {
        fillFontList(list, q, selected, defaultName, fg);
    });
    const auto pick = [self](QListWidgetItem* item) {
        const QString family = item ? item->data(Qt::UserRole).toString() : QString();
        if (!self || family.isEmpty()) return;
        self->commit(self->editableModel().setFont(family));
        // The picker closed with the rebuild; the keyboard goes back to its header.
        if (QWidget* content = self->content())
            if (auto* h = content->findChild<QToolButton*>(QStringLiteral("fontPickerHeader"))) h->setFocus();
    };
    QObject::connect(list, &QListWidget::itemClicked, &tab, pick);
    QObject::connect(list, &QListWidget::itemActivated, &tab, pick);
    // By keyboard: Down goes from the search into the list, Enter takes the current (else the
    // first) font, Escape closes the picker.
    auto* keys = new FontPickerKeys(header, search, list, pick, fontBox);
    search->installEventFilter(keys);
    list->installEventFilter(keys);
    col->addWidget(fontBox);

    col->addWidget(stepperRow(tab, localized(QStringLiteral("Font Size"), QStringLiteral("字号")),
                              PageStyleField::fontSize, QStringLiteral("fontSize"), v.fontSize, 10, 48, 1, true,
                              [](PageStyleModel& m, double x) { return m.setFontSize(x); }));
    col->addWidget(stepperRow(tab, localized(QStringLiteral("Line Height"), QStringLiteral("行高")),
                              PageStyleField::lineHeight, QStringLiteral("lineHeight"), v.lineHeight, 0.8, 2.4, 0.1,
                              false, [](PageStyleModel& m, double x) { return m.setLineHeight(x); }));

    // Alignment.
    auto* aligns = new QWidget;
    aligns->setFixedWidth(160);
    auto* al = new QHBoxLayout(aligns);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(4);
    const std::pair<const char*, QString> alignChoices[] = {
        {"left", localized(QStringLiteral("Left"), QStringLiteral("左对齐"))},
        {"justify", localized(QStringLiteral("Justify"), QStringLiteral("两端对齐"))}};
    for (const auto& [id, label] : alignChoices) {
        const QString a = QString::fromLatin1(id);
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("align_") + a);
        b->setText(label);
        b->setAccessibleName(label);
        b->setCheckable(true);
        b->setChecked(v.textAlign == a);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QObject::connect(b, &QToolButton::clicked, &tab, [self, a] {
            if (self) self->commit(self->editableModel().setTextAlign(a));
        });
        al->addWidget(b);
    }
    col->addWidget(labelRow(tab, localized(QStringLiteral("Text Align"), QStringLiteral("文本对齐")),
                            PageStyleField::textAlign, QStringLiteral("textAlign"), aligns));

    const QString indentLabel = localized(QStringLiteral("First-Line Indent"), QStringLiteral("段首缩进"));
    QCheckBox* indent = switchFor(QStringLiteral("firstLineIndentSwitch"), indentLabel, v.firstLineIndent);
    indent->setToolTip(
        localized(QStringLiteral("2-character indent on the first line of each paragraph; matches the export."),
                  QStringLiteral("段首空 2 字，编辑器与导出视觉一致。")));
    QObject::connect(indent, &QCheckBox::toggled, &tab, [self](bool on) {
        if (self) self->commit(self->editableModel().setFirstLineIndent(on));
    });
    col->addWidget(
        labelRow(tab, indentLabel, PageStyleField::firstLineIndent, QStringLiteral("firstLineIndent"), indent));

    auto* colorTitle = new QWidget;
    auto* ct = new QHBoxLayout(colorTitle);
    ct->setContentsMargins(0, 0, 0, 0);
    ct->addWidget(sectionTitle(tab, localized(QStringLiteral("Default Text Color"), QStringLiteral("默认文字颜色"))));
    if (QWidget* m = overrideMarker(tab, PageStyleField::fontColorHex, QStringLiteral("fontColorHex")))
        ct->addWidget(m);
    ct->addStretch();
    col->addWidget(colorTitle);
    col->addWidget(swatchRow(tab, SwatchKind::font));

    const QString ligLabel = localized(QStringLiteral("Enable Ligatures"), QStringLiteral("启用连字"));
    QCheckBox* lig = switchFor(QStringLiteral("ligatureSwitch"), ligLabel, v.ligature);
    QObject::connect(lig, &QCheckBox::toggled, &tab, [self](bool on) {
        if (self) self->commit(self->editableModel().setLigature(on));
    });
    col->addWidget(labelRow(tab, ligLabel, PageStyleField::ligature, QStringLiteral("ligature"), lig));
    auto* samples = new QHBoxLayout;
    const std::pair<QString, QString> cards[] = {
        {QStringLiteral("ﬁ ﬂ ﬃ"), localized(QStringLiteral("Ligatures"), QStringLiteral("连字"))},
        {QStringLiteral("fi fl ffi"), localized(QStringLiteral("Disabled"), QStringLiteral("禁用"))}};
    for (int i = 0; i < 2; ++i) {
        const bool on = (i == 0) == v.ligature;
        auto* card = new QLabel(cards[i].first + QStringLiteral("\n") + cards[i].second);
        card->setAlignment(Qt::AlignCenter);
        card->setStyleSheet(
            QStringLiteral("border:1px solid %1;border-radius:8px;padding:6px;color:%2;font-family:Cambria,"
                           "Georgia,serif;")
                .arg(css(on ? tab.accent() : withOpacity(fg, 0.1)), css(withOpacity(fg, on ? 0.85 : 0.3))));
        samples->addWidget(card);
    }
    col->addLayout(samples);
    col->addStretch();
    return w;
}

}  // namespace skerrow::page_tab
