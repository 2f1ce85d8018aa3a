#include "config/s.h"
#include "core/tags/tag_domain.h"
#include "core/tags/tag_icon_catalog.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style_presets.h"
#include "test_support.h"
#include "test_vault.h"
#include "ui/tag_center/dialogs/tag_style_editor.h"
#include "ui/tag_center/dialogs/tag_style_editor_tabs.h"
#include "widgets/color_swatch.h"
#include "widgets/qvtag_chip.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class TagStyleEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        service().resetForTesting();
        run(service().loadForVault(vault.path()));
        run(service().createTag(s("Roadmap"), s("roadmap")));
        run(service().flushWrites());
        QFile::remove(vault.file(s("tag_graph_v2.json")));
        QFile::remove(vault.file(s("tag_styles_v2.json")));
        QCoreApplication::processEvents();  // the set-up's own events
        connection = QObject::connect(&service().events(), &TagEvents::updates,
                                      [this](const TagUpdateEvent& e) { events.push_back(e); });
    }
    void TearDown() override {
        QObject::disconnect(connection);
        run(service().flushWrites());
        service().resetForTesting();
    }
    TagServiceV2& service() { return service_; }
    TagServiceV2 service_;

    // Saves through the button and waits for the dialog to close.
    void saveAndWait(TagStyleEditor& editor) {
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.outcome().has_value(); }, 10000));
        run(service().flushWrites());
        QCoreApplication::processEvents();
    }
    QString storedStyle(const QString& tagId = s("roadmap")) {
        const json::Object doc = json::parseObject(QString::fromUtf8(test::readFile(vault.file(s("tag_styles_v2.json")))));
        return json::write(doc.at(json::str(tagId)));
    }
    bool written() { return QFileInfo::exists(vault.file(s("tag_styles_v2.json"))) ||
                            QFileInfo::exists(vault.file(s("tag_graph_v2.json"))); }

    ScopedLocalization loc{s("en")};
    test::TempDir vault;
    QList<TagUpdateEvent> events;
    QMetaObject::Connection connection;
};

}  // namespace

