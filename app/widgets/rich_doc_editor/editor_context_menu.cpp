#include "widgets/rich_doc_editor/editor_context_menu.h"

#include "config/s.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "widgets/rich_doc_editor/editor_toast.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace skerrow::rich {

namespace {

QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QString menuStyle(const QColor& paper, const QColor& ink, int radius) {
    return QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %6px; padding: 4px 0; }"
                          "QMenu::item { padding: 0 16px; min-height: 38px; }"
                          "QMenu::item:selected { background: %4; }"
                          "QMenu::item:disabled { color: %5; }"
                          "QMenu::separator { height: 1px; background: %3; margin: 0; }"
                          "QMenu::right-arrow { width: 10px; height: 10px; margin-right: 10px; }")
        .arg(QColor(paper.red(), paper.green(), paper.blue()).name(), rgba(ink, 0.85), rgba(ink, 0.12), rgba(ink, 0.08),
             rgba(ink, 0.30))
        .arg(radius);
}

// A palette's label for a recent colour: its highlight name, else its text colour name, else its digits.
QString recentLabel(const QString& hex) {
    const QString key = getHighlightColorName(QLatin1Char('#') + hex)
                            .value_or(getTextColorName(QLatin1Char('#') + hex).value_or(hex));
    for (const auto* palette : {&highlightPalette(), &textColorPalette()})
        for (const PaletteColour& c : *palette)
            if (c.name == key) return localizedOrEnglish(c.labelEn, c.labelZh);
    return key;
}

// A colour panel: recent colours, the warm row, the cool row and the clear swatch.
QWidget* colorPanel(const std::vector<PaletteColour>& palette, const QStringList& recent,
                    const std::optional<QString>& active, const QColor& ink, const QString& panelName,
                    const std::function<void(std::optional<QString>)>& apply) {
    auto* panel = new QWidget;
    panel->setAccessibleName(panelName);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(3);
    auto swatch = [&](const QString& hex, const QString& label) {
        auto* b = new QToolButton;
        b->setFixedSize(22, 22);
        b->setToolTip(label);
        b->setAccessibleName(label);
        b->setObjectName(QStringLiteral("swatch_") + hex.toUpper());
        const bool on = active && active->compare(hex, Qt::CaseInsensitive) == 0;
        const QColor fill(QLatin1Char('#') + hex);
        b->setCheckable(true);
        b->setChecked(on);
        b->setText(on ? QStringLiteral("✓") : QString());
        const QColor check = fill.lightnessF() > 0.5 ? QColor(0, 0, 0, 138) : QColor(Qt::white);
        b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 11px; border: %2; color: %3;"
                                        " font-size: 12px; font-weight: 700; }")
                             .arg(fill.name(), on ? QStringLiteral("2px solid ") + rgba(ink, 0.6)
                                                  : QStringLiteral("1px solid ") + rgba(ink, 0.25),
                                  check.name(QColor::HexArgb)));
        QObject::connect(b, &QToolButton::clicked, b, [apply, hex] { apply(hex.toUpper()); });
        return b;
    };
    auto row = [&]() {
        auto* r = new QHBoxLayout;
        r->setSpacing(3);
        r->setContentsMargins(0, 0, 0, 0);
        column->addLayout(r);
        return r;
    };
    if (!recent.isEmpty()) {
        auto* caption = new QLabel(tr2("Recent", "最近"));
        caption->setStyleSheet(QStringLiteral("font-size: 10px; color: %1;").arg(rgba(ink, 0.5)));
        column->addWidget(caption);
        QHBoxLayout* r = row();
        for (const QString& hex : recent) r->addWidget(swatch(hex, recentLabel(hex)));
        r->addStretch(1);
        auto* line = new QFrame;
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(ink, 0.1)));
        column->addSpacing(4);
        column->addWidget(line);
        column->addSpacing(4);
    }
    for (int half = 0; half < 2; ++half) {
        QHBoxLayout* r = row();
        for (std::size_t i = std::size_t(half) * 8; i < std::min(palette.size(), std::size_t(half + 1) * 8); ++i)
            r->addWidget(swatch(palette[i].colour.mid(1), localizedOrEnglish(palette[i].labelEn, palette[i].labelZh)));
        if (half == 1) {
            auto* clear = new QToolButton;
            clear->setFixedSize(22, 22);
            clear->setText(QStringLiteral("✕"));
            clear->setObjectName(QStringLiteral("clearSwatch"));
            clear->setToolTip(tr2("Clear Formatting", "清除格式"));
            clear->setAccessibleName(clear->toolTip());
            clear->setStyleSheet(QStringLiteral("QToolButton { border-radius: 4px; border: 1px solid %1; color: %2; background: transparent; }")
                                     .arg(rgba(ink, 0.25), rgba(ink, 0.6)));
            QObject::connect(clear, &QToolButton::clicked, clear, [apply] { apply(std::nullopt); });
            r->addWidget(clear);
        }
        r->addStretch(1);
    }
    return panel;
}

}  // namespace

