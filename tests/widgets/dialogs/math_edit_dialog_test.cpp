// The math dialog driven by keys and clicks: its key table, automatic braces, suggestions, the
// palette (search, categories, inserts, the matrix generator and its spinners) and its answer.

#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/math_edit_dialog.h"

#include <QApplication>
#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

const QString kSlot(QChar(0x00B7));

struct Dialog {
    explicit Dialog(const QString& latex = {}, bool isBlock = true) : dialog(latex, isBlock, Qt::white, Qt::black, QColor(0, 0, 0, 30)) {
        QObject::connect(&dialog, &MathEditDialog::finished, [this](std::optional<MathDialogAnswer> a) {
            ++answers;
            answer = a;
        });
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        dialog.input()->setFocus();
        QApplication::processEvents();
    }
    QPlainTextEdit* input() { return dialog.input(); }
    QString text() { return input()->toPlainText(); }
    QString selected() { return input()->textCursor().selectedText(); }
    void type(const QString& keys) { QTest::keyClicks(input(), keys); }
    // As typed on the keyboard, "\b" standing for Backspace.
    void typeKeys(const QString& keys) {
        for (const QChar ch : keys) {
            if (ch == QLatin1Char('\b')) QTest::keyClick(input(), Qt::Key_Backspace);
            else QTest::keyClicks(input(), QString(ch));
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(input(), k, m); }
    void clear() {
        input()->clear();
        QApplication::processEvents();
    }
    QStringList suggested() {
        QStringList out;
        for (const auto& s : dialog.suggestions()) out << s.command;
        return out;
    }
    const math::SymbolEntry& entry(const QString& id) {
        for (const math::SymbolEntry& e : math::LatexSymbolDatabase::all())
            if (e.id == id) return e;
        throw std::runtime_error("no entry");
    }
    MathEditDialog dialog;
    int answers = 0;
    std::optional<MathDialogAnswer> answer;
};

}  // namespace

TEST(MathEditDialog, OpensWithTheCleanedSourceSelected) {
    Dialog d(QStringLiteral("\u200B  x^2 \n"), false);
    EXPECT_EQ(d.text(), "x^2");
    EXPECT_EQ(d.selected(), "x^2");
    EXPECT_TRUE(d.dialog.okButton()->isEnabled());
    EXPECT_EQ(d.dialog.titleText(), "Inline Math");
    EXPECT_EQ(d.dialog.keyHint(), "Enter ✓  Esc ✗");
    // Typing replaces the old formula.
    d.type("y");
    EXPECT_EQ(d.text(), "y");
    Dialog empty(QString(QChar(0x200B)));
    EXPECT_EQ(empty.text(), "");
    EXPECT_FALSE(empty.dialog.okButton()->isEnabled());
    EXPECT_EQ(empty.dialog.titleText(), "Block Math");
}

TEST(MathEditDialog, AutomaticBraces) {
    Dialog d;
    d.type("x^");
    EXPECT_EQ(d.text(), "x^{" + kSlot + "}");
    EXPECT_EQ(d.selected(), kSlot);
    d.type("2");  // replaces the slot
    EXPECT_EQ(d.text(), "x^{2}");
    // Before an existing "{" nothing is added.
    d.clear();
    d.type("a{b}");
    QTextCursor c = d.input()->textCursor();
    c.setPosition(1);
    d.input()->setTextCursor(c);
    d.type("_");
    EXPECT_EQ(d.text(), "a_{b}");
    // Putting the caret right after a "_" that no "{" follows adds them too.
    d.clear();
    d.input()->setPlainText(QStringLiteral("y_ z"));
    c = d.input()->textCursor();
    c.setPosition(2);
    d.input()->setTextCursor(c);
    EXPECT_EQ(d.text(), "y_{" + kSlot + "} z");
    // A symbol ending in "^{·}" gets no second pair.
    d.clear();
    d.dialog.insertSymbol(d.entry("sup"));
    EXPECT_EQ(d.text(), "a^{" + kSlot + "}");
    EXPECT_EQ(d.selected(), kSlot);
}

