#pragma once

// The feature tour: three pages (essential shortcuts, key features, tips), opened
// from the help menu only. It stores nothing. Also the small leaf logo.

#include "utils/app_api.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <optional>

class QLabel;
class QPainter;
class QPushButton;
class QStackedWidget;

namespace skerrow {

class ModalOverlay;

// The leaf logo, drawn as a vector shape; a colour tints the whole shape.
class SKERROW_APP_API FernLeafIcon : public QWidget {
    Q_OBJECT
public:
    FernLeafIcon(double size, std::optional<QColor> color, QWidget* parent = nullptr);
    // Draws the leaf on a rounded tile, as the application icon.
    void setAppTile(bool tile);
    QSize sizeHint() const override;

    // The leaf in the square of side size at the painter's origin.
    static void paint(QPainter& painter, double size, const std::optional<QColor>& color, bool tile);
    // The application icon (the leaf on its tile) as an image of side px.
    static QImage applicationIcon(int px);
    // The same at the sizes desktops ask for, for window icons.
    static QIcon applicationIconSet();
    // Draws the leaf of each size in a colour at a device pixel ratio on the calling thread (any
    // thread) and keeps it; a leaf of that size, colour and ratio then paints the kept image. The
    // toolkit hands a drawn leaf's strokes to a pool of its own threads, which a first screen's
    // paint would otherwise start and wait for.
    static void prepare(const QList<double>& sizes, const QColor& color, qreal devicePixelRatio);
    // The leaf kept for that size, colour and ratio; null when none was drawn ahead.
    static QImage prepared(double size, const QColor& color, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The leaf in an image of side size at the ratio, on the calling thread.
    static QImage drawn(double size, const std::optional<QColor>& color, bool tile, qreal devicePixelRatio);

    double size_;
    std::optional<QColor> color_;
    bool tile_ = false;
};

class SKERROW_APP_API WelcomeDialog : public QFrame {
    Q_OBJECT
public:
    explicit WelcomeDialog(QWidget* parent = nullptr);

    int currentPage() const;
    void nextPage();      // on the last page: closes
    void previousPage();  // nothing on the first page
    void setPage(int page);
    QPushButton* nextButton() const { return next_; }
    QPushButton* previousButton() const { return previous_; }
    QSize sizeHint() const override { return {520, 480}; }

    static constexpr int kPages = 3;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QStackedWidget* pages_;
    QPushButton* previous_;
    QPushButton* next_;
    QWidget* dots_;
};

// Opens the tour over host's window; a click outside does not close it.
SKERROW_APP_API ModalOverlay* showWelcomeDialog(QWidget* host);

}  // namespace skerrow