MenuPlacement placeContextMenu(QPoint pointer, QSize window, int width, int height, int topLimit, int bottomLimit) {
    MenuPlacement p;
    int x = pointer.x();
    if (x + width + EditorContextMenu::kEdge > window.width()) x = window.width() - width - EditorContextMenu::kEdge;
    if (x < EditorContextMenu::kEdge) x = EditorContextMenu::kEdge;
    const int y = pointer.y();
    int top = y;
    if (height > bottomLimit - y) top = height <= y - topLimit ? y - height : topLimit;
    top = std::max(top, topLimit);
    const int available = std::max(0, bottomLimit - topLimit);
    p.scrolls = height > available;
    p.rect = QRect(x, top, width, std::min(height, available));
    return p;
}

EditorContextMenu::~EditorContextMenu() { close(); }

bool EditorContextMenu::clipboardCanPaste() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return false;
    if (mime->hasText() && !mime->text().isEmpty()) return true;
    return mime->hasImage() || mime->hasFormat(QStringLiteral("image/png")) ||
           mime->hasFormat(QStringLiteral("image/jpeg")) || mime->hasUrls() || mime->hasHtml();
}

QMenu* EditorContextMenu::submenu(const QString& name) const {
    if (!menu_) return nullptr;
    return menu_->findChild<QMenu*>(name);
}