// Braces typed by hand stay as typed: the automatic ones give way to them.
TEST(MathEditDialog, TypedTextIsTheTextKept) {
    struct Case {
        const char* name;
        const char* before;  // the field's text, the caret at its "|"
        const char* typed;   // "\b" is Backspace
        const char* after;
    };
    const Case cases[] = {
        {"a sum with both limits", "|", "\\sum_{i=1}^{n} i", "\\sum_{i=1}^{n} i"},
        {"a fraction", "|", "\\frac{a}{b}", "\\frac{a}{b}"},
        {"a braced superscript", "|", "x^{2}", "x^{2}"},
        {"nested scripts", "|", "x^{a_{b}}+1", "x^{a_{b}}+1"},
        {"empty braces", "|", "{}", "{}"},
        {"a brace and Backspace", "|", "{\b", ""},
        {"a script's brace and Backspace", "|", "x^{\b", "x^"},
        {"a script and Backspace", "|", "x^\b", "x"},
        {"a script's filled place, then Backspace twice", "|", "x^2\b\b", "x^"},
        {"a bare superscript gets its braces", "|", "x^2", "x^{2}"},
        {"inside text", "a|b", "^{c}", "a^{c}b"},
        {"inside brackets", "f(x|)", "_{1}", "f(x_{1})"},
        {"a closing brace of its own is kept", "{b|}", "}", "{b}}"},
    };
    for (const Case& c : cases) {
        Dialog d;
        const QString before = QString::fromUtf8(c.before);
        d.input()->setPlainText(QString(before).remove(QLatin1Char('|')));
        QTextCursor caret = d.input()->textCursor();
        caret.setPosition(int(before.indexOf(QLatin1Char('|'))));
        d.input()->setTextCursor(caret);
        d.typeKeys(QString::fromUtf8(c.typed));
        EXPECT_EQ(d.text(), QString::fromUtf8(c.after)) << c.name;
    }
    // What is typed is what the dialog answers, the caret at its end on the way.
    Dialog d;
    d.typeKeys(QStringLiteral("\\sum_{i=1}^{n} i"));
    EXPECT_EQ(d.input()->textCursor().position(), d.text().size());
    d.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(d.answer);
    EXPECT_EQ(d.answer->latex, "\\sum_{i=1}^{n} i");
}

TEST(MathEditDialog, SuggestionsByKeys) {
    Dialog d;
    d.type("\\al");
    EXPECT_EQ(d.suggested(), QStringList({"\\alpha", "\\aleph"}));
    EXPECT_TRUE(d.dialog.suggestionList()->isVisible());
    EXPECT_EQ(d.dialog.selectedSuggestion(), 0);
    d.key(Qt::Key_Up);  // from the first to the last
    EXPECT_EQ(d.dialog.selectedSuggestion(), 1);
    d.key(Qt::Key_Down);
    EXPECT_EQ(d.dialog.selectedSuggestion(), 0);
    d.key(Qt::Key_Down);
    d.key(Qt::Key_Tab);
    EXPECT_EQ(d.text(), "\\aleph");
    EXPECT_TRUE(d.suggested().isEmpty());
    EXPECT_FALSE(d.dialog.suggestionList()->isVisible());
    // Enter takes one with its places to fill, the first selected.
    d.clear();
    d.type("x+\\fr");
    EXPECT_EQ(d.suggested().front(), "\\frac");
    d.key(Qt::Key_Return);
    EXPECT_EQ(d.text(), "x+\\frac{" + kSlot + "}{" + kSlot + "}");
    EXPECT_EQ(d.selected(), kSlot);
    EXPECT_EQ(d.input()->textCursor().selectionStart(), 8);
    EXPECT_EQ(d.answers, 0);
    // At most eight; Escape hides them and keeps the dialog, a second Escape cancels.
    d.clear();
    d.type("\\s");
    EXPECT_EQ(d.suggested().size(), 8);
    d.key(Qt::Key_Escape);
    EXPECT_TRUE(d.suggested().isEmpty());
    EXPECT_EQ(d.answers, 0);
    d.key(Qt::Key_Escape);
    EXPECT_EQ(d.answers, 1);
    EXPECT_FALSE(d.answer);
    // A backslash alone, or before a digit, suggests nothing.
    Dialog e;
    for (const char* typed : {"\\", "\\2", "a\\ b"}) {
        e.clear();
        e.type(QString::fromLatin1(typed));
        EXPECT_TRUE(e.suggested().isEmpty()) << typed;
    }
}

