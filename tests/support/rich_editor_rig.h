#pragma once

// A rich editor shown offscreen with keyboard focus, on a manual clock, for tests that
// drive it with real key events and read its document back.

#include "test_support.h"
#include "utils/clock.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QApplication>
#include <QTest>

namespace skerrow::testing {

struct RichEditorRig {
    explicit RichEditorRig(const QString& markdown, std::function<void(rich::RichDocEditorConfig&)> tweak = {}) {
        rich::RichDocEditorConfig c;
        c.initialMarkdown = markdown;
        c.controller = &controller;
        if (tweak) tweak(c);
        editor = std::make_unique<rich::RichDocEditor>(c);
        editor->resize(700, 500);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        editor->view().setFocus();
        QApplication::processEvents();
        editor->flushAfterFrame();
    }
    kit::DocumentEditorView& view() { return editor->view(); }
    kit::Document& doc() { return editor->document(); }
    kit::NodePtr block(int i) { return editor->bodyNodes().at(std::size_t(i)); }
    QString id(int i) { return block(i)->id(); }
    QString text(int i) { return block(i)->hasText() ? block(i)->text()->text() : QString(); }
    QStringList texts() {
        QStringList out;
        for (const auto& n : editor->bodyNodes()) out << (n->hasText() ? n->text()->text() : QStringLiteral("<block>"));
        return out;
    }
    void caretAt(int i, int offset) {
        editor->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(id(i), offset)));
    }
    void select(int fromBlock, int fromOffset, int toBlock, int toOffset) {
        editor->composer().setSelection(kit::DocumentSelection{kit::DocumentPosition::text(id(fromBlock), fromOffset),
                                                               kit::DocumentPosition::text(id(toBlock), toOffset)});
    }
    void type(const QString& keys) { QTest::keyClicks(&view(), keys); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&view(), k, m); }
    // Lets queued work (the snapshot after a key, the steps after a frame) run.
    void settle(qint64 ms = 0) {
        QApplication::processEvents();
        if (ms) clock->advance(ms);
        editor->flushAfterFrame();
    }
    bool has(int i, int offset, const kit::Attribution& a) { return block(i)->text()->hasAttributionAt(offset, a); }

    ScopedManualClock clock;
    rich::WysController controller;
    std::unique_ptr<rich::RichDocEditor> editor;
};

}  // namespace skerrow::testing
