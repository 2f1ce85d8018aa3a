#pragma once

// A rich editor on a manual clock for the formatting tools' tests: shown offscreen with
// focus, with helpers to place carets and ranges and to let time and frames pass.

#include "config/s.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/rich_doc_editor/formatting_tools.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QApplication>
#include <QTest>

namespace skerrow::rich::testing {

namespace k = skerrow::kit;

struct FormattingRig {
    explicit FormattingRig(const QString& markdown, std::function<void(RichDocEditorConfig&)> tweak = {},
                           QSize size = QSize(900, 600)) {
        if (!S::isLoaded()) l10n.emplace(QStringLiteral("en"));
        RichDocEditorConfig c;
        c.initialMarkdown = markdown;
        c.controller = &controller;
        c.paperColorHex = QStringLiteral("#FFFFFF");
        if (tweak) tweak(c);
        editor = std::make_unique<RichDocEditor>(c);
        editor->resize(size);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        editor->view().setFocus();
        QApplication::processEvents();
        editor->flushAfterFrame();
    }
    FormattingTools& tools() { return editor->formattingTools(); }
    k::DocumentEditorView& view() { return editor->view(); }
    QString id(int block) { return editor->bodyNodes()[std::size_t(block)]->id(); }
    k::NodePtr node(int block) { return editor->bodyNodes()[std::size_t(block)]; }
    const k::AttributedText& text(int block) { return *node(block)->text(); }
    void caretAt(int block, int offset) {
        editor->composer().setSelection(k::DocumentSelection::collapsed(k::DocumentPosition::text(id(block), offset)));
    }
    void select(int block, int from, int toBlock, int to) {
        editor->composer().setSelection(
            k::DocumentSelection{k::DocumentPosition::text(id(block), from), k::DocumentPosition::text(id(toBlock), to)});
    }
    void select(int block, int from, int to) { select(block, from, block, to); }
    void type(const QString& keys) { QTest::keyClicks(&view(), keys); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&view(), k, m); }
    // Lets ms pass on the clock, running the frames in between.
    void settle(qint64 ms = 0) {
        editor->flushAfterFrame();
        if (ms > 0) clock->advance(ms);
        editor->flushAfterFrame();
    }
    // Spans of one kind as (start, end, payload) triples.
    static std::vector<std::tuple<int, int, QString>> spansOf(const k::AttributedText& t, k::AttributionKind kind,
                                                              const QString& namedId = {}) {
        std::vector<std::tuple<int, int, QString>> out;
        for (const k::Span& s : t.spans())
            if (s.attribution.kind() == kind && (namedId.isEmpty() || s.attribution.id() == namedId))
                out.emplace_back(s.start, s.end, s.attribution.payload());
        return out;
    }

    std::optional<ScopedLocalization> l10n;
    ScopedManualClock clock;
    WysController controller;
    std::unique_ptr<RichDocEditor> editor;
};

}  // namespace skerrow::rich::testing
