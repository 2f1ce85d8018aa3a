#pragma once

// A rich editor in a shown window on a manual clock, for the editor's widget tests.

#include "test_support.h"
#include "utils/clock.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

namespace skerrow::rich::test {

namespace k = skerrow::kit;

struct Rig {
    explicit Rig(const QString& markdown, std::function<void(RichDocEditorConfig&)> tweak = {}) {
        RichDocEditorConfig c;
        c.initialMarkdown = markdown;
        c.controller = &controller;
        c.onDraftPayloadChanged = [this](const doc::DraftResult& r) { drafts.push_back(r.text); };
        if (tweak) tweak(c);
        editor = std::make_unique<RichDocEditor>(c);
        QObject::connect(editor.get(), &RichDocEditor::draftEmitted, [this](const QString& why) { reasons.push_back(why); });
        editor->resize(700, 500);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        editor->view().setFocus();
        QApplication::processEvents();
        editor->flushAfterFrame();
    }
    k::DocumentEditorView& view() { return editor->view(); }
    QStringList texts() {
        QStringList out;
        for (const auto& n : editor->bodyNodes()) out << (n->hasText() ? n->text()->text() : QStringLiteral("<%1>").arg(int(n->kind())));
        return out;
    }
    void caretAt(int block, int offset) {
        const auto id = editor->bodyNodes()[std::size_t(block)]->id();
        editor->composer().setSelection(k::DocumentSelection::collapsed(k::DocumentPosition::text(id, offset)));
    }
    k::NodePtr node(int block) { return editor->bodyNodes()[std::size_t(block)]; }
    // Puts a node in place of the block with its id, outside the undo history.
    void put(const k::NodePtr& n) { editor->kitEditor().execute(k::ReplaceNodeRequest{n}, k::HistoryMode::skip); }
    std::optional<k::DocumentSelection> selection() { return editor->composer().selection(); }
    void select(const QString& id, int offset) {
        editor->composer().setSelection(k::DocumentSelection::collapsed(k::DocumentPosition::text(id, offset)));
    }
    void type(const QString& keys) { QTest::keyClicks(&view(), keys); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&view(), k, m); }
    void settle(qint64 ms = 1000) {
        clock->advance(ms);
        editor->flushAfterFrame();
    }
    // The editor's blocks are deleted later: their deletions go now, with the calls they had
    // queued, or those would run in the next test (which may have no localisation).
    ~Rig() {
        editor.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    ScopedManualClock clock;
    WysController controller;
    std::vector<QString> drafts;
    std::vector<QString> reasons;  // why each draft went out
    std::unique_ptr<RichDocEditor> editor;
};


}  // namespace skerrow::rich::test
