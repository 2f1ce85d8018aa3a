#pragma once

// A sticky note's text typed in place: a text box in the note's colours over its box. It reports
// once: the text when the keyboard leaves it (after the current event, so never in the middle of
// the host's rebuild), or a cancel on Escape. Saving, undo and removing it are the host's.

#include "core/decoration/decoration.h"
#include "utils/app_api.h"

#include <QPlainTextEdit>
#include <functional>

namespace skerrow {

class SKERROW_APP_API StickyNoteInlineEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    StickyNoteInlineEditor(const Decoration& note, std::function<void(const QString&)> onCommit, std::function<void()> onCancel,
                           double contentScale, QWidget* parent);

    static QColor backgroundOf(const Decoration& note);
    static QColor textColorOf(const Decoration& note);
    bool finished() const { return finished_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    std::function<void(const QString&)> onCommit_;
    std::function<void()> onCancel_;
    bool finished_ = false;
};

}  // namespace skerrow
