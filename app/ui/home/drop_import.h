#pragma once

// The home page as a drop target for files from the desktop: while local files hover over
// the page a veil covers it and names the accepted formats; a drop hands the files with an
// accepted extension on, in the order they were dropped.

#include "utils/app_api.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;

namespace skerrow {

class SKERROW_APP_API DropOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DropOverlay(QWidget* page);
    void retranslate();
    QLabel* titleLabel() const { return title_; }
    QLabel* formatsLabel() const { return formats_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* formats_;
};

class SKERROW_APP_API DropImportTarget : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> hasVault;
        std::function<bool(QString path)> accepts;
        std::function<void(QStringList paths)> import;
        std::function<void(QString text)> snack;
    };
    DropImportTarget(QWidget* page, Hooks hooks);
    bool dragOver() const { return dragOver_; }
    // The overlay, made on the first drag (the window is built without it).
    DropOverlay* overlay();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDragOver(bool on);
    void dropped(const QStringList& paths);

    QPointer<QWidget> page_;
    Hooks hooks_;
    DropOverlay* overlay_ = nullptr;
    bool dragOver_ = false;
};

}  // namespace skerrow
