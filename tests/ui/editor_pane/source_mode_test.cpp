#include "ui/editor_pane/source_mode.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_print.h"
#include "ui/editor_pane/source_highlighter.h"
#include "ui/editor_pane/source_preview.h"
#include "utils/clock.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/toolbar/search_toolbar.h"
#include "widgets/toolbar/source_selection_toolbar.h"
#include "markdown/inline_markdown.h"
#include "quiet_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QUrl>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QFontMetricsF>
#include <QTest>
#include <QToolButton>
#include "widgets/rich_doc_editor/latex_preview.h"
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

struct CountingHost final : PaneHost {
    int changes = 0;
    QStringList renames;
    QStringList statuses;
    void noteChanged() override { ++changes; }
    bool renamesTitles() const override { return true; }
    void titleRenamed(const QString& oldTitle, const QString& newTitle) override { renames << oldTitle + QStringLiteral(" > ") + newTitle; }
    void status(SignalType type, const std::optional<QString>& message) override {
        if (type == SignalType::saved && message) statuses << *message;
    }
};

// Answers the link dialog as a user would, and keeps what it was asked.
class LinkDialogs final : public skerrow::test::QuietDialogs {
public:
    std::optional<rich::LinkDialogResult> answer;
    std::vector<LinkRequest> asked;
    QCoro::Task<std::optional<rich::LinkDialogResult>> askLink(QWidget*, LinkRequest r) override {
        asked.push_back(r);
        co_return answer;
    }
};

rich::LinkDialogResult linkAnswer(const char* type, const QString& target, const QString& text) {
    rich::LinkDialogResult r;
    r.type = QString::fromLatin1(type);
    r.target = target;
    r.text = text;
    return r;
}

class SourceModeTest : public ::testing::Test {
protected:
    std::unique_ptr<EditorPane> paneWith(const QString& text, const QString& title = QStringLiteral("Plain")) {
        note_ = std::make_shared<NoteEntry>(tmp_.file(QStringLiteral("plain.md")), NoteMeta(title, false, NoteKind::note, 0, {}), text);
        EditorPane::Inputs in;
        in.host = &host_;
        settings_.previewMode = QStringLiteral("markdown");
        in.settings = [this] { return settings_; };
        in.openLink = [this](const QString& target) { opened_ << target; };
        auto pane = std::make_unique<EditorPane>(note_, in);
        pane->resize(900, 640);
        pane->show();
        auto t = pane->load();
        EXPECT_TRUE(settle([&] { return pane->isLoaded(); }));
        return pane;
    }
    // "|" in text marks the caret.
    void placeCaret(EditorPane& pane, const QString& marked) {
        QString text = marked;
        const int caret = int(text.indexOf(QLatin1Char('|')));
        text.remove(QLatin1Char('|'));
        pane.sourceEdit()->setPlainText(text);
        pane.sourceMode()->resetLastText();
        QTextCursor c = pane.sourceEdit()->textCursor();
        c.setPosition(caret < 0 ? int(text.size()) : caret);
        pane.sourceEdit()->setTextCursor(c);
        pane.sourceEdit()->setFocus();
    }
    static QString shown(EditorPane& pane) {
        QString t = pane.sourceEdit()->toPlainText();
        const QTextCursor c = pane.sourceEdit()->textCursor();
        if (!c.hasSelection()) return t.insert(c.position(), QLatin1Char('|'));
        t.insert(c.selectionEnd(), QLatin1Char('}'));
        return t.insert(c.selectionStart(), QLatin1Char('{'));
    }

    AppSettings settings_;
    ScopedLocalization l10n_{QStringLiteral("en")};
    ScopedManualClock clock_;
    TempDir tmp_;
    CountingHost host_;
    std::shared_ptr<NoteEntry> note_;
    QStringList opened_;
};

}  // namespace

// Smart Enter, Tab and Shift+Tab, Ctrl+B and Ctrl+I, pressed as keys in the source field.
TEST_F(SourceModeTest, KeysContinueListsIndentAndFormat) {
    auto pane = paneWith(QString());
    struct Case {
        const char* in;
        std::function<void(QWidget*)> keys;
        const char* out;
    };
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { return [k, m](QWidget* w) { QTest::keyClick(w, k, m); }; };
    const Case cases[] = {
        {"- [x] done|", key(Qt::Key_Return), "- [x] done\n- [ ] |"},
        {"  * a|", key(Qt::Key_Return), "  * a\n  - |"},
        {"9. x|", key(Qt::Key_Return), "9. x\n10. |"},
        {"1) x|", key(Qt::Key_Return), "1) x\n|"},
        {"- |", key(Qt::Key_Return), "- \n- |"},
        {"- ab|cd", key(Qt::Key_Return), "- ab\n- |cd"},
        {"|- a", key(Qt::Key_Return), "\n|- a"},
        {"> q|", key(Qt::Key_Return), "> q\n|"},
        {"a|b", key(Qt::Key_Tab), "  a|b"},
        {"  a|b", key(Qt::Key_Backtab, Qt::ShiftModifier), "a|b"},
        {"say hel|lo", key(Qt::Key_B, Qt::ControlModifier), "say **{hello}**"},
        {"x |", key(Qt::Key_I, Qt::ControlModifier), "x *|*"},
    };
    for (const Case& c : cases) {
        placeCaret(*pane, QString::fromUtf8(c.in));
        c.keys(pane->sourceEdit());
        EXPECT_EQ(shown(*pane), QString::fromUtf8(c.out)) << c.in;
    }
    // The continuation reached the note as well, and one undo takes Enter and it away.
    placeCaret(*pane, QStringLiteral("- a|"));
    QTest::keyClick(pane->sourceEdit(), Qt::Key_Return);
    EXPECT_EQ(note_->text, QStringLiteral("- a\n- "));
    QTest::keyClick(pane->sourceEdit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(*pane), QStringLiteral("- a|"));
}

