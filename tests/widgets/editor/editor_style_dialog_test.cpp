// The editor style dialog: what each scope sends and when, the compound controls, and the
// dialog's controls named in both languages.

#include "config/s.h"
#include "services/tabs/kind_styles.h"
#include "widgets/editor/editor_style_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

struct Sent {
    QList<EditorStylePick> picks;
    QList<NoteStyleOverride> notes;
    QList<std::optional<NoteStyleOverride>> kinds;
};

EditorStyleModel::Inputs inputs(Sent& sent, StyleScope scope = StyleScope::global) {
    EditorStyleModel::Inputs in;
    in.opening.fontSize = 16;
    in.opening.lineHeight = 1.5;
    in.opening.fontColorHex = QStringLiteral("#333333");
    in.opening.paperColorHex = QStringLiteral("#FFFFFF");
    in.opening.paperStyle = QStringLiteral("blank");
    in.opening.lineColorHex = QStringLiteral("#E0E0E0");
    in.opening.lineStyle = QStringLiteral("solid");
    in.initialScope = scope;
    in.kind = NoteKind::task;
    in.suggestedKindStyle = tabs::recommendedKindStyle(NoteKind::task);
    in.onPick = [&sent](const EditorStylePick& p) { sent.picks << p; };
    in.onNoteStyle = [&sent](const NoteStyleOverride& o) { sent.notes << o; };
    in.onKindTheme = [&sent](const std::optional<NoteStyleOverride>& o) { sent.kinds << o; };
    return in;
}

}  // namespace

TEST(EditorStyleModel, TheGlobalScopeSendsAtOnceButTheFontColourWaitsForApply) {
    ScopedLocalization language(QStringLiteral("en"));
    Sent sent;
    EditorStyleModel m(inputs(sent));
    m.setFontSize(20);
    ASSERT_EQ(sent.picks.size(), 1);
    EXPECT_EQ(sent.picks[0].fontSize, 20);
    m.setFontColor(QStringLiteral("#112233"));
    EXPECT_EQ(sent.picks.size(), 1);
    EXPECT_FALSE(m.apply());  // the dialog stays open
    ASSERT_EQ(sent.picks.size(), 2);
    EXPECT_EQ(sent.picks[1].fontColorHex, QStringLiteral("#112233"));
    EXPECT_FALSE(sent.picks[1].fontFamily);  // the system font
    EXPECT_TRUE(sent.notes.isEmpty());
    EXPECT_TRUE(sent.kinds.isEmpty());
}

TEST(EditorStyleModel, TheNoteScopeSendsOnlyOnApplyOverItsBaseline) {
    ScopedLocalization language(QStringLiteral("en"));
    struct Case {
        const char* name;
        std::optional<NoteStyleOverride> noteOverride;
        std::function<void(EditorStyleModel&)> edit;
        NoteStyleOverride expected;
    };
    NoteStyleOverride sepia;
    sepia.paperColorHex = QStringLiteral("#F4ECD8");
    NoteStyleOverride green;
    green.paperColorHex = QStringLiteral("#C7EDCC");
    NoteStyleOverride sepiaBigger = sepia;
    sepiaBigger.fontSize = 22;
    NoteStyleOverride capped;
    capped.fontSize = 80;
    const Case cases[] = {
        {"new paper colour", std::nullopt, [](EditorStyleModel& m) { m.setPaperColor(QStringLiteral("#C7EDCC")); }, green},
        {"size over an own paper", sepia, [](EditorStyleModel& m) { m.setFontSize(22); }, sepiaBigger},
        {"cleared, then edited", sepia,
         [](EditorStyleModel& m) {
             m.clearNoteStyle();
             m.setFontSize(30);
         },
         NoteStyleOverride()},
        {"unchanged", std::nullopt, [](EditorStyleModel&) {}, NoteStyleOverride()},
    };
    for (const Case& c : cases) {
        Sent sent;
        EditorStyleModel::Inputs in = inputs(sent, StyleScope::note);
        in.noteOverride = c.noteOverride;
        EditorStyleModel m(std::move(in));
        c.edit(m);
        EXPECT_TRUE(sent.notes.isEmpty()) << c.name;
        EXPECT_TRUE(m.apply()) << c.name;
        ASSERT_EQ(sent.notes.size(), 1) << c.name;
        EXPECT_EQ(sent.notes[0], c.expected) << c.name;
        EXPECT_TRUE(sent.picks.isEmpty()) << c.name;  // the global settings stay
    }

    // A size of 90 opens at 80, and 80 differs from 90.
    Sent sent;
    EditorStyleModel::Inputs in = inputs(sent, StyleScope::note);
    in.opening.fontSize = 90;
    EditorStyleModel m(std::move(in));
    EXPECT_EQ(m.controls().fontSize, 80);
    m.apply();
    ASSERT_EQ(sent.notes.size(), 1);
    EXPECT_EQ(sent.notes[0], capped);
}

