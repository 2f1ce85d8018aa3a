#pragma once

// The note header's title: one paragraph that wraps over as many lines as it needs and grows
// with them, never holding a line break (a pasted break becomes a space). Enter submits;
// Arrow Down with no line break after the caret leaves for the body, from any wrapped line.

#include "utils/app_api.h"

#include <QPlainTextEdit>

namespace skerrow {

class SKERROW_APP_API HeaderTitleField final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit HeaderTitleField(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    void setCursorAtEnd();
    int cursorPosition() const { return textCursor().position(); }
    void setCursorPosition(int position);
    // The field's alignment (left, centre, right) over all its lines.
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return alignment_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void submitted();
    void leftDown();
    // The title took another number of lines: its height for the width changed.
    void linesChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    Qt::Alignment alignment_ = Qt::AlignLeft;
    int lastHeight_ = -1;
};

// Line breaks (and tabs) of pasted text as single spaces: the title stays one paragraph.
SKERROW_APP_API QString titleWithoutBreaks(const QString& text);

}  // namespace skerrow