TEST_F(SourceModeTest, FindBarCountsMovesAndReplaces) {
    auto pane = paneWith(QStringLiteral("banana"));
    placeCaret(*pane, QStringLiteral("banana|"));
    QTest::keyClick(pane->sourceEdit(), Qt::Key_F, Qt::ControlModifier);
    SourceMode& mode = *pane->sourceMode();
    SearchToolbar* bar = mode.searchBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->replaceExpanded());
    // An empty field shows no counter.
    EXPECT_EQ(bar->counterText(), QString());
    QTest::keyClicks(bar->queryField(), QStringLiteral("a"));
    EXPECT_EQ(mode.matches(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(bar->counterText(), QStringLiteral("1/3"));
    EXPECT_EQ(shown(*pane), QStringLiteral("b{a}nana"));
    QTest::keyClick(bar->queryField(), Qt::Key_Return);
    EXPECT_EQ(bar->counterText(), QStringLiteral("2/3"));
    QTest::keyClick(bar->queryField(), Qt::Key_Return);
    QTest::keyClick(bar->queryField(), Qt::Key_Return);  // wraps to the first
    EXPECT_EQ(bar->counterText(), QStringLiteral("1/3"));
    QTest::keyClick(bar->queryField(), Qt::Key_Return, Qt::ShiftModifier);  // wraps to the last
    EXPECT_EQ(bar->counterText(), QStringLiteral("3/3"));
    QTest::keyClicks(bar->queryField(), QStringLiteral("x"));
    EXPECT_EQ(bar->counterText(), localized(QStringLiteral("None"), QStringLiteral("无")));
    // Case-sensitive, non-overlapping.
    mode.setQuery(QStringLiteral("A"));
    EXPECT_TRUE(mode.matches().empty());
    // Ctrl+G opens the replace row; replace one on the first of three selects the next one.
    pane->sourceEdit()->setFocus();
    QTest::keyClick(pane->sourceEdit(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(bar->replaceExpanded());
    bar->queryField()->selectAll();
    QTest::keyClicks(bar->queryField(), QStringLiteral("a"));
    QTest::keyClicks(bar->replaceField(), QStringLiteral("o"));
    bar->button(QStringLiteral("replace"))->click();
    EXPECT_EQ(pane->sourceEdit()->toPlainText(), QStringLiteral("bonana"));
    EXPECT_EQ(mode.matches(), (std::vector<int>{3, 5}));
    EXPECT_EQ(shown(*pane), QStringLiteral("bon{a}na"));
    EXPECT_EQ(note_->text, QStringLiteral("bonana"));
    // On the last match: the new last is selected.
    mode.findNext();
    bar->button(QStringLiteral("replace"))->click();
    EXPECT_EQ(shown(*pane), QStringLiteral("bon{a}no"));
    // Replace all "a" with "aa" in "aa": "aaaa", four new matches, the caret at 0.
    pane->sourceEdit()->setPlainText(QStringLiteral("aa"));
    mode.setReplaceText(QStringLiteral("aa"));
    mode.setQuery(QStringLiteral("a"));
    bar->button(QStringLiteral("replaceAll"))->click();
    EXPECT_EQ(shown(*pane), QStringLiteral("|aaaa"));
    EXPECT_EQ(mode.matches().size(), 4u);
    // A stale match is neither selected nor replaced.
    pane->sourceEdit()->setPlainText(QStringLiteral("zz"));
    mode.replaceOne();
    EXPECT_EQ(pane->sourceEdit()->toPlainText(), QStringLiteral("zz"));
    // Escape closes and forgets the query; the setting of showReplace from true to false
    // never closes the row by itself (only the toggle).
    QTest::keyClick(bar->queryField(), Qt::Key_Escape);
    EXPECT_FALSE(mode.searchVisible());
    EXPECT_EQ(mode.query(), QString());
    EXPECT_TRUE(mode.matches().empty());
}

TEST_F(SourceModeTest, FindBarSpeaksBothLanguages) {
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l10n{QString::fromLatin1(lang)};
        const bool zh = QLatin1String(lang) == QLatin1String("zh");
        SearchToolbar bar(nullptr);
        bar.update({0, 0, QStringLiteral("q"), true});
        EXPECT_EQ(bar.queryField()->placeholderText(), zh ? QStringLiteral("搜索...") : QStringLiteral("Search..."));
        EXPECT_EQ(bar.replaceField()->placeholderText(), zh ? QStringLiteral("替换 ...") : QStringLiteral("Replace ..."));
        EXPECT_EQ(bar.counterText(), zh ? QStringLiteral("无") : QStringLiteral("None"));
        EXPECT_EQ(bar.button(QStringLiteral("previous"))->toolTip(), zh ? QStringLiteral("上一步 (Shift+Enter)") : QStringLiteral("Previous (Shift+Enter)"));
        EXPECT_EQ(bar.button(QStringLiteral("next"))->toolTip(), zh ? QStringLiteral("下一步 (Enter)") : QStringLiteral("Next (Enter)"));
        EXPECT_EQ(bar.button(QStringLiteral("close"))->toolTip(), zh ? QStringLiteral("关闭 (Esc)") : QStringLiteral("Close (Esc)"));
        for (QWidget* w : bar.findChildren<QWidget*>()) {
            if ((qobject_cast<QToolButton*>(w) || qobject_cast<QLineEdit*>(w)) && w->isVisibleTo(&bar)) {
                EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
            }
        }
        // The pane's new query, equal to what the field shows, leaves its selection alone.
        bar.queryField()->setCursorPosition(1);
        bar.update({2, 0, QStringLiteral("q"), true});
        EXPECT_FALSE(bar.queryField()->hasSelectedText());
        bar.update({2, 0, QStringLiteral("other"), false});
        EXPECT_TRUE(bar.replaceExpanded());
        EXPECT_EQ(bar.queryField()->selectedText(), QStringLiteral("other"));
    }
}

TEST_F(SourceModeTest, PasteTakesRichHtmlAsMarkdownElsePlainText) {
    auto pane = paneWith(QString());
    auto paste = [&](const QString& html, const QString& text) {
        auto* data = new QMimeData;
        if (!html.isNull()) data->setHtml(html);
        if (!text.isNull()) data->setText(text);
        QApplication::clipboard()->setMimeData(data);
        QTest::keyClick(pane->sourceEdit(), Qt::Key_V, Qt::ControlModifier);
    };
    placeCaret(*pane, QStringLiteral("x |"));
    paste(QStringLiteral("<p><b>bold</b> and <i>it</i></p>"), QStringLiteral("bold and it"));
    EXPECT_EQ(shown(*pane), QStringLiteral("x **bold** and *it*|"));
    // HTML that gives only white space: the plain text instead.
    placeCaret(*pane, QStringLiteral("|"));
    paste(QStringLiteral("<p> </p>"), QStringLiteral("plain"));
    EXPECT_EQ(shown(*pane), QStringLiteral("plain|"));
    // Plain text of white space only is not pasted.
    placeCaret(*pane, QStringLiteral("a|"));
    paste(QString(), QStringLiteral("   "));
    EXPECT_EQ(shown(*pane), QStringLiteral("a|"));
    // Shift+Insert pastes the same way; the owner heard of each paste.
    const int before = host_.changes;
    paste(QString(), QStringLiteral("z"));
    QTest::keyClick(pane->sourceEdit(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(shown(*pane), QStringLiteral("azz|"));
    EXPECT_GT(host_.changes, before);
    // Cut with an empty selection leaves clipboard and text alone.
    pane->sourceMode()->dispatchCommand(QStringLiteral("cut"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("z"));
    pane->sourceMode()->dispatchCommand(QStringLiteral("selectAll"));
    pane->sourceMode()->dispatchCommand(QStringLiteral("cut"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("azz"));
    EXPECT_EQ(shown(*pane), QStringLiteral("|"));
}

TEST_F(SourceModeTest, PreviewRendersOncePerChangeAndFollowsWikiLinks) {
    auto pane = paneWith(QStringLiteral("# T\n\nA note, `note` and [[Other]]\n\n| a |\n|---|\n| 1 |\n\n- [x] done\n\n$x^2$\n"));
    SourceMode& mode = *pane->sourceMode();
    pane->toggleMarkdownPreview();
    ASSERT_TRUE(pane->markdownPreviewVisible());
    MarkdownPreview* preview = mode.preview();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(pane->sourceEdit()->isVisible());
    const int renders = preview->renderCount();
    mode.refreshPreview();
    EXPECT_EQ(preview->renderCount(), renders);  // nothing changed: not rendered again
    mode.openFind(false);
    mode.setQuery(QStringLiteral("note"));
    EXPECT_EQ(preview->renderCount(), renders + 1);
    EXPECT_EQ(preview->renderedHtml().count(QStringLiteral("rgba(255,255,0,0.6)")), 1);  // not the code one
    EXPECT_TRUE(preview->toPlainText().contains(QStringLiteral("☑ done")));
    // The wiki link goes to the pane's note opener.
    emit preview->anchorClicked(QUrl(QStringLiteral("wiki:Other")));
    EXPECT_EQ(opened_, QStringList{QStringLiteral("Other")});
    // Leaving the preview shows the field again; a note switch hides the preview.
    pane->toggleMarkdownPreview();
    EXPECT_TRUE(pane->sourceEdit()->isVisible());
    EXPECT_EQ(preview->accessibleName(), localized(QStringLiteral("Markdown preview"), QStringLiteral("Markdown 预览")));
}

TEST_F(SourceModeTest, TitleOutlineAndWordCountFollowTheText) {
    auto pane = paneWith(QStringLiteral("start"), QStringLiteral("Old"));
    placeCaret(*pane, QStringLiteral("|"));
    QTest::keyClicks(pane->sourceEdit(), QStringLiteral("# My note "));
    QTest::keyClick(pane->sourceEdit(), Qt::Key_Return);
    QTest::keyClicks(pane->sourceEdit(), QStringLiteral("## Details"));
    QTest::keyClick(pane->sourceEdit(), Qt::Key_Return);
    pane->sourceEdit()->insertPlainText(QStringLiteral("你好"));  // typed through an input method
    QTest::keyClicks(pane->sourceEdit(), QStringLiteral(" world"));
    EXPECT_EQ(note_->title(), QStringLiteral("My note"));
    // The outline waits for a pause of 500 ms.
    clock_->advance(499);
    EXPECT_TRUE(pane->outline().headings().empty());
    clock_->advance(1);
    ASSERT_EQ(pane->outline().headings().size(), 2u);
    EXPECT_EQ(pane->outline().headings()[1], (markdown::OutlineItem{2, QStringLiteral("Details"), 11}));
    EXPECT_EQ(pane->outline().wordCount(), 2 + 2 + 1 + 2 + 1);
    // "##" or "#x" in the first line never renames.
    placeCaret(*pane, QStringLiteral("## Not a title|"));
    QTest::keyClicks(pane->sourceEdit(), QStringLiteral("!"));
    EXPECT_EQ(note_->title(), QStringLiteral("My note"));
}

// The title field: Enter and leaving it commit (trimmed) through the owner's rename; Escape, an
// empty title and the same title rename nothing and show the title again.
TEST_F(SourceModeTest, TheTitleFieldCommitsOnEnterOrLeavingAndPutsBackOnEscapeOrEmpty) {
    enum class End { enter, leave, escape };
    struct Case {
        const char* name;
        QString typed;
        End end;
        QStringList renames;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"enter", QStringLiteral("New name"), End::enter, {QStringLiteral("Old > New name")}, QStringLiteral("New name")},
        {"trimmed", QStringLiteral("  Spaced  "), End::enter, {QStringLiteral("Old > Spaced")}, QStringLiteral("Spaced")},
        {"leaving", QStringLiteral("Left"), End::leave, {QStringLiteral("Old > Left")}, QStringLiteral("Left")},
        {"escape", QStringLiteral("Dropped"), End::escape, {}, QStringLiteral("Old")},
        {"empty", QStringLiteral("   "), End::enter, {}, QStringLiteral("Old")},
        {"same", QStringLiteral("Old"), End::enter, {}, QStringLiteral("Old")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.renames.clear();
        host_.statuses.clear();
        auto pane = paneWith(QStringLiteral("body"), QStringLiteral("Old"));
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        QLineEdit* field = pane->titleField();
        ASSERT_FALSE(field->isReadOnly());
        EXPECT_EQ(field->accessibleName(), QStringLiteral("Note title"));
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, c.typed);
        if (c.end == End::enter)
            QTest::keyClick(field, Qt::Key_Return);
        else if (c.end == End::escape)
            QTest::keyClick(field, Qt::Key_Escape);
        else
            pane->sourceEdit()->setFocus();
        EXPECT_EQ(host_.renames, c.renames);
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_EQ(host_.statuses, c.renames.isEmpty() ? QStringList() : QStringList{QStringLiteral("Title updated")});
        // The editor has the keyboard after Enter and Escape.
        if (c.end != End::leave) {
            EXPECT_TRUE(pane->sourceEdit()->hasFocus());
        }
        // The owner's rename is what changes the note's title.
        EXPECT_EQ(note_->title(), QStringLiteral("Old"));
    }
}

// While the title field has the keyboard, a "# heading" first line does not take the title over.
TEST_F(SourceModeTest, TypingInTheTitleFieldKeepsTheFirstLineFromRenaming) {
    auto pane = paneWith(QStringLiteral("body"), QStringLiteral("Old"));
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    pane->titleField()->setFocus();
    QTest::keyClicks(pane->titleField(), QStringLiteral(" more"));
    QTextCursor c = pane->sourceEdit()->textCursor();
    c.setPosition(0);
    c.insertText(QStringLiteral("# From the text\n"));
    EXPECT_EQ(note_->title(), QStringLiteral("Old"));
    EXPECT_EQ(pane->titleField()->text(), QStringLiteral("Old more"));
    QTest::keyClick(pane->titleField(), Qt::Key_Return);
    EXPECT_EQ(host_.renames, QStringList{QStringLiteral("Old > Old more")});
}

// Typing in the title rewrites a "# " first line (or fills an empty text) as it goes, the caret
// after the heading; other first lines stay. Escape puts the line back with the title, Enter
// keeps the trimmed title in both.
TEST_F(SourceModeTest, TypingInTheTitleRewritesTheHeadingFirstLine) {
    struct Case {
        QString body, keys;
        int finalKey;
        QString text, title;
    };
    const Case cases[] = {
        {QStringLiteral("# Old\nbody"), QStringLiteral(" plan "), Qt::Key_Return, QStringLiteral("# Old plan\nbody"),
         QStringLiteral("Old plan")},
        {QStringLiteral("# Old\nbody"), QStringLiteral(" plan"), Qt::Key_Escape, QStringLiteral("# Old\nbody"),
         QStringLiteral("Old")},
        {QString(), QStringLiteral("!"), Qt::Key_Return, QStringLiteral("# Old!"), QStringLiteral("Old!")},
        {QStringLiteral("## Section\nbody"), QStringLiteral("!"), Qt::Key_Return, QStringLiteral("## Section\nbody"),
         QStringLiteral("Old!")},
        {QStringLiteral("plain first\n# later"), QStringLiteral("!"), Qt::Key_Return,
         QStringLiteral("plain first\n# later"), QStringLiteral("Old!")},
    };
    for (const Case& c : cases) {
        auto pane = paneWith(c.body, QStringLiteral("Old"));
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        pane->titleField()->setFocus();
        pane->titleField()->end(false);
        QTest::keyClicks(pane->titleField(), c.keys);
        if (c.body.isEmpty() || c.body.startsWith(QLatin1String("# "))) {
            const QString typed = QStringLiteral("# Old") + c.keys;
            EXPECT_TRUE(pane->sourceEdit()->toPlainText().startsWith(typed)) << c.keys.toStdString();
            EXPECT_EQ(pane->sourceEdit()->textCursor().position(), typed.size());
            EXPECT_EQ(note_->text, pane->sourceEdit()->toPlainText());
        }
        EXPECT_EQ(note_->title(), QStringLiteral("Old"));  // no rename before the commit
        QTest::keyClick(pane->titleField(), Qt::Key(c.finalKey));
        EXPECT_EQ(pane->sourceEdit()->toPlainText(), c.text) << c.body.toStdString();
        EXPECT_EQ(pane->titleField()->text(), c.title) << c.body.toStdString();
        EXPECT_EQ(note_->text.trimmed(), c.text.trimmed());
    }
}

// A click on a formula shows the LaTeX card (the rich editor's card); a click beside it closes
// it, the keys never open it, and a blank "$$ $$" shows nothing.
TEST_F(SourceModeTest, AClickOnAFormulaShowsTheLatexCardAndTheKeysDoNot) {
    const QString text = QStringLiteral("Energy $E=mc^2$ here\nplain line\n$$   $$ and $x$\n\\[ \\sum_i i \\]");
    auto pane = paneWith(text);
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    QPlainTextEdit* field = pane->sourceEdit();
    rich::LatexPreview* card = pane->sourceMode()->latexPreview();
    ASSERT_NE(card, nullptr);
    const auto clickAt = [&](const QString& near) {
        QTextCursor c(field->document());
        c.setPosition(int(text.indexOf(near)) + 1);
        QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, field->cursorRect(c).center());
        settle([&] { return card->isShown(); }, 300);
    };
    clickAt(QStringLiteral("=mc"));
    ASSERT_TRUE(card->isShown());
    EXPECT_EQ(card->source(), QStringLiteral("E=mc^2"));
    EXPECT_FALSE(card->display());
    ASSERT_NE(card->card(), nullptr);
    EXPECT_EQ(card->card()->window(), pane->window());

    clickAt(QStringLiteral("lain"));
    EXPECT_FALSE(card->isShown());

    clickAt(QStringLiteral("  $$"));
    EXPECT_FALSE(card->isShown());

    clickAt(QStringLiteral("sum_i"));
    ASSERT_TRUE(card->isShown());
    EXPECT_EQ(card->source(), QStringLiteral("\\sum_i i"));
    EXPECT_TRUE(card->display());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(card->isShown());

    // The caret walks into a formula by the keys: no card.
    QTextCursor c = field->textCursor();
    c.setPosition(int(text.indexOf(QStringLiteral("E=mc"))) - 2);
    field->setTextCursor(c);
    for (int i = 0; i < 4; ++i) QTest::keyClick(field, Qt::Key_Right);
    drain(5);
    EXPECT_FALSE(card->isShown());

    // A pinned card stays through a click beside it, and goes with the field's text.
    clickAt(QStringLiteral("=mc"));
    ASSERT_TRUE(card->isShown());
    card->togglePin();
    clickAt(QStringLiteral("lain"));
    EXPECT_TRUE(card->isShown());
    pane->sourceMode()->dismissOverlays();
    EXPECT_FALSE(card->isShown());
}

// A range selected in the field brings the selection toolbar, named in the user's language; its
// Bold wraps the selection and the toolbar stays for that edit; a caret or an open menu hides it.
TEST_F(SourceModeTest, TheSelectionToolbarFollowsARangeAndItsButtonsEditIt) {
    EXPECT_EQ(placeSourceToolbar(QSize(800, 600), QRect(300, 200, 100, 20)).topLeft, QPoint(69, 106));
    EXPECT_EQ(placeSourceToolbar(QSize(800, 600), QRect(300, 20, 100, 20)).topLeft.y(), 89);  // below near the top
    EXPECT_EQ(placeSourceToolbar(QSize(300, 600), QRect(0, 200, 10, 20)).topLeft.x(), 10);
    EXPECT_EQ(placeSourceToolbar(QSize(300, 600), QRect(0, 200, 10, 20)).maxWidth, 280);
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(locale));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        auto pane = paneWith(QStringLiteral("first line\nsecond words here\nthird"));
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        QPlainTextEdit* field = pane->sourceEdit();
        field->setFocus();
        SourceSelectionToolbar* bar = pane->sourceMode()->selectionToolbar();
        QTextCursor c = field->textCursor();
        c.setPosition(18);
        field->setTextCursor(c);
        EXPECT_FALSE(bar->isShown());
        for (int i = 0; i < 5; ++i) QTest::keyClick(field, Qt::Key_Right, Qt::ShiftModifier);
        ASSERT_TRUE(bar->isShown());
        EXPECT_EQ(bar->button(QStringLiteral("bold"))->accessibleName(), zh ? QStringLiteral("加粗") : QStringLiteral("Bold"));
        EXPECT_EQ(bar->button(QStringLiteral("paste"))->toolTip(), zh ? QStringLiteral("粘贴") : QStringLiteral("Paste"));
        for (QToolButton* b : bar->panel()->findChildren<QToolButton*>()) {
            EXPECT_FALSE(b->accessibleName().isEmpty());
            EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        }
        const QPoint where = bar->panel()->pos();
        const int selectionTop = field->viewport()->mapTo(pane->window(), field->cursorRect().topLeft()).y();
        EXPECT_LT(where.y(), selectionTop);
        QTest::mouseClick(bar->button(QStringLiteral("bold")), Qt::LeftButton);
        EXPECT_EQ(field->toPlainText(), QStringLiteral("first line\nsecond **words** here\nthird"));
        EXPECT_TRUE(bar->isShown());
        EXPECT_EQ(bar->panel()->pos(), where);
        drain(5);
        QTest::keyClick(field, Qt::Key_End);
        EXPECT_FALSE(bar->isShown());
        QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
        ASSERT_TRUE(bar->isShown());
        bar->setMenuOpen(true);
        EXPECT_FALSE(bar->isShown());
        bar->setMenuOpen(false);
    }
}

// The preview lies on the same ruled paper: rules at the pitch of its text, following its scroll,
// none on grid paper or when lines are off; they are painted under the rendered text.
TEST_F(SourceModeTest, RuledPaperLiesUnderThePreviewAndFollowsItsScroll) {
    settings_.editorLined = true;
    settings_.editorPaperStyle = QStringLiteral("blank");
    settings_.editorPaperColorHex = QStringLiteral("#FFFFFF");
    settings_.editorLineColorHex = QStringLiteral("#FF0000");
    settings_.editorFontSize = 18;
    settings_.editorLineHeight = 1.5;
    QStringList paras;
    for (int i = 0; i < 120; ++i) paras << QStringLiteral("paragraph %1").arg(i);
    auto pane = paneWith(paras.join(QStringLiteral("\n\n")));
    pane->toggleMarkdownPreview();
    ASSERT_TRUE(pane->markdownPreviewVisible());
    QCoreApplication::processEvents();
    rich::EditorPaper paper = pane->sourceMode()->previewPaper();
    ASSERT_TRUE(paper.rules);
    EXPECT_DOUBLE_EQ(paper.rules->lineHeight, 27.0);
    EXPECT_DOUBLE_EQ(paper.rules->topPadding, 8.0);
    EXPECT_EQ(paper.rules->scrollOffset, 0.0);
    QScrollBar* scroll = pane->sourceMode()->preview()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 100);
    scroll->setValue(100);
    EXPECT_EQ(pane->sourceMode()->previewPaper().rules->scrollOffset, 100.0);
    // Red rule pixels show in the preview's viewport.
    QWidget* viewport = pane->sourceMode()->preview()->viewport();
    const QImage shot = viewport->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = shot.width() / 2; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
                ++red;
                break;
            }
        }
    }
    EXPECT_GT(red, shot.height() / 27 / 2);
    settings_.editorPaperStyle = QStringLiteral("grid");
    EXPECT_FALSE(pane->sourceMode()->previewPaper().rules);
    settings_.editorPaperStyle = QStringLiteral("blank");
    settings_.editorLined = false;
    EXPECT_FALSE(pane->sourceMode()->previewPaper().rules);
}

