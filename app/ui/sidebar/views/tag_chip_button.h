#pragma once

// The chips and fold headers of the tags dimension's category and frequent views: checkable
// buttons (so screen readers hear their state) drawn in the tag's colour while active, in a
// neutral fill otherwise.

#include "utils/app_api.h"

#include <QColor>
#include <QString>
#include <QPushButton>
#include <QToolButton>

namespace skerrow::sidebar {

class SKERROW_APP_API TagChipButton : public QToolButton {
    Q_OBJECT
public:
    TagChipButton(const QString& tag, QColor color, bool active, QString suffix, QWidget* parent = nullptr);
    const QString& tag() const { return tag_; }

private:
    QString tag_;
};

// A fold header: chevron, optional glyph, bold label, a count pill, a faint total and a dot
// when one of its tags is selected. Checked while open.
class SKERROW_APP_API FoldHeader : public QPushButton {
    Q_OBJECT
public:
    struct Look {
        QString glyph;
        QString label;
        QColor color;
        int count = 0;
        qint64 total = 0;   // shown when above 0
        bool dot = false;
        QString countUnit;  // the accessible name's word for what is counted
    };
    FoldHeader(const Look& look, bool open, QWidget* parent = nullptr);
};

}  // namespace skerrow::sidebar