TEST_F(TagStyleEditorTest, SaveWritesStyleAliasesAndDescriptionInOrder) {
    TagStyleEditor editor(service(), s("roadmap"));
    editor.show();
    EXPECT_EQ(editor.tagName(), s("Roadmap"));
    editor.rulesTab()->aliasesField()->setPlainText(s("  plan \n\n  road map  \n"));
    editor.rulesTab()->descriptionField()->setPlainText(s("   "));
    QTest::mouseClick(editor.styleTab()->variantButton(PillVariant::outlined), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_FALSE(written());  // nothing before the confirming button
    saveAndWait(editor);
    EXPECT_EQ(editor.outcome(), true);
    EXPECT_EQ(events, (QList<TagUpdateEvent>{TagUpdateEvent::styleUpdated(s("roadmap")),
                                             TagUpdateEvent::tagUpdated(s("roadmap")),
                                             TagUpdateEvent::tagUpdated(s("roadmap"))}));
    const auto tag = service().getTag(s("roadmap"));
    EXPECT_EQ(tag->aliases, (QStringList{s("plan"), s("road map")}));
    EXPECT_FALSE(tag->description);
    // The name guess it opened on becomes the tag's own style, with the variant changed.
    TagStyle expected = SmartPresets::suggestForName(s("Roadmap"));
    expected.variant = PillVariant::outlined;
    EXPECT_EQ(storedStyle(), json::write(expected.toJson()));
}

TEST_F(TagStyleEditorTest, CancelCloseAndDismissWriteNothing) {
    {
        TagStyleEditor editor(service(), s("roadmap"));
        editor.show();
        QTest::mouseClick(editor.styleTab()->variantButton(PillVariant::filled), Qt::LeftButton);
        QTest::mouseClick(editor.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(editor.outcome(), false);
    }
    {
        TagStyleEditor editor(service(), s("roadmap"));
        editor.show();
        QTest::mouseClick(editor.closeButton(), Qt::LeftButton);
        EXPECT_EQ(editor.outcome(), false);
    }
    {
        TagStyleEditor editor(service(), s("roadmap"));
        editor.show();
        QTest::keyClick(&editor, Qt::Key_Escape);
        EXPECT_FALSE(editor.outcome());
        EXPECT_FALSE(editor.isVisible());
    }
    run(service().flushWrites());
    EXPECT_FALSE(written());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(TagStyleEditorTest, ResetToDefaultThenSaveStoresThePlainStyle) {
    TagStyle st = TagStyle::semanticStyle(SemanticColor::danger, TagIcon::material(s("star")));
    st.glowIntensity = 0.3;
    run(service().setStyle(s("roadmap"), st));
    TagStyleEditor editor(service(), s("roadmap"));
    editor.show();
    editor.rulesTab()->descriptionField()->setPlainText(s("kept"));
    QTest::mouseClick(editor.resetButton(), Qt::LeftButton);
    EXPECT_EQ(editor.previewChip()->options().style, TagStyle());
    saveAndWait(editor);
    EXPECT_EQ(storedStyle(), s(R"({"variant":"soft"})"));
    EXPECT_EQ(service().getTag(s("roadmap"))->description, s("kept"));
}

TEST_F(TagStyleEditorTest, DynamicRulesOnlyWhereSomethingDiffers) {
    TagStyleEditor editor(service(), s("roadmap"));
    editor.show();
    RulesInfoTab* rules = editor.rulesTab();
    EXPECT_FALSE(rules->dynamicGroups()->isVisibleTo(rules));
    QTest::mouseClick(rules->dynamicHeader(), Qt::LeftButton);
    EXPECT_TRUE(rules->dynamicGroups()->isVisibleTo(rules));
    EXPECT_TRUE(editor.draft().dynamicEnabled);
    EXPECT_FALSE(editor.buildCurrentStyle().toJson().contains("dynamic"));  // all at their start values

    rules->inheritBox()->click();
    rules->pulseBox()->click();
    QTest::keyClicks(rules->hoursField(), s("12"));
    EXPECT_EQ(editor.draft().urgentWithinHours, 12);
    rules->hoursField()->selectAll();
    QTest::keyClicks(rules->hoursField(), s("x"));
    EXPECT_FALSE(editor.draft().urgentWithinHours);
    EXPECT_TRUE(rules->hoursField()->text().isEmpty());
    rules->overduePicker()[1]->click();  // danger
    rules->completedOpacitySlider()->setValue(9);  // 1.0: removed
    EXPECT_FALSE(editor.draft().completedOpacity);
    rules->completedOpacitySlider()->setValue(3);
    EXPECT_DOUBLE_EQ(*editor.draft().completedOpacity, 0.4);
    EXPECT_EQ(json::write(editor.buildCurrentStyle().dynamic->toJson()),
              s(R"({"time_based":{"overdue_color":"danger","pulse_when_urgent":true},)"
                R"("state_based":{"completed_opacity":0.4,"completed_strikethrough":false},)"
                R"("hierarchy_based":{"inherit_from_parent":false,"show_depth_indicator":false}})"));
    // Closing the section switches the rules off; the fields keep their values.
    QTest::mouseClick(rules->dynamicHeader(), Qt::LeftButton);
    EXPECT_FALSE(editor.buildCurrentStyle().dynamic);
    EXPECT_TRUE(editor.draft().pulseWhenUrgent);
    saveAndWait(editor);
    EXPECT_FALSE(storedStyle().contains(s("dynamic")));
}

TEST_F(TagStyleEditorTest, ArchivedOpacityIsCarriedThrough) {
    TagStyle st;
    st.dynamic = DynamicStyle{std::nullopt, StateBasedStyle{std::nullopt, false, 0.5}, std::nullopt};
    run(service().setStyle(s("roadmap"), st));
    TagStyleEditor editor(service(), s("roadmap"));
    EXPECT_TRUE(editor.draft().dynamicEnabled);
    saveAndWait(editor);
    EXPECT_EQ(storedStyle(), s(R"({"variant":"soft","dynamic":{"state_based":{"completed_strikethrough":false,"archived_opacity":0.5}}})"));
}

TEST_F(TagStyleEditorTest, TextureSlidersStoreWhatDiffersFromTheChipDefaults) {
    TagStyleEditor editor(service(), s("roadmap"));
    editor.show();
    TextureTab* t = editor.textureTab();
    t->moveSlider(TextureTab::opacity, 8);
    EXPECT_FALSE(editor.draft().opacity);
    t->moveSlider(TextureTab::opacity, 7);
    EXPECT_DOUBLE_EQ(*editor.draft().opacity, 0.9);
    EXPECT_EQ(t->slider(TextureTab::opacity).value->text(), s("90%"));
    t->moveSlider(TextureTab::borderWidth, 1);  // 1.0
    EXPECT_FALSE(editor.draft().borderWidth);
    t->moveSlider(TextureTab::borderWidth, 2);
    EXPECT_DOUBLE_EQ(*editor.draft().borderWidth, 1.5);
    EXPECT_TRUE(t->slider(TextureTab::borderWidth).reset->isVisibleTo(t));
    t->moveSlider(TextureTab::borderRadius, 6);
    EXPECT_EQ(editor.draft().borderRadius, 6.0);
    EXPECT_FALSE(t->slider(TextureTab::borderRadius).reset->isVisibleTo(t));
    t->moveSlider(TextureTab::glow, 0);
    EXPECT_FALSE(editor.draft().glowIntensity);
    t->fontSizeOptions()[2]->click();
    EXPECT_EQ(editor.draft().fontScale, 1.15);
    t->fontSizeOptions()[1]->click();
    EXPECT_FALSE(editor.draft().fontScale);

    // A semantic answer for the background is stored as its hex for the app's brightness.
    t->askCustomColor = [](std::optional<QString>) -> QCoro::Task<std::optional<std::variant<SemanticColor, QString>>> {
        co_return std::variant<SemanticColor, QString>(SemanticColor::danger);
    };
    run(t->pickOverride(true));
    EXPECT_EQ(editor.draft().bgHex, s("#DC2626"));
    EXPECT_TRUE(t->backgroundSwatch()->isVisibleTo(t));
    t->backgroundClear()->click();
    EXPECT_FALSE(editor.draft().bgHex);

    // A stored scale no option names shows none selected.
    editor.draft().fontScale = 1.3;
    editor.changed();
    for (auto* b : t->fontSizeOptions()) EXPECT_FALSE(b->isChecked());
}

TEST_F(TagStyleEditorTest, StyleTabPresetsShapesColoursAndIcons) {
    TagStyleEditor editor(service(), s("roadmap"));
    editor.show();
    StyleTab* st = editor.styleTab();
    // A preset keeps the rules and the custom emoji field.
    editor.draft().dynamicEnabled = true;
    editor.draft().pulseWhenUrgent = true;
    st->customEmojiField()->setText(s("🦄"));
    ASSERT_EQ(st->presetTiles().size(), 20);
    st->presetTiles()[0]->click();
    EXPECT_EQ(editor.draft().variant, PillVariant::filled);
    EXPECT_EQ(editor.draft().semanticColor, SemanticColor::work);
    EXPECT_TRUE(editor.draft().pulseWhenUrgent);
    EXPECT_EQ(st->customEmojiField()->text(), s("🦄"));

    editor.draft().borderRadius = 10;
    st->shapeButton(PillShape::capsule)->click();
    EXPECT_EQ(editor.draft().shape, PillShape::capsule);
    EXPECT_FALSE(editor.draft().borderRadius);

    st->variantButton(PillVariant::gradient)->click();
    EXPECT_FALSE(st->colorSection()->isVisibleTo(st));
    EXPECT_TRUE(st->gradientSection()->isVisibleTo(st));
    st->gradientTiles()[1]->click();
    EXPECT_TRUE(st->gradientTiles()[1]->isChecked());
    st->variantButton(PillVariant::soft)->click();
    EXPECT_TRUE(st->colorSection()->isVisibleTo(st));
    EXPECT_TRUE(editor.draft().gradient);  // kept behind the hidden section

    // A quick colour and a hex colour both show a marked circle.
    editor.draft().colorHex = s("#123456");
    editor.changed();
    EXPECT_TRUE(st->quickColors()[6]->isMarked());  // work
    EXPECT_TRUE(st->extraColor()->isVisibleTo(st) && st->extraColor()->isMarked());
    st->quickColors()[4]->click();
    EXPECT_EQ(editor.draft().semanticColor, SemanticColor::danger);
    EXPECT_FALSE(editor.draft().colorHex);

    st->askCustomColor = [](std::optional<QString>, std::optional<SemanticColor>)
        -> QCoro::Task<std::optional<std::variant<SemanticColor, QString>>> {
        co_return std::variant<SemanticColor, QString>(s("#abcdef"));
    };
    run(st->pickCustomColor());
    EXPECT_EQ(editor.draft().colorHex, s("#abcdef"));
    EXPECT_FALSE(editor.draft().semanticColor);

    // Icons: a common tile, the custom field, and the selector's answers.
    st->commonIconTiles()[0]->click();
    EXPECT_EQ(editor.draft().icon, TagIcon::material(s("star")));
    st->customEmojiField()->setFocus();
    st->customEmojiField()->end(false);
    QInputMethodEvent typed;  // emoji arrive through the input method
    typed.setCommitString(s("🐙🦑"));
    QApplication::sendEvent(st->customEmojiField(), &typed);
    EXPECT_EQ(editor.draft().icon, TagIcon::emoji(s("🦄🐙🦑")));
    st->askIcon = [](TagIcon) -> QCoro::Task<std::optional<TagIcon>> { co_return TagIcon::emoji(s("⭐")); };
    run(st->pickIcon());
    EXPECT_TRUE(st->customEmojiField()->text().isEmpty());
    st->askIcon = [](TagIcon) -> QCoro::Task<std::optional<TagIcon>> { co_return TagIcon::emoji(s("🦔")); };
    run(st->pickIcon());
    EXPECT_EQ(st->customEmojiField()->text(), s("🦔"));
    st->askIcon = [](TagIcon) -> QCoro::Task<std::optional<TagIcon>> { co_return std::nullopt; };
    run(st->pickIcon());
    EXPECT_EQ(editor.draft().icon, TagIcon::emoji(s("🦔")));
    QTest::mouseClick(st->clearIconButton(), Qt::LeftButton);
    EXPECT_EQ(editor.draft().icon.type, TagIconType::none);
    EXPECT_EQ(st->customEmojiField()->text(), s("🦔"));
    EXPECT_FALSE(written());
}

TEST_F(TagStyleEditorTest, SaveAsPresetAndTheAiSuggestion) {
    auto& presets = TagStylePresetManager::instance();
    presets.resetForTesting();
    TagStyleEditor editor(service(), s("roadmap"));
    editor.show();
    StyleTab* st = editor.styleTab();
    st->askPresetName = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    run(st->saveAsPreset());
    EXPECT_TRUE(presets.presets().isEmpty());
    st->askPresetName = []() -> QCoro::Task<std::optional<QString>> { co_return s("Mine"); };
    run(st->saveAsPreset());
    ASSERT_EQ(presets.presets().size(), 1);
    EXPECT_EQ(presets.presets()[0].name, s("Mine"));
    EXPECT_EQ(editor.snack()->text(), s("Preset saved"));

    // The guess for "Roadmap" is what the editor opened on, so a preset of another colour is applied.
    const auto before = editor.draft().semanticColor;
    st->aiButton()->click();
    EXPECT_NE(editor.draft().semanticColor, before);
    EXPECT_EQ(editor.snack()->text(), s("AI style suggestion applied"));
    EXPECT_FALSE(written());
}

TEST_F(TagStyleEditorTest, PreviewToggleChangesOnlyThePreview) {
    TagStyleEditor editor(service(), s("roadmap"));
    editor.show();
    const Brightness app = editor.appBrightness();
    const TagStyle style = editor.buildCurrentStyle();
    QTest::mouseClick(editor.previewToggle(), Qt::LeftButton);
    EXPECT_NE(editor.previewChip()->brightness(), app);
    EXPECT_EQ(editor.appBrightness(), app);
    EXPECT_EQ(editor.buildCurrentStyle(), style);
}

TEST_F(TagStyleEditorTest, UnknownTagOpensWithItsIdAndSavesOnlyTheStyle) {
    TagStyleEditor editor(service(), s("ghost-urgent"));
    EXPECT_EQ(editor.tagName(), s("ghost-urgent"));
    EXPECT_EQ(editor.draft().semanticColor, SemanticColor::danger);  // guessed from the id
    saveAndWait(editor);
    EXPECT_FALSE(service().getTag(s("ghost-urgent")));
    EXPECT_TRUE(storedStyle(s("ghost-urgent")).contains(s("danger")));
}

TEST_F(TagStyleEditorTest, ChineseTextsAndAPicture) {
    ScopedLocalization zh(s("zh"));
    TagStyle st = TagStyle::semanticStyle(SemanticColor::personal, TagIcon::material(s("rocket")));
    st.glowIntensity = 0.4;
    run(service().setStyle(s("roadmap"), st));
    TagStyleEditor editor(service(), s("roadmap"));
    editor.show();
    EXPECT_EQ(editor.saveButton()->text(), s("保存"));
    EXPECT_EQ(editor.tabs()->tabText(2), s("规则与信息"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    const QString dir = qEnvironmentVariable("SKERROW_SCREENSHOT_DIR");
    for (int tab = 0; tab < 3; ++tab) {
        editor.tabs()->setCurrentIndex(tab);
        if (tab == 2) QTest::mouseClick(editor.rulesTab()->dynamicHeader(), Qt::LeftButton);
        QCoreApplication::processEvents();
        const QImage picture = editor.grab().toImage();
        EXPECT_FALSE(picture.isNull());
        if (!dir.isEmpty()) picture.save(QDir(dir).filePath(QStringLiteral("tag_style_editor_%1.png").arg(tab)));
    }
}

namespace {

// The editor outlives the vault it edits (the vault was switched or locked meanwhile): its tag
// service went with the vault, so Save must not reach it.
TEST(TagStyleEditorInAVault, SavingAfterTheVaultClosedWritesNothingAndSaysSo) {
    test::TestVault vault;
    TagServiceV2& tags = vault.session().tags();
    run(tags.createTag(s("Roadmap"), s("roadmap")));
    run(tags.flushWrites());
    const QString styles = vault.path() + s("/tag_styles_v2.json");
    const bool stylesBefore = QFileInfo::exists(styles);
    TagStyleEditor editor(tags, s("roadmap"));
    editor.bindToSession(VaultSession::currentShared());
    editor.draft().colorHex = s("#ff0000");
    vault.close();
    QCoreApplication::processEvents();  // the closed session's services are freed here
    run(editor.save());
    EXPECT_EQ(editor.snack()->text(), s("The vault was closed; the style was not saved"));
    EXPECT_FALSE(editor.outcome().has_value());
    EXPECT_EQ(QFileInfo::exists(styles), stylesBefore);
}

}  // namespace

TEST_F(TagStyleEditorTest, NoTallerThanTheWindowItStandsOver) {
    QWidget window;
    window.resize(900, 560);
    TagStyleEditor low(service(), s("roadmap"), &window);
    EXPECT_LE(low.height(), 520);
    EXPECT_LE(low.maximumHeight(), 520);
    window.resize(900, 1000);
    TagStyleEditor tall(service(), s("roadmap"), &window);
    EXPECT_EQ(tall.height(), 700);
}