TEST_F(SourceModeTest, ALongNotePrintsOnManyPages) {
    QStringList paras;
    for (int i = 0; i < 400; ++i) paras << QStringLiteral("Paragraph %1 with some words to fill the line.").arg(i);
    auto pane = paneWith(paras.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n$$\nE=mc^2\n$$\n"));
    const QString pdf = tmp_.file(QStringLiteral("out.pdf"));
    QString error;
    ASSERT_TRUE(run(pane->printToPdf(pdf, &error))) << error.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const qsizetype pages = QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")));
    EXPECT_GT(pages, 5);
    // Letter landscape has fewer lines a page: more pages.
    AppSettings s;
    s.pagePaperPreset = QStringLiteral("A5");
    std::unique_ptr<PreviewDocument> doc = markdownPrintDocument(pane->text(), s);
    const QString small = tmp_.file(QStringLiteral("small.pdf"));
    ASSERT_TRUE(printDocumentToPdf(*doc, printSetupFrom(s, QString()), small, &error));
    QFile g(small);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_GT(QString::fromLatin1(g.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), pages);
    EXPECT_EQ(printSetupFrom(s, QString()).title, localized(QStringLiteral("Untitled Note"), QStringLiteral("未命名笔记")));
    // An empty note prints "No content"; a folder that is not there is an error, not a success.
    EXPECT_TRUE(markdownPrintDocument(QString(), s)->toPlainText().contains(localized(QStringLiteral("No content"), QStringLiteral("暂无内容"))));
    EXPECT_FALSE(printDocumentToPdf(*doc, printSetupFrom(s, QString()), tmp_.file(QStringLiteral("missing/x.pdf")), &error));
    EXPECT_FALSE(error.isEmpty());
}

// The link command (Ctrl+K, the toolbar, the menus) asks the link dialog, prefilled from the
// selection, and writes its answer so that the note's reader finds the same link again.
TEST_F(SourceModeTest, TheLinkCommandWritesTheDialogsAnswerAsALinkTheReaderReadsBack) {
    LinkDialogs dialogs;
    DialogService::install(&dialogs);
    auto pane = paneWith(QString());
    auto select = [&](const QString& text, int from, int to) {
        pane->sourceEdit()->setPlainText(text);
        pane->sourceMode()->resetLastText();
        QTextCursor c = pane->sourceEdit()->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        pane->sourceEdit()->setTextCursor(c);
    };
    struct Case {
        QString text;
        int from, to;
        QString prefillText, prefillTarget;
        std::optional<rich::LinkDialogResult> answer;
        QString out;
        QString readText, readTarget;  // what the reader finds (empty: no link)
    };
    const Case cases[] = {
        // A wiki link confirmed unchanged is written back as it was.
        {QStringLiteral("see [[Target|Shown]] now"), 4, 20, QStringLiteral("Shown"), QStringLiteral("Target"),
         linkAnswer("wiki", QStringLiteral("Target"), QStringLiteral("Shown")), QStringLiteral("see [[Target|Shown]]| now"),
         QStringLiteral("Shown"), QStringLiteral("Target")},
        {QStringLiteral("x "), 2, 2, QString(), QString(), linkAnswer("wiki", QStringLiteral("Note"), QStringLiteral("Note")),
         QStringLiteral("x [[Note]]|"), QStringLiteral("Note"), QStringLiteral("Note")},
        // A web address as its own text; spaces and parentheses no longer end the address.
        {QString(), 0, 0, QString(), QString(),
         linkAnswer("md", QStringLiteral("https://a.example/x (1) y"), QStringLiteral("https://a.example/x (1) y")),
         QStringLiteral("[https://a.example/x (1) y](<https://a.example/x (1) y>)|"),
         QStringLiteral("https://a.example/x (1) y"), QStringLiteral("https://a.example/x (1) y")},
        {QStringLiteral("a [old](https://o.example) b"), 2, 26, QStringLiteral("old"), QStringLiteral("https://o.example"),
         linkAnswer("md", QStringLiteral("mailto:me@example.org"), QStringLiteral("mail me")),
         QStringLiteral("a [mail me](mailto:me@example.org)| b"), QStringLiteral("mail me"), QStringLiteral("mailto:me@example.org")},
        {QStringLiteral("http://w.example"), 0, 16, QStringLiteral("http://w.example"), QStringLiteral("http://w.example"),
         linkAnswer("md", QStringLiteral("http://w.example"), QStringLiteral("Web")), QStringLiteral("[Web](http://w.example)|"),
         QStringLiteral("Web"), QStringLiteral("http://w.example")},
        // Cancelled: nothing changes.
        {QStringLiteral("plain words"), 0, 5, QStringLiteral("plain"), QString(), std::nullopt, QStringLiteral("{plain} words"),
         QString(), QString()},
    };
    for (const Case& c : cases) {
        select(c.text, c.from, c.to);
        dialogs.asked.clear();
        dialogs.answer = c.answer;
        EXPECT_TRUE(pane->formatDispatch().dispatchFormat(QStringLiteral("link")));
        ASSERT_TRUE(settle([&] { return !dialogs.asked.empty(); })) << c.text.toStdString();
        EXPECT_EQ(dialogs.asked.back().text, c.prefillText) << c.text.toStdString();
        EXPECT_EQ(dialogs.asked.back().target, c.prefillTarget) << c.text.toStdString();
        // The source mode links notes by their titles only.
        EXPECT_FALSE(dialogs.asked.back().sources.fetchBlocks);
        EXPECT_EQ(dialogs.asked.back().title, QStringLiteral("Insert Link"));
        settle([&] { return shown(*pane) == c.out; }, 2000);
        EXPECT_EQ(shown(*pane), c.out) << c.text.toStdString();
        EXPECT_EQ(note_->text, pane->sourceEdit()->toPlainText());
        if (c.readTarget.isEmpty()) continue;
        const doc::FormatText read = markdown::readInlineText(pane->sourceEdit()->toPlainText());
        ASSERT_EQ(read.spans.size(), 1u) << c.out.toStdString();
        const doc::FormatSpan& span = read.spans.front();
        EXPECT_EQ(read.text.mid(span.start, span.end - span.start + 1), c.readText);
        const QString target = span.kind == doc::span::wiki ? span.dataText("target") : QUrl::fromPercentEncoding(span.dataText("url").toUtf8());
        EXPECT_EQ(target, c.readTarget);
    }
    DialogService::install(nullptr);
}

// The context menu holds the clipboard commands, the formats, the link and the date and
// time, each named in the current language; paste waits for text on the clipboard.
TEST_F(SourceModeTest, TheContextMenuOffersClipboardFormatsLinkAndDate) {
    auto pane = paneWith(QString());
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l10n{QString::fromLatin1(lang)};
        const bool zh = QLatin1String(lang) == QLatin1String("zh");
        placeCaret(*pane, QStringLiteral("say hel|lo"));
        QApplication::clipboard()->clear();
        QMenu menu;
        pane->sourceMode()->fillContextMenu(menu);
        QStringList texts;
        QHash<QString, QAction*> byText;
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) {
                texts << a->text();
                byText.insert(a->text(), a);
            }
        const QStringList en{"Copy", "Cut", "Paste", "Select All", "Bold", "Italic", "Underline", "Strikethrough",
                             "Inline Code", "Code Block", "Blockquote", "Bullet List", "Numbered List", "Checklist",
                             "Link…", "Insert current date", "Insert current time", "Edit as Rich Text"};
        const QStringList cn{"复制", "剪切", "粘贴", "全选", "加粗", "斜体", "下划线", "删除线", "行内代码", "代码块",
                             "引用", "无序列表", "有序列表", "任务列表", "超链接…", "插入当前日期", "插入当前时间", "以富文本编辑"};
        EXPECT_EQ(texts, zh ? cn : en);
        // No selection: no copy or cut; an empty clipboard: no paste.
        EXPECT_FALSE(byText.value(zh ? QStringLiteral("复制") : QStringLiteral("Copy"))->isEnabled());
        EXPECT_FALSE(byText.value(zh ? QStringLiteral("剪切") : QStringLiteral("Cut"))->isEnabled());
        EXPECT_FALSE(byText.value(zh ? QStringLiteral("粘贴") : QStringLiteral("Paste"))->isEnabled());
        byText.value(zh ? QStringLiteral("加粗") : QStringLiteral("Bold"))->trigger();
        EXPECT_EQ(shown(*pane), QStringLiteral("say **{hello}**"));
        QMenu again;
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        pane->sourceMode()->fillContextMenu(again);
        for (QAction* a : again.actions()) {
            if (a->text() == (zh ? QStringLiteral("剪切") : QStringLiteral("Cut"))) {
                EXPECT_TRUE(a->isEnabled());
            }
            if (a->text() == (zh ? QStringLiteral("粘贴") : QStringLiteral("Paste"))) {
                EXPECT_TRUE(a->isEnabled());
                a->trigger();
            }
        }
        // Paste takes the clipboard's plain text in place of the selection.
        EXPECT_EQ(shown(*pane), QStringLiteral("say **clip|**"));
        EXPECT_EQ(note_->text, QStringLiteral("say **clip**"));
    }
}

