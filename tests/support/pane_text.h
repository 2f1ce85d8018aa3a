#pragma once

#include "widgets/editor/note_header/header_title_field.h"

// Typing into an editor pane's rich editor by real key events, and reading the text lines
// of a stored block document back.

#include "ui/editor_pane/editor_pane.h"
#include "utils/json.h"

#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

namespace skerrow::test {

// The texts of a block document's root blocks, in order; empty paragraphs left out.
inline QStringList docLines(const json::Object& doc) {
    QStringList out;
    const json::Array* root = json::optArray(doc, "root");
    const json::Object* blocks = json::optObject(doc, "blocks");
    if (!root || !blocks) return out;
    for (const json::Value& id : *root) {
        if (!id.is_string()) continue;
        auto it = blocks->find(id.get_string());
        if (it == blocks->end() || !it->value().is_object()) continue;
        const json::Object* content = json::optObject(it->value().get_object(), "content");
        QString text = content ? json::optString(*content, "text").value_or(QString()) : QString();
        text.remove(QChar(0x200B));
        if (!text.isEmpty()) out << text;
    }
    return out;
}

// Puts the caret at the end of the last body block and types the lines (Return between them).
inline bool typeIntoPane(EditorPane& pane, const QString& text) {
    rich::RichDocEditor* editor = pane.richEditor();
    if (!editor) return false;
    QApplication::setActiveWindow(editor->window());
    // A new note's title holds the keyboard: Enter leaves it for the body, as the user does.
    if (QWidget* title = QApplication::focusWidget();
        title && (qobject_cast<QLineEdit*>(title) || qobject_cast<HeaderTitleField*>(title)) && editor->isAncestorOf(title)) {
        QTest::keyClick(title, Qt::Key_Return);
        QApplication::processEvents();
    }
    const std::vector<kit::NodePtr> body = editor->bodyNodes();
    if (body.empty()) return false;
    const kit::NodePtr& last = body.back();
    const int end = last->hasText() ? int(last->text()->text().size()) : 0;
    // The caret goes into the body before the view takes the keyboard: a view that takes it
    // with the caret in the page's header (a new note's title) gives it to the title field.
    editor->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(last->id(), end)));
    editor->view().setFocus();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) QTest::keyClick(&editor->view(), Qt::Key_Return);
        QTest::keyClicks(&editor->view(), lines[i]);
    }
    QApplication::processEvents();
    return true;
}

}  // namespace skerrow::test