TEST(MathEditDialog, KeyTableByMode) {
    struct Case {
        const char* name;
        bool isBlock;
        Qt::KeyboardModifiers modifiers;
        bool submits;
        QString textAfter;
    };
    const Case cases[] = {
        {"block Enter breaks the line", true, Qt::NoModifier, false, QStringLiteral("a\n")},
        {"block Ctrl+Enter submits", true, Qt::ControlModifier, true, QStringLiteral("a")},
        {"inline Enter submits", false, Qt::NoModifier, true, QStringLiteral("a")},
        {"inline Shift+Enter does nothing", false, Qt::ShiftModifier, false, QStringLiteral("a")},
        {"inline Ctrl+Enter does nothing", false, Qt::ControlModifier, false, QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        Dialog d(QString(), c.isBlock);
        d.type("a");
        d.key(Qt::Key_Return, c.modifiers);
        EXPECT_EQ(d.answers, c.submits ? 1 : 0) << c.name;
        EXPECT_EQ(d.text(), c.textAfter) << c.name;
        if (c.submits) {
            ASSERT_TRUE(d.answer) << c.name;
            EXPECT_EQ(d.answer->isBlock, c.isBlock) << c.name;
            EXPECT_EQ(d.answer->latex, "a") << c.name;
        }
    }
    // The mode left in is the one answered; a second request after closing does nothing.
    Dialog d(QStringLiteral(" \\frac{1}{2} "), true);
    d.dialog.inlineSegment()->click();
    EXPECT_FALSE(d.dialog.isBlock());
    EXPECT_EQ(d.dialog.keyHint(), "Enter ✓  Esc ✗");
    d.key(Qt::Key_Return);
    ASSERT_TRUE(d.answer);
    EXPECT_FALSE(d.answer->isBlock);
    EXPECT_EQ(d.answer->latex, "\\frac{1}{2}");
    d.dialog.cancel();
    d.dialog.closeButton()->click();
    EXPECT_EQ(d.answers, 1);
    // An empty field submits an empty formula.
    Dialog empty;
    empty.key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(empty.answer);
    EXPECT_EQ(empty.answer->latex, "");
}

TEST(MathEditDialog, PaletteSearchCategoriesAndInserts) {
    Dialog d;
    EXPECT_EQ(d.dialog.gridEntries().size(), 202u);
    EXPECT_EQ(d.dialog.gridChips().size(), 202u);
    QToolButton* templates = d.dialog.categoryChip(QStringLiteral("templates"));
    ASSERT_TRUE(templates);
    templates->click();
    EXPECT_EQ(d.dialog.gridEntries().size(), 16u);
    EXPECT_TRUE(templates->isChecked());
    templates->click();  // the selected chip clears the choice
    EXPECT_EQ(d.dialog.gridEntries().size(), 202u);
    EXPECT_FALSE(d.dialog.category());
    // A search ignores case and the category, and reaches the Unicode entries.
    d.dialog.searchField()->setText(QStringLiteral("Euro"));
    ASSERT_EQ(d.dialog.gridEntries().size(), 1u);
    EXPECT_EQ(d.dialog.gridEntries().front().id, "u_euro");
    d.dialog.categoryChip(QStringLiteral("greek"))->click();
    d.dialog.searchField()->setText(QStringLiteral(" ARROW "));
    const auto upper = d.dialog.gridEntries();
    d.dialog.searchField()->setText(QStringLiteral("arrow"));
    ASSERT_EQ(upper.size(), d.dialog.gridEntries().size());
    EXPECT_TRUE(std::any_of(upper.begin(), upper.end(), [](const auto& e) { return e.id == QLatin1String("u_rarrow"); }));
    d.dialog.searchField()->setText(QStringLiteral("fraction"));
    ASSERT_FALSE(d.dialog.gridEntries().empty());
    EXPECT_EQ(d.dialog.gridEntries().front().id, "frac");
    d.dialog.searchField()->setText(QStringLiteral("zzqq"));
    EXPECT_TRUE(d.dialog.gridChips().empty());
    EXPECT_FALSE(d.dialog.noMatchLabel()->isHidden());
    d.dialog.searchField()->setText(QStringLiteral("sum"));
    // A chip pressed from the keyboard inserts at the caret and selects the first place.
    d.type("x=");
    std::vector<QToolButton*> chips = d.dialog.gridChips();
    auto sum = std::find_if(chips.begin(), chips.end(), [](QToolButton* b) { return b->text() == QStringLiteral("∑"); });
    ASSERT_NE(sum, chips.end());
    (*sum)->setFocus();
    QTest::keyClick(*sum, Qt::Key_Space);
    EXPECT_EQ(d.text(), "x=\\sum_{" + kSlot + "}^{" + kSlot + "}");
    EXPECT_EQ(d.input()->textCursor().selectionStart(), 8);
    EXPECT_TRUE(d.input()->hasFocus());
    // A selection is replaced.
    d.input()->selectAll();
    d.dialog.insertSymbol(d.entry("alpha"));
    EXPECT_EQ(d.text(), "\\alpha");
    EXPECT_EQ(d.selected(), "");
    // Tooltips by kind.
    EXPECT_EQ(MathEditDialog::tooltipOf(d.entry("tpl_euler")), "e^iπ\ne^{i\\pi} + 1 = 0");
    EXPECT_EQ(MathEditDialog::tooltipOf(d.entry("u_euro")), "euro  €");
    EXPECT_EQ(MathEditDialog::tooltipOf(d.entry("alpha")), "α  \\alpha");
    // Collapsing hides the section.
    d.dialog.symbolsHeader()->click();
    EXPECT_FALSE(d.dialog.symbolsExpanded());
}

// Every symbol chip shows its whole text at the dialog's narrowest ("C(n,k)", "a^□" were cut).
TEST(MathEditDialog, EveryChipShowsItsWholeText) {
    Dialog d;
    d.dialog.resize(d.dialog.minimumWidth(), d.dialog.height());
    QApplication::processEvents();
    QStringList cut;
    for (QToolButton* chip : d.dialog.gridChips()) {
        // Inside the grid's view: the grid never scrolls sideways.
        EXPECT_LE(chip->geometry().right(), chip->parentWidget()->parentWidget()->width()) << chip->text().toStdString();
        const int room = chip->contentsRect().width() - 4;
        if (QFontMetrics(chip->font()).horizontalAdvance(chip->text()) > room)
            cut << chip->text() + QStringLiteral(" (%1 px in %2)").arg(QFontMetrics(chip->font()).horizontalAdvance(chip->text())).arg(room);
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(", ")).toStdString();
}

TEST(MathEditDialog, MatrixGenerator) {
    EXPECT_EQ(MathEditDialog::matrixText(2, 2, QStringLiteral("pmatrix")),
              "\\begin{pmatrix}\n" + kSlot + " & " + kSlot + " \\\\ \n" + kSlot + " & " + kSlot + "\n\\end{pmatrix}");
    EXPECT_EQ(MathEditDialog::matrixPreview(5, 2, QStringLiteral("bmatrix")),
              "\\begin{bmatrix} \\cdot & \\cdot \\\\ \\cdot & \\cdot \\\\ \\cdot & \\cdot \\\\ \\vdots \\end{bmatrix}");
    EXPECT_EQ(MathEditDialog::matrixPreview(1, 1, QStringLiteral("pmatrix")), "\\begin{pmatrix} \\cdot \\end{pmatrix}");
    Dialog d;
    d.type("A=");
    d.dialog.insertSymbol(d.entry("mxn"));  // opens the generator, inserts nothing
    EXPECT_TRUE(d.dialog.matrixOpen());
    EXPECT_EQ(d.text(), "A=");
    // The spinners stop at 1 and at 12.
    NumberSpinner* rows = d.dialog.rowSpinner();
    for (int i = 0; i < 5; ++i) rows->minusButton()->click();
    EXPECT_EQ(rows->value(), 1);
    EXPECT_FALSE(rows->minusButton()->isEnabled());
    for (int i = 0; i < 15; ++i) rows->plusButton()->click();
    EXPECT_EQ(rows->value(), 12);
    EXPECT_FALSE(rows->plusButton()->isEnabled());
    for (int i = 0; i < 7; ++i) rows->minusButton()->click();
    EXPECT_EQ(rows->value(), 5);
    d.dialog.columnSpinner()->minusButton()->click();
    d.dialog.setMatrixEnvironment(QStringLiteral("vmatrix"));
    d.dialog.matrixInsertButton()->click();
    EXPECT_FALSE(d.dialog.matrixOpen());
    EXPECT_EQ(d.text(), "A=" + MathEditDialog::matrixText(5, 2, QStringLiteral("vmatrix")));
    EXPECT_EQ(d.text().count(kSlot), 10);
    EXPECT_EQ(d.selected(), "");  // no place selected
    EXPECT_EQ(d.input()->textCursor().position(), d.text().size());
    // Cancel closes it without a change.
    d.dialog.insertSymbol(d.entry("mxn"));
    d.dialog.matrixCancelButton()->click();
    EXPECT_FALSE(d.dialog.matrixOpen());
    EXPECT_EQ(d.text(), "A=" + MathEditDialog::matrixText(5, 2, QStringLiteral("vmatrix")));
}

TEST(MathEditDialog, NamesInBothLanguages) {
    for (const auto& [lang, ok, rows] : {std::tuple{"en", "OK", "Rows:"}, std::tuple{"zh", "确定", "行:"}}) {
        ScopedLocalization l10n{QString::fromLatin1(lang)};
        Dialog d;
        EXPECT_EQ(d.dialog.okButton()->accessibleName(), QString::fromUtf8(ok));
        EXPECT_EQ(d.dialog.categoryChip(QStringLiteral("greek"))->text(), lang == std::string("en") ? "Greek Letters" : "希腊字母");
        EXPECT_EQ(d.dialog.searchField()->placeholderText(),
                  lang == std::string("en") ? "Name, keyword, \\cmd..." : "名称、关键词、\\命令...");
        d.dialog.insertSymbol(d.entry("mxn"));
        const QList<QLabel*> labels = d.dialog.findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == QString::fromUtf8(rows); }));
        for (QWidget* w : d.dialog.findChildren<QWidget*>()) {
            if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(&d.dialog)) {
                EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className() << " " << lang;
            }
        }
    }
}