// On lined paper a rule lies under the baseline of every line in view, also after scrolling;
// grid paper and unlined notes get none.
TEST_F(SourceModeTest, RuledPaperLiesUnderTheLinesAndFollowsTheScroll) {
    settings_.editorLined = true;
    settings_.editorPaperStyle = QStringLiteral("blank");
    settings_.editorPaperColorHex = QStringLiteral("#FAF4E0");
    QStringList lines;
    for (int i = 0; i < 200; ++i) lines << QStringLiteral("line %1").arg(i);
    auto pane = paneWith(lines.join(QLatin1Char('\n')));
    QPlainTextEdit* field = pane->sourceEdit();
    const QFontMetricsF fm(field->font());
    auto offBy = [&](int block) {
        const rich::EditorPaper paper = pane->sourceMode()->sourcePaper();
        EXPECT_TRUE(paper.rules);
        if (!paper.rules) return -1.0;
        const double rule = paper.rules->topPadding + paper.rules->baseline;
        const double baseline = field->cursorRect(QTextCursor(field->document()->findBlockByNumber(block))).top() + fm.ascent();
        // Each line's baseline lies a whole number of pitches from the first rule.
        const double steps = (baseline - rule) / paper.rules->lineHeight;
        return std::abs(steps - std::round(steps));
    };
    EXPECT_LT(offBy(0), 0.05);
    EXPECT_LT(offBy(7), 0.05);
    field->verticalScrollBar()->setValue(60);
    QCoreApplication::processEvents();
    const int top = field->cursorForPosition(QPoint(0, 0)).blockNumber();
    EXPECT_GT(top, 30);
    EXPECT_LT(offBy(top + 3), 0.05);
    EXPECT_EQ(pane->sourceMode()->sourcePaper().paper.paperColorHex, QStringLiteral("#FAF4E0"));
    settings_.editorPaperStyle = QStringLiteral("grid");
    EXPECT_FALSE(pane->sourceMode()->sourcePaper().rules);
    settings_.editorPaperStyle = QStringLiteral("blank");
    settings_.editorLined = false;
    EXPECT_FALSE(pane->sourceMode()->sourcePaper().rules);
}

