#pragma once

#include "widgets/editor_kit/rule_unit_snapper.h"

// A rich editor over a draft made of a few blocks, shown offscreen, with the components
// its builders made for each block.

#include "core/editor/blocks/text_style_attributions.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace skerrow::rich::test {

// A stored block: {"id", "type", "content": {"text", "spans"}, "attrs"}.
inline json::Object block(const QString& id, const QString& type, const QString& text = {}, json::Object attrs = {},
                          std::optional<json::Object> content = std::nullopt) {
    json::Object b;
    b["id"] = json::str(id);
    b["type"] = json::str(type);
    if (content) {
        b["content"] = *content;
    } else {
        json::Object c;
        c["text"] = json::str(text);
        c["spans"] = json::Array();
        b["content"] = c;
    }
    b["attrs"] = attrs;
    return b;
}

inline json::Object draftOf(const std::vector<json::Object>& blocks) {
    json::Object doc;
    json::Array root;
    json::Object map;
    for (const json::Object& b : blocks) {
        root.push_back(b.at("id"));
        map[b.at("id").get_string()] = b;
    }
    doc["inline_math"] = "spans";
    doc["root"] = root;
    doc["blocks"] = map;
    json::Object d;
    d["format"] = "qvnote.draft";
    d["schema_version"] = 1;
    d["payload_kind"] = "blocks_v1_sub";
    d["updated_at"] = 1;
    d["doc"] = doc;
    return d;
}

struct BlocksRig {
    explicit BlocksRig(const std::vector<json::Object>& blocks, std::function<void(RichDocEditorConfig&)> tweak = {}) {
        RichDocEditorConfig c;
        c.questions = std::make_shared<DialogQuestions>();  // whichever dialog service a test installs
        c.initialDraftMap = std::make_shared<const json::Object>(draftOf(blocks));
        c.paperColorHex = QStringLiteral("#FFFFFF");
        c.fontColorHex = QStringLiteral("#202020");
        c.fontSize = 16;
        c.lineHeight = 1.5;
        if (tweak) tweak(c);
        editor = std::make_unique<RichDocEditor>(c);
        editor->resize(760, 900);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        QApplication::processEvents();
        editor->flushAfterFrame();
    }
    kit::DocumentLayout& layout() { return editor->view().documentLayout(); }
    template <typename T = kit::BlockComponent>
    T* component(const QString& id) {
        layout().ensureLaidOut(0, layout().totalHeight() + 1);
        // A block snapped to ruled lines is its snapper's child.
        return dynamic_cast<T*>(const_cast<kit::BlockComponent*>(kit::unsnapped(layout().componentOf(id))));
    }
    // A press at a point of a block (its own coordinates) through the view, as a user clicks.
    void click(const QString& id, QPointF local, Qt::MouseButton button = Qt::LeftButton) {
        const QRectF r = layout().blockRect(id);
        const QPoint p = editor->view().documentToViewport(r.topLeft() + local).toPoint();
        QTest::mouseClick(editor->view().viewport(), button, Qt::NoModifier, p);
        QApplication::processEvents();
    }
    ScopedManualClock clock;
    std::unique_ptr<RichDocEditor> editor;
};

}  // namespace skerrow::rich::test
