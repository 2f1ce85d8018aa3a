#pragma once

// The status line under the rich page: the word count and how far the page is scrolled,
// in the page's muted ink. It takes no pointer input; screen readers read its full text.

#include "utils/app_api.h"

#include <QLabel>
#include <QPointer>

class QAbstractScrollArea;

namespace skerrow {

class SKERROW_APP_API EditorStatusBar : public QLabel {
    Q_OBJECT
public:
    explicit EditorStatusBar(QWidget* parent = nullptr);

    // The page whose vertical scroll gives the percentage (none: 0 %).
    void setScrollArea(QAbstractScrollArea* area);
    void setWordCount(qint64 words);
    // The window's width picks the form; narrow is a window under 600.
    void setWidthClass(double windowWidth, bool narrow);
    void setPaperColorHex(const QString& hex);

    qint64 wordCount() const { return words_; }
    int percent() const;
    QString fullText() const;

protected:
    // A language change retranslates the texts in place.
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<QAbstractScrollArea> area_;
    QMetaObject::Connection scrollConnection_, rangeConnection_;
    qint64 words_ = 0;
    double width_ = 1000;
    bool narrow_ = false;
    QString paper_;
};

}  // namespace skerrow