// The menu's date and time come from the application's clock, in the menu's patterns; the menu
// opens 8 inside the window however near the edge the click was.
TEST_F(SourceModeTest, TheMenuInsertsTheClocksDateAndTimeAndStaysInsideTheWindow) {
    ScopedManualClock clock(QDateTime(QDate(2025, 3, 5), QTime(9, 7), Qt::LocalTime).toMSecsSinceEpoch());
    EXPECT_EQ(fmtDate(clock->now()), QStringLiteral("2025年03月05日"));
    EXPECT_EQ(fmtTime(clock->now()), QStringLiteral("09:07"));
    EXPECT_EQ(fmtTime(QDateTime(QDate(2025, 3, 5), QTime(23, 59))), QStringLiteral("23:59"));
    auto pane = paneWith(QString());
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l10n{QString::fromLatin1(lang)};
        placeCaret(*pane, QStringLiteral("on |"));
        QMenu menu;
        pane->sourceMode()->fillContextMenu(menu);
        for (QAction* a : menu.actions())
            if (a->text() == localized(QStringLiteral("Insert current date"), QStringLiteral("插入当前日期"))) a->trigger();
        QMenu again;
        pane->sourceMode()->fillContextMenu(again);
        for (QAction* a : again.actions())
            if (a->text() == localized(QStringLiteral("Insert current time"), QStringLiteral("插入当前时间"))) a->trigger();
        EXPECT_EQ(shown(*pane), QStringLiteral("on 2025年03月05日09:07|"));
    }
    struct Case {
        QPoint at, placed;
    };
    const Case cases[] = {
        {{100, 100}, {100, 100}},  // room enough
        {{790, 100}, {532, 100}},  // 800 − 260 − 8
        {{100, 590}, {100, 212}},  // 600 − 380 − 8
        {{-20, -5}, {8, 8}},
        {{790, 590}, {532, 212}},
    };
    for (const Case& c : cases) EXPECT_EQ(placeSourceContextMenu(QSize(800, 600), c.at), c.placed) << c.at.x() << "," << c.at.y();
    // A window narrower than the menu keeps its left edge inside.
    EXPECT_EQ(placeSourceContextMenu(QSize(200, 300), QPoint(150, 150)), QPoint(8, 8));
}

