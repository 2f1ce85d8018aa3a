#pragma once

// An editor view over a document written as a short text (editor_model_fixture.h).

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "editor_model_fixture.h"
#include "widgets/editor_kit/editor_view.h"

namespace skerrow::kit::test {

// The model fixture's document, composer and editor, shown in a view.
struct ViewFixture : ModelFixture {
    DocumentEditorView view{editor};

    explicit ViewFixture(const QString& spec, QSize size = {600, 400}) : ModelFixture(spec) {
        view.resize(size);
        view.show();
        view.activateWindow();
        view.setFocus();
        // Offscreen windows need no exposure wait; this lets pending events settle.
        QApplication::processEvents();
    }
    // Viewport point of a text position's caret, nudged inside the character cell.
    QPoint pointOf(const QString& pos) {
        const QRectF r = view.documentLayout().caretRect(positionFromSummary(doc, pos));
        return view.documentToViewport(r.center()).toPoint();
    }
};

}  // namespace skerrow::kit::test
