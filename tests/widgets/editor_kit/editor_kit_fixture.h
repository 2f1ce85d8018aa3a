#pragma once

// An editor view over a document written as a short text (editor_model_fixture.h).

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "editor_model_fixture.h"
#include "widgets/editor_kit/editor_view.h"

namespace skerrow::kit::test {

struct ViewFixture {
    Document doc;
    Composer composer;
    Editor editor{doc, composer};
    DocumentEditorView view{editor};

    explicit ViewFixture(const QString& spec, QSize size = {600, 400}) : doc(docFromSpec(spec)) {
        view.resize(size);
        view.show();
        view.activateWindow();
        view.setFocus();
        // Offscreen windows need no exposure wait; this lets pending events settle.
        QApplication::processEvents();
    }
    void place(const QString& caret) {
        composer.setSelection(DocumentSelection::collapsed(positionFromSummary(doc, caret)));
    }
    void select(const QString& base, const QString& extent) {
        composer.setSelection(DocumentSelection{positionFromSummary(doc, base), positionFromSummary(doc, extent)});
    }
    QString summary() const { return docSummary(doc); }
    QString selection() const { return selectionSummary(doc, composer.selection()); }
    // Viewport point of a text position's caret, nudged inside the character cell.
    QPoint pointOf(const QString& pos) {
        const QRectF r = view.documentLayout().caretRect(positionFromSummary(doc, pos));
        return view.documentToViewport(r.center()).toPoint();
    }
};

}  // namespace skerrow::kit::test