// The field's text is styled as it is typed, in colours that follow the field's ink.
TEST_F(SourceModeTest, TheFieldStylesItsTextInTheInksColours) {
    auto pane = paneWith(QStringLiteral("# Title\n\n**bold** and $x$\n```js\nreturn 1;\n```"));
    QPlainTextEdit* field = pane->sourceEdit();
    SourceHighlighter* highlighter = pane->sourceMode()->highlighter();
    ASSERT_NE(highlighter, nullptr);
    const auto colourAt = [&](int block, int column) {
        const QTextBlock b = field->document()->findBlockByNumber(block);
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (column >= r.start && column < r.start + r.length) return r.format.foreground().color();
        return QColor();
    };
    const auto expect = [&](int block, int column, markdown::SourceRole role) {
        EXPECT_EQ(colourAt(block, column).rgba(), highlighter->palette().look(role).color.rgba()) << block << ":" << column;
    };
    const auto all = [&] {
        expect(0, 3, markdown::SourceRole::Heading1);
        expect(2, 3, markdown::SourceRole::Bold);
        expect(2, 13, markdown::SourceRole::Math);
        expect(4, 0, markdown::SourceRole::CodeKeyword);
    };
    all();
    EXPECT_TRUE(highlighter->palette().darkInk());
    EXPECT_EQ(SourceHighlighter::fenceLanguage(field->document()->findBlockByNumber(3)), QStringLiteral("js"));
    EXPECT_TRUE(SourceHighlighter::fenceLanguage(field->document()->findBlockByNumber(5)).isEmpty());
    // Dark paper: light ink, the light colours.
    field->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#202020;color:#EEEEEE;}"));
    QApplication::processEvents();
    EXPECT_FALSE(highlighter->palette().darkInk());
    all();
    // The text itself is never touched.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("# Title\n\n**bold** and $x$\n```js\nreturn 1;\n```"));
}