void EditorContextMenu::show(QWidget* window, const QPoint& globalPos, const Model& m, const QColor& paper,
                             const Actions& act) {
    close();
    const QColor ink = EditorToast::inkFor(paper);
    auto* menu = new QMenu(window);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("editorContextMenu"));
    menu->setAccessibleName(tr2("Editor menu", "编辑器菜单"));
    menu->setStyleSheet(menuStyle(paper, ink, 8));
    menu->setFixedWidth(kWidth);
    auto entry = [](QMenu* into, const QString& label, bool enabled, const std::function<void()>& run,
                    const QString& id = {}, bool selected = false) {
        // "&" would be read as a mnemonic marker ("Find & Replace").
        QAction* a = into->addAction(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        a->setObjectName(id);
        a->setEnabled(enabled && bool(run));
        if (selected) {
            a->setCheckable(true);
            a->setChecked(true);
            QFont f = a->font();
            f.setWeight(QFont::DemiBold);
            a->setFont(f);
        }
        if (run) QObject::connect(a, &QAction::triggered, into, run);
        return a;
    };
    auto sub = [&](const QString& label, const QString& id, int width) {
        QMenu* s = menu->addMenu(label);
        s->setObjectName(id);
        s->setTitle(label);
        s->setAccessibleName(label);
        s->menuAction()->setObjectName(id);
        s->setStyleSheet(menuStyle(paper, ink, 10));
        s->setMinimumWidth(width);
        s->setToolTipsVisible(true);
        return s;
    };
    const auto call = [](const auto& f, auto... args) -> std::function<void()> {
        if (!f) return {};
        return [f, args...] { f(args...); };
    };
    QPointer<QMenu> guard(menu);
    auto closeAll = [guard] {
        QTimer::singleShot(0, [guard] {
            if (guard) guard->close();
        });
    };

    entry(menu, tr2("Cut", "剪切"), m.hasSelection, act.cut, QStringLiteral("cut"));
    entry(menu, tr2("Copy", "复制"), m.hasSelection, act.copy, QStringLiteral("copy"));
    entry(menu, tr2("Paste", "粘贴"), m.canPaste, act.paste, QStringLiteral("paste"));
    entry(menu, tr2("Paste Plain Text", "粘贴纯文本"), m.canPaste, act.pasteAsPlainText, QStringLiteral("pastePlain"));
    menu->addSeparator();

    // Format: the inline formats, the colour panels and the font sizes.
    QMenu* format = sub(tr2("Format", "格式"), QStringLiteral("format"), 280);
    entry(format, tr2("Bold", "加粗"), true, call(act.format, QStringLiteral("bold")), QStringLiteral("bold"));
    entry(format, tr2("Italic", "斜体"), true, call(act.format, QStringLiteral("italic")), QStringLiteral("italic"));
    entry(format, tr2("Underline", "下划线"), true, call(act.format, QStringLiteral("underline")), QStringLiteral("underline"));
    entry(format, tr2("Strikethrough", "删除线"), true, call(act.format, QStringLiteral("strike")), QStringLiteral("strike"));
    format->addSeparator();
    entry(format, tr2("Inline Code", "行内代码"), true, call(act.format, QStringLiteral("code")), QStringLiteral("code"));
    format->addSeparator();
    auto widgetRow = [&](QWidget* w, const QString& id) {
        auto* wa = new QWidgetAction(format);
        wa->setObjectName(id);
        wa->setDefaultWidget(w);
        format->addAction(wa);
    };
    auto caption = [&](const QString& text, int above) {
        auto* l = new QLabel(text);
        l->setContentsMargins(16, above, 16, 2);
        l->setStyleSheet(QStringLiteral("font-size: 11px; color: %1; background: transparent;").arg(rgba(ink, 0.7)));
        widgetRow(l, QString());
    };
    caption(tr2("Highlight", "高亮"), 8);
    const auto applyThenClose = [closeAll](const std::function<void(std::optional<QString>)>& f) {
        return [f, closeAll](std::optional<QString> hex) {
            if (f) f(hex);
            closeAll();
        };
    };
    widgetRow(colorPanel(highlightPalette(), m.recentHighlights, m.activeHighlight, ink, tr2("Highlight", "高亮"),
                         applyThenClose(act.highlight)),
              QStringLiteral("highlightPanel"));
    caption(tr2("Selected Text Color", "选中文字颜色"), 6);
    widgetRow(colorPanel(textColorPalette(), m.recentTextColors, m.activeTextColor, ink,
                         tr2("Selected Text Color", "选中文字颜色"), applyThenClose(act.textColor)),
              QStringLiteral("textColorPanel"));
    caption(tr2("Font Size", "字号"), 6);
    {
        auto* row = new QWidget;
        row->setAccessibleName(tr2("Font Size", "字号"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(10, 6, 10, 6);
        h->setSpacing(3);
        struct Preset {
            const char* key;
            double scale;
            const char *en, *zh, *tipEn, *tipZh;
        };
        static const Preset presets[] = {{"small", 0.85, "Small", "小", "Small", "小"},
                                         {"normal", 1.0, "Standard", "标准", "Normal", "正常"},
                                         {"large", 1.2, "Large", "大", "Large", "大"},
                                         {"xlarge", 1.5, "Extra Large", "超大", "Extra Large", "特大"}};
        for (const Preset& p : presets) {
            auto* b = new QToolButton;
            b->setObjectName(QStringLiteral("size_") + QLatin1String(p.key));
            b->setText(tr2(p.en, p.zh));
            b->setToolTip(tr2(p.tipEn, p.tipZh));
            b->setAccessibleName(b->text());
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            const bool on = m.activeFontScale && std::abs(*m.activeFontScale - p.scale) < 0.01;
            b->setCheckable(true);
            b->setChecked(on);
            b->setStyleSheet(QStringLiteral("QToolButton { font-size: 11px; font-weight: %1; color: %2; background: %3;"
                                            " border: 1px solid %4; border-radius: 4px; padding: 3px 0; }")
                                 .arg(on ? 800 : 600)
                                 .arg(ink.name(), on ? rgba(ink, 0.12) : QStringLiteral("transparent"), rgba(ink, 0.25)));
            const double scale = p.scale;
            auto f = act.fontSize;
            QObject::connect(b, &QToolButton::clicked, b, [f, scale, closeAll] {
                if (f) f(scale);
                closeAll();
            });
            h->addWidget(b);
        }
        widgetRow(row, QStringLiteral("fontSizeRow"));
    }
    format->addSeparator();
    entry(format, tr2("Clear Formatting", "清除格式"), m.hasSelection, call(act.format, QStringLiteral("clear")),
          QStringLiteral("clear"));

    // Paragraph: the heading levels (the current one checked), lists, quote, fold and alignment.
    QMenu* para = sub(tr2("Paragraph", "段落"), QStringLiteral("paragraph"), 200);
    for (int level = 1; level <= 6; ++level)
        entry(para, localizedOrEnglish(QStringLiteral("Heading %1"), QStringLiteral("标题 %1")).arg(level), true,
              call(act.heading, level), QStringLiteral("h%1").arg(level), m.headingLevel == level);
    entry(para, tr2("Normal Text", "正文"), true, call(act.heading, 0), QStringLiteral("h0"), m.headingLevel == 0);
    para->addSeparator();
    struct Item {
        const char* id;
        const char *en, *zh;
    };
    auto items = [&](QMenu* into, std::initializer_list<Item> list, const std::function<void(const QString&)>& f,
                     const std::function<bool(const QString&)>& can) {
        for (const Item& i : list) {
            if (!i.id) {
                into->addSeparator();
                continue;
            }
            const QString id = QString::fromLatin1(i.id);
            entry(into, tr2(i.en, i.zh), !can || can(id), call(f, id), id);
        }
    };
    items(para,
          {{"bullet", "Bullet List", "无序列表"}, {"ordered", "Numbered List", "有序列表"}, {"task", "Checklist", "任务列表"},
           {nullptr, nullptr, nullptr}, {"quote", "Blockquote", "引用"}, {"fold", "Collapsible Block", "折叠块"},
           {nullptr, nullptr, nullptr}, {"align-left", "Align Left", "左对齐"}, {"align-center", "Align Center", "居中"},
           {"align-right", "Align Right", "右对齐"}, {"align-justify", "Justify", "两端对齐"}},
          act.paragraph, {});

    QMenu* insert = sub(tr2("Insert", "插入"), QStringLiteral("insert"), 220);
    items(insert,
          {{"link", "Link", "链接"}, {"image", "Image", "图片"}, {"inline-code", "Inline Code", "行内代码"},
           {"hr", "Horizontal Rule", "分隔线"}, {nullptr, nullptr, nullptr}, {"table", "Table", "表格"},
           {"code-block", "Code Block", "代码块"}, {"attachment", "Attachment", "附件"}, {"math", "Math Formula", "数学公式"},
           {"formula-editor", "Formula Editor", "公式编辑器"}, {nullptr, nullptr, nullptr}, {"diagram", "Diagram", "流程图"},
           {"whiteboard", "Whiteboard", "白板"}, {"drawing", "Drawing", "画板"}, {nullptr, nullptr, nullptr},
           {"decorations", "Decorations", "装饰"}},
          act.insert, act.canInsert);

    if (m.aiAvailable && act.ai) {
        // The menu closes before a dialog or the suggestion panel opens.
        QMenu* ai = sub(tr2("AI Operations", "AI 操作"), QStringLiteral("ai"), 220);
        const auto aiEntry = [&](const char* id, const char* en, const char* zh, bool enabled) {
            const QString key = QString::fromLatin1(id);
            auto run = act.ai;
            entry(ai, tr2(en, zh), enabled && m.aiMaySend, [run, key, guard] {
                if (guard) guard->close();
                QTimer::singleShot(0, [run, key] { run(key); });
            }, key);
        };
        const bool sel = m.hasSelection;
        aiEntry("continueWriting", "Continue Writing", "续写", true);
        aiEntry("rewrite", "Rewrite", "改写", sel);
        aiEntry("translate", "Translate", "翻译", sel);
        aiEntry("summarize", "Summarize", "总结", sel);
        aiEntry("explain", "Explain", "解释", sel);
        ai->addSeparator();
        aiEntry("custom", "Custom Instruction", "自定义指令", sel);
        ai->addSeparator();
        aiEntry("aiTemplate", "AI Template...", "AI 模板...", true);
        aiEntry("extractActionItems", "Extract Action Items", "提取行动项", true);
        aiEntry("extractKeyPoints", "Extract Key Points", "提取要点", true);
        aiEntry("extractOutline", "Generate Outline", "生成大纲", true);
        aiEntry("extractSummaryCard", "Summary Card", "摘要卡片", true);
    }
    if (m.orderedItemHasStart) {
        QMenu* list = sub(tr2("List Number", "列表编号"), QStringLiteral("listNumber"), 200);
        entry(list, tr2("Continue Numbering", "继续编号"), *m.orderedItemHasStart, call(act.listStart, std::optional<int>()),
              QStringLiteral("continue"));
        entry(list, tr2("Restart at 1", "从 1 开始"), true, call(act.listStart, std::optional<int>(1)), QStringLiteral("restart"));
        list->addSeparator();
        // Both menus close before the dialog opens.
        auto dialog = act.listStartDialog;
        entry(list, tr2("Set Start Value...", "设置起始值..."), true,
              dialog ? std::function<void()>([dialog, guard] {
                  if (guard) guard->close();
                  QTimer::singleShot(0, dialog);
              })
                     : std::function<void()>(),
              QStringLiteral("setStart"));
    }
    if (m.taskHasReminder) {
        // The menu closes before the dialog opens.
        auto remind = act.taskReminder;
        entry(menu, *m.taskHasReminder ? tr2("Edit Reminder...", "编辑提醒...") : tr2("Set Reminder...", "设置提醒..."), true,
              remind ? std::function<void()>([remind, guard] {
                  if (guard) guard->close();
                  QTimer::singleShot(0, remind);
              })
                     : std::function<void()>(),
              QStringLiteral("taskReminder"));
    }
    menu->addSeparator();
    entry(menu, tr2("Find & Replace", "查找替换"), true, call(act.note, QStringLiteral("find")), QStringLiteral("find"));
    entry(menu, tr2("Print Note", "打印笔记"), m.canPrint, call(act.note, QStringLiteral("print")), QStringLiteral("print"));
    entry(menu, tr2("Export...", "导出..."), m.canExport, call(act.note, QStringLiteral("export")), QStringLiteral("export"));
    entry(menu, tr2("Version History", "版本历史"), m.canShowHistory, call(act.note, QStringLiteral("history")), QStringLiteral("history"));

    menu_ = menu;
    // Placed inside the window (the screen when there is none).
    QWidget* top = window ? window->window() : nullptr;
    const QRect area = top ? QRect(top->mapToGlobal(QPoint(0, 0)), top->size()) : QRect(globalPos, QSize(kWidth, 1000));
    const MenuPlacement place = placeContextMenu(globalPos - area.topLeft(), area.size(), kWidth, menu->sizeHint().height(),
                                                 kEdge, area.height() - kEdge);
    if (place.scrolls) menu->setFixedHeight(place.rect.height());
    menu->popup(area.topLeft() + place.rect.topLeft());
}

void EditorContextMenu::close() {
    if (menu_) menu_->close();
    menu_ = nullptr;
}

}  // namespace skerrow::rich
