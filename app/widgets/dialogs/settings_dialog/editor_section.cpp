#include "config/s.h"
#include "l10n/app_localizations.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

namespace skerrow {

using namespace settings_rows;

void buildEditorSection(SettingsPage& page) {
    const AppLocalizations& t = S::current();
    const AppSettings& s = page.s();
    SettingsDialog* dialog = &page.dialog();
    const bool dev = s.devModeEnabled;
    SettingsCard* card = page.addCard(t.settings_section_editor());
    switchRow(card, t.settings_enable_welcome_panel(), t.settings_enable_welcome_panel_desc(), s.enableWelcomePanel,
              [dialog](bool on) { dialog->applyPatch({.enableWelcomePanel = on}); });
#if defined(Q_OS_MACOS) || defined(Q_OS_IOS)
    switchRow(card, t.settings_smart_punctuation(), t.settings_smart_punctuation_desc(), s.smartPunctuation,
              [dialog](bool on) { dialog->applyPatch({.smartPunctuation = on}); });
#endif
    switchRow(card, t.settings_editor_show_footer_stats(), t.settings_editor_show_footer_stats_desc(),
              s.editorShowFooterStats, [dialog](bool on) { dialog->applyPatch({.editorShowFooterStats = on}); });
    if (dev && !dialog->inputs().compactLayout)
        switchRow(card, t.settings_enable_multi_tab(), t.settings_enable_multi_tab_desc(), s.enableMultiTab,
                  [dialog](bool on) { dialog->applyPatch({.enableMultiTab = on}); });
    if (dev) {
        switchRow(card, t.settings_show_preview(), {}, s.previewVisible,
                  [dialog](bool on) { dialog->applyPatch({.previewVisible = on}); });
        card->addRow(new QLabel(t.settings_editor_choice(), card));
        auto mode = [dialog](const QString& v) {
            if (dialog->settings().previewMode != v) dialog->applyPatch({.previewMode = v});
        };
        radioRow(card, t.settings_markdown_preview(), t.settings_markdown_desc(), s.previewMode == QLatin1String("markdown"),
                 [mode] { mode(QStringLiteral("markdown")); });
        card->addRow(new QLabel(t.settings_wys_export(), card));
        comboRow(card, t.settings_export_timing(), {},
                 {{t.settings_export_on_idle(), QStringLiteral("onIdle")},
                  {t.settings_export_debounce_2s(), QStringLiteral("debounce2s")},
                  {t.settings_export_debounce_5s(), QStringLiteral("debounce5s")},
                  {t.settings_export_on_leave(), QStringLiteral("onLeaveOnly")}},
                 s.markdownExportPolicy, [dialog](const QString& v) {
                     if (dialog->settings().markdownExportPolicy != v) dialog->applyPatch({.markdownExportPolicy = v});
                 });
        auto* idle = new QWidget(card);
        auto* row = new QHBoxLayout(idle);
        row->setContentsMargins(0, 0, 0, 0);
        auto* slider = new QSlider(Qt::Horizontal, idle);
        slider->setRange(1, 15);  // 400 to 6000 ms in steps of 400
        slider->setValue(int(std::clamp<qint64>((s.markdownExportIdleMs + 200) / 400, 1, 15)));
        slider->setAccessibleName(t.settings_export_timing() + QStringLiteral(" (ms)"));
        auto* value = new QLabel(QStringLiteral("%1ms").arg(s.markdownExportIdleMs), idle);
        QObject::connect(slider, &QSlider::valueChanged, slider, [dialog, value](int step) {
            value->setText(QStringLiteral("%1ms").arg(step * 400));
            dialog->applyPatch({.markdownExportIdleMs = step * 400}, false);
        });
        row->addWidget(slider, 1);
        row->addWidget(value);
        card->addRow(idle);
        noteRow(card, s.markdownExportPolicy == QLatin1String("onLeaveOnly") ? t.settings_export_tip_leave()
                                                                             : t.settings_export_tip_idle());
        radioRow(card, t.settings_rich_editor(), t.settings_rich_desc(), s.previewMode == QLatin1String("wysiwyg"),
                 [mode] { mode(QStringLiteral("wysiwyg")); });
        card->addRow(new QLabel(t.settings_layout_mode(), card));
        auto layout = [dialog](const QString& v) {
            if (dialog->settings().editorLayoutMode != v) dialog->applyPatch({.editorLayoutMode = v});
        };
        radioRow(card, t.settings_layout_classic(), t.settings_layout_classic_desc(),
                 s.editorLayoutMode == QLatin1String("classic"), [layout] { layout(QStringLiteral("classic")); });
        radioRow(card, t.settings_layout_modern(), t.settings_layout_modern_desc(),
                 s.editorLayoutMode == QLatin1String("modern"), [layout] { layout(QStringLiteral("modern")); });
    }
    switchRow(card, t.settings_show_mini_toolbar(), t.settings_show_mini_toolbar_desc(), s.showMiniToolbar,
              [dialog](bool on) { dialog->applyPatch({.showMiniToolbar = on}); });
    QList<QPair<QString, QString>> styles{{t.list_style_simple(), QStringLiteral("simple")},
                                          {t.list_style_academic(), QStringLiteral("academic")}};
    // The Chinese legal numbering is offered only in the Chinese interface.
    if (S::current().localeName().startsWith(QLatin1String("zh")))
        styles.append({t.list_style_chinese(), QStringLiteral("chinese")});
    styles.append({t.list_style_numeric(), QStringLiteral("numeric")});
    styles.append({t.list_style_outline(), QStringLiteral("outline")});
    comboRow(card, t.settings_ordered_list_style(), {}, styles, s.orderedListStyle,
             [dialog](const QString& v) { dialog->applyPatch({.orderedListStyle = v}); });
    comboRow(card, t.settings_list_break_behavior(), {},
             {{t.list_break_heading_only(), QStringLiteral("headingOnly")},
              {t.list_break_block_level(), QStringLiteral("blockLevelOnly")},
              {t.list_break_any_non_list(), QStringLiteral("anyNonList")}},
             s.listBreakBehavior, [dialog](const QString& v) { dialog->applyPatch({.listBreakBehavior = v}); });
}

}  // namespace skerrow