// The source field's card: prose between formulas opens none; Ctrl and the wheel zoom it in steps
// of 0.12 within 0.6..3.0 (the formula 22 × zoom); pinned, a drag keeps it 8 inside the window
// counting 300 of height; Escape closes it even pinned.
TEST_F(SourceModeTest, TheSourceCardZoomsByStepsKeepsInsideWhenDraggedAndEscapeCloses) {
    const QString text = QStringLiteral("$a$ and $b$ and $$c$$ text $$d$$");
    auto pane = paneWith(text);
    pane->resize(900, 700);
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    QPlainTextEdit* field = pane->sourceEdit();
    rich::LatexPreview* card = pane->sourceMode()->latexPreview();
    const auto clickAt = [&](const QString& near, int from = 0) {
        QTextCursor c(field->document());
        c.setPosition(int(text.indexOf(near, from)) + 1);
        QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, field->cursorRect(c).center());
        settle([&] { return card->isShown(); }, 300);
    };
    clickAt(QStringLiteral("and"));
    EXPECT_FALSE(card->isShown());
    clickAt(QStringLiteral("ext"));
    EXPECT_FALSE(card->isShown());
    clickAt(QStringLiteral("a$"));
    ASSERT_TRUE(card->isShown());
    EXPECT_EQ(card->source(), QStringLiteral("a"));
    EXPECT_DOUBLE_EQ(card->pixelSize(), 22);

    const auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        QWidget* target = card->card();
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    wheel(120, Qt::ControlModifier);
    EXPECT_NEAR(card->scale(), 1.12, 1e-9);
    EXPECT_NEAR(card->pixelSize(), 22 * 1.12, 1e-9);
    wheel(-120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    EXPECT_NEAR(card->scale(), 0.88, 1e-9);
    wheel(120, Qt::NoModifier);  // without Ctrl the wheel scrolls
    EXPECT_NEAR(card->scale(), 0.88, 1e-9);
    for (int i = 0; i < 30; ++i) wheel(-120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(card->scale(), 0.6);
    for (int i = 0; i < 30; ++i) wheel(120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(card->scale(), 3.0);

    QTest::mouseClick(card->card()->pinButton(), Qt::LeftButton);
    drain(5);
    ASSERT_TRUE(card->isPinned());
    wheel(120, Qt::ControlModifier);
    card->dragBy(QPointF(0, 5000));
    const QSize window = pane->window()->size();
    EXPECT_DOUBLE_EQ(card->cardGeometry().top(), window.height() - 300 - 8);
    card->dragBy(QPointF(-5000, -5000));
    EXPECT_DOUBLE_EQ(card->cardGeometry().left(), 8);
    EXPECT_DOUBLE_EQ(card->cardGeometry().top(), 8);
    // A click beside leaves it; Escape closes it.
    clickAt(QStringLiteral("and"));
    EXPECT_TRUE(card->isShown());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(card->isShown());
    EXPECT_FALSE(card->isPinned());
}

// The card's retry, its hide on leaving the field and its pin guard run on the application
// clock: nothing moves until the test clock does.
TEST_F(SourceModeTest, TheCardsRetryHideAndPinGuardRunOnTheClock) {
    const QString text = QStringLiteral("ab cd and $e$");
    auto pane = paneWith(text);
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    QPlainTextEdit* field = pane->sourceEdit();
    rich::LatexPreview* card = pane->sourceMode()->latexPreview();
    const auto pointAt = [&](const QString& near) {
        QTextCursor c(field->document());
        c.setPosition(int(field->toPlainText().indexOf(near)) + 1);
        return field->cursorRect(c).center();
    };
    const auto leave = [](QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    };

    // The press finds prose; dollars typed before the retry make it a formula 40 ms later.
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, pointAt(QStringLiteral("d ")));
    drain(5);
    EXPECT_FALSE(card->isShown());
    QTextCursor edit(field->document());
    edit.setPosition(5);
    edit.insertText(QStringLiteral("$"));
    edit.setPosition(3);
    edit.insertText(QStringLiteral("$"));
    clock_->advance(39);
    EXPECT_FALSE(card->isShown());
    clock_->advance(1);
    ASSERT_TRUE(card->isShown());
    EXPECT_EQ(card->source(), QStringLiteral("cd"));
    EXPECT_TRUE(card->openedByPointer());

    // Opened by the pointer, it stays when the pointer leaves the field.
    leave(field->viewport());
    EXPECT_FALSE(card->hideScheduled());
    clock_->advance(500);
    EXPECT_TRUE(card->isShown());

    // Shown otherwise, it goes 120 ms after the pointer leaves, unless the pointer is on it or
    // pressing it.
    const QRectF near(field->viewport()->mapTo(pane->window(), QPoint(20, 20)), QSizeF(2, 16));
    card->close();
    card->show(near, QStringLiteral("x"), false);
    ASSERT_FALSE(card->openedByPointer());
    leave(field->viewport());
    clock_->advance(119);
    EXPECT_TRUE(card->isShown());
    clock_->advance(1);
    EXPECT_FALSE(card->isShown());

    card->show(near, QStringLiteral("x"), false);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), card->card()->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(card->card(), &enter);
    EXPECT_TRUE(card->hovering());
    leave(field->viewport());
    clock_->advance(200);
    EXPECT_TRUE(card->isShown());
    leave(card->card());
    EXPECT_FALSE(card->hovering());
    QTest::mousePress(card->card(), Qt::LeftButton, {}, QPoint(40, 60));
    EXPECT_TRUE(card->pressing());
    leave(field->viewport());
    clock_->advance(200);
    EXPECT_TRUE(card->isShown());
    QTest::mouseRelease(card->card(), Qt::LeftButton, {}, QPoint(40, 60));
    drain(5);
    EXPECT_FALSE(card->pressing());
    leave(field->viewport());
    clock_->advance(120);
    EXPECT_FALSE(card->isShown());

    // The pin's guard keeps the pointer on the card until 100 ms after the next frame.
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, pointAt(QStringLiteral("e$")));
    ASSERT_TRUE(settle([&] { return card->isShown(); }, 300));
    QTest::mouseClick(card->card()->pinButton(), Qt::LeftButton);
    ASSERT_TRUE(card->isPinned());
    EXPECT_TRUE(card->pinToggleInProgress());
    drain(5);
    leave(card->card());
    EXPECT_TRUE(card->hovering());
    clock_->advance(99);
    EXPECT_TRUE(card->pinToggleInProgress());
    clock_->advance(1);
    EXPECT_FALSE(card->pinToggleInProgress());
    leave(card->card());
    EXPECT_FALSE(card->hovering());
    // Pressed again, the pin closes the card.
    QTest::mouseClick(card->card()->pinButton(), Qt::LeftButton);
    drain(5);
    EXPECT_FALSE(card->isShown());
    EXPECT_FALSE(card->isPinned());
}
