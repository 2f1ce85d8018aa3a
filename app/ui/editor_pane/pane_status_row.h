#pragma once

// The row under the rich page: the status line (word count and scrolled percentage) and the
// page zoom control, aligned to the end, with the spacing of the window's width class.

#include "utils/app_api.h"

#include <QWidget>
#include <functional>

class QAbstractScrollArea;
class QHBoxLayout;

namespace skerrow {

class EditorStatusBar;
class PageZoomControl;
class ScaleValue;

class SKERROW_APP_API PaneStatusRow : public QWidget {
    Q_OBJECT
public:
    PaneStatusRow(ScaleValue* zoom, std::function<void(double)> setZoom, QWidget* parent = nullptr);

    // Window width classes: narrow under 600, compact under 360.
    void setWidthClass(double windowWidth, bool narrow, bool compact);
    void setShowStatus(bool on);
    void setPaperColorHex(const QString& hex);
    void setScrollArea(QAbstractScrollArea* area);
    void setWordCount(qint64 words);

    EditorStatusBar* statusBar() const { return status_; }
    PageZoomControl* zoomControl() const { return zoom_; }

private:
    QHBoxLayout* layout_;
    QWidget* gap_;
    EditorStatusBar* status_;
    PageZoomControl* zoom_;
};

}  // namespace skerrow