// With Chinese loaded, no text the dialog shows (or names for a screen reader) is the English one.
TEST(MathEditDialog, ChineseShowsNoEnglishText) {
    // Each visible widget's texts, in the order the dialog makes its widgets.
    const auto textsOf = [](const QString& lang, bool isBlock) {
        ScopedLocalization l10n{lang};
        Dialog d(QString(), isBlock);
        d.dialog.insertSymbol(d.entry("mxn"));  // the matrix generator's labels too
        const std::vector<QToolButton*> chips = d.dialog.gridChips();  // formulas, the same in every language
        QStringList out;
        for (QWidget* w : d.dialog.findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&d.dialog) || std::find(chips.begin(), chips.end(), w) != chips.end()) continue;
            QStringList t{w->accessibleName(), w->accessibleDescription(), w->toolTip()};
            if (auto* l = qobject_cast<QLabel*>(w)) t << l->text();
            if (auto* b = qobject_cast<QAbstractButton*>(w)) t << b->text();
            if (auto* e = qobject_cast<QLineEdit*>(w)) t << e->placeholderText();
            if (auto* e = qobject_cast<QPlainTextEdit*>(w)) t << e->placeholderText();
            out << t.join(QLatin1Char('|'));
        }
        out << d.dialog.titleText() << d.dialog.accessibleName();
        return std::pair{out, d.dialog.keyHint()};
    };
    for (const bool isBlock : {true, false}) {
        const auto [en, enHint] = textsOf(QStringLiteral("en"), isBlock);
        const auto [zh, zhHint] = textsOf(QStringLiteral("zh"), isBlock);
        ASSERT_EQ(en.size(), zh.size());
        for (qsizetype i = 0; i < en.size(); ++i) {
            const QStringList enParts = en[i].split(QLatin1Char('|'));
            const QStringList zhParts = zh[i].split(QLatin1Char('|'));
            ASSERT_EQ(enParts.size(), zhParts.size());
            for (qsizetype j = 0; j < enParts.size(); ++j) {
                const QString& e = enParts[j];
                // Key names, digits, signs and formulas are the same in both languages.
                if (e == enHint || e.startsWith(QLatin1Char('\\')) || !e.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))))
                    continue;
                EXPECT_NE(zhParts[j], e) << "still English in Chinese: " << e.toStdString();
            }
        }
    }
    ScopedLocalization zh{QStringLiteral("zh")};
    Dialog block;
    EXPECT_EQ(block.dialog.titleText(), "块级公式");
    EXPECT_EQ(block.input()->placeholderText(), "例如 \\frac{a}{b}");
    EXPECT_EQ(block.dialog.inlineSegment()->accessibleName(), "行内公式");
    block.dialog.inlineSegment()->click();
    EXPECT_EQ(block.dialog.titleText(), "行内公式");
}

// Switching the mode leaves the dialog's size and its buttons where they were, either way.
TEST(MathEditDialog, ModeSwitchKeepsItsSize) {
    QWidget host;
    host.resize(1000, 900);
    host.show();
    for (const bool startBlock : {true, false}) {
        auto asked = DialogService::instance().editMath(&host, {.latex = QStringLiteral("\\frac{a}{b}"), .isBlock = startBlock});
        auto* dialog = host.findChild<MathEditDialog*>();
        ASSERT_TRUE(dialog);
        QApplication::processEvents();
        const QRect frame = dialog->geometry();
        const QPoint ok = dialog->okButton()->mapTo(&host, QPoint(0, 0));
        for (QToolButton* segment : {startBlock ? dialog->inlineSegment() : dialog->blockSegment(),
                                     startBlock ? dialog->blockSegment() : dialog->inlineSegment()}) {
            segment->click();
            QApplication::processEvents();
            EXPECT_EQ(dialog->geometry(), frame) << "from " << (startBlock ? "block" : "inline");
            EXPECT_EQ(dialog->okButton()->mapTo(&host, QPoint(0, 0)), ok);
        }
        dialog->cancelButton()->click();
        EXPECT_FALSE(test::run(std::move(asked)));
    }
}