// Only the opening value is clamped to 12..80; a later change keeps its exact value, so the
// slider's 10 and 11 (and fractions) are sent and stored as they are.
TEST(EditorStyleModel, OnlyTheOpeningFontSizeIsClampedAndChangesKeepTheirExactValue) {
    ScopedLocalization language(QStringLiteral("en"));
    for (auto [opened, shown] : {std::pair{90.0, 80.0}, std::pair{8.0, 12.0}, std::pair{16.0, 16.0}}) {
        Sent sent;
        EditorStyleModel::Inputs in = inputs(sent);
        in.opening.fontSize = opened;
        EditorStyleModel m(in);
        EXPECT_EQ(m.controls().fontSize, shown) << opened;
    }
    Sent sent;
    EditorStyleModel global(inputs(sent));
    for (double size : {10.0, 11.0, 15.6, 48.0}) {
        global.setFontSize(size);
        ASSERT_FALSE(sent.picks.isEmpty());
        EXPECT_EQ(sent.picks.back().fontSize, size);
    }
    Sent noteSent;
    EditorStyleModel note(inputs(noteSent, StyleScope::note));
    note.setFontSize(11);
    note.apply();
    ASSERT_EQ(noteSent.notes.size(), 1);
    EXPECT_EQ(noteSent.notes[0].fontSize, 11.0);
}

TEST(EditorStyleModel, TheKindScopeRestoresTheSuggestedStyleOrClearsIt) {
    ScopedLocalization language(QStringLiteral("en"));
    Sent sent;
    EditorStyleModel defaults(inputs(sent, StyleScope::kind));
    defaults.restoreKindDefaults();
    EXPECT_TRUE(defaults.apply());
    ASSERT_EQ(sent.kinds.size(), 1);
    ASSERT_TRUE(sent.kinds[0]);
    EXPECT_EQ(sent.kinds[0]->fontColorHex, QStringLiteral("#3D2800"));
    EXPECT_EQ(sent.kinds[0]->paperColorHex, QStringLiteral("#FFF8F0"));
    EXPECT_EQ(sent.kinds[0]->paperStyle, QStringLiteral("line"));

    EditorStyleModel cleared(inputs(sent, StyleScope::kind));
    cleared.clearKindStyle();
    cleared.apply();
    ASSERT_EQ(sent.kinds.size(), 2);
    EXPECT_FALSE(sent.kinds[1]);
}

TEST(EditorStyleModel, PresetsPatternsAndScopeSwitches) {
    ScopedLocalization language(QStringLiteral("en"));
    Sent sent;
    EditorStyleModel m(inputs(sent, StyleScope::note));
    m.choosePreset(1);  // Writing: ruled paper, text lines not underlined
    EXPECT_EQ(m.controls().paperStyle, QStringLiteral("line"));
    EXPECT_EQ(m.controls().paperColorHex, QStringLiteral("#FAF8F1"));
    EXPECT_EQ(m.controls().fontSize, 18);
    EXPECT_FALSE(m.controls().lined);
    m.setLineStyle(QStringLiteral("wavy"));
    m.choosePaperPattern(QStringLiteral("line"));
    EXPECT_TRUE(m.controls().lined);
    EXPECT_EQ(m.controls().lineStyle, QStringLiteral("solid"));
    m.choosePaperPattern(QStringLiteral("grid"));
    EXPECT_FALSE(m.controls().lined);
    // Back to all notes: the controls return to the opening values and nothing is sent.
    m.setScope(StyleScope::global);
    EXPECT_EQ(m.controls().paperStyle, QStringLiteral("blank"));
    EXPECT_EQ(m.controls().fontSize, 16);
    EXPECT_TRUE(sent.picks.isEmpty());
    EXPECT_TRUE(sent.notes.isEmpty());
}

TEST(EditorStyleDialog, ItsControlsAreNamedInTheUsersLanguageAndApplyClosesANoteScope) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(locale));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        Sent sent;
        EditorStyleDialog dialog(inputs(sent, StyleScope::note), QStringLiteral("#FFFFFF"));
        EXPECT_EQ(dialog.windowTitle(), zh ? QStringLiteral("页面设置") : QStringLiteral("Page Settings"));
        for (QWidget* w : dialog.findChildren<QWidget*>()) {
            if ((qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QDoubleSpinBox*>(w) ||
                 qobject_cast<QCheckBox*>(w)) &&
                !w->objectName().isEmpty()) {
                EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
            }
        }
        EXPECT_EQ(dialog.scopeButton(2)->accessibleName(), zh ? QStringLiteral("本篇笔记") : QStringLiteral("This Note"));
        EXPECT_TRUE(dialog.scopeButton(2)->isChecked());
        auto* paper = dialog.findChild<QComboBox*>(QStringLiteral("paperStyle"));
        ASSERT_NE(paper, nullptr);
        EXPECT_EQ(paper->count(), 6);
        EXPECT_EQ(paper->itemText(1), zh ? QStringLiteral("横线") : QStringLiteral("Lined"));
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("lineStyle"))->count(), 19);
        auto* size = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("fontSize"));
        size->setValue(24);
        EXPECT_TRUE(sent.notes.isEmpty());
        dialog.show();
        dialog.applyButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_EQ(sent.notes.size(), 1);
        EXPECT_EQ(sent.notes[0].fontSize, 24.0);
        // The scope row switches to all notes: a change is sent at once.
        EditorStyleDialog global(inputs(sent, StyleScope::note), QStringLiteral("#1E1E1E"));
        global.scopeButton(0)->click();
        global.findChild<QDoubleSpinBox*>(QStringLiteral("fontSize"))->setValue(30);
        ASSERT_FALSE(sent.picks.isEmpty());
        EXPECT_EQ(sent.picks.back().fontSize, 30);
    }
}
