#pragma once

// While a full page or a modal layer covers what lies under it in its parent, the widgets it
// covers are hidden, so that a screen reader does not walk into them: a visible widget reports
// "showing" however it is covered. A picture of them can stand in their place (for a layer
// that lets them show through dimmed). They come back, and so the keyboard can go back to
// them, as soon as the cover hides, before anything that runs after its hide() does.

#include "utils/app_api.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace skerrow {

class SKERROW_APP_API CoveredContent : public QObject {
    Q_OBJECT
public:
    enum class Standin { none, picture };
    // Follows cover (it lives as long as the cover): what it covers is hidden while it shows.
    static CoveredContent* follow(QWidget* cover, Standin standin);
    ~CoveredContent() override;

    // The widgets hidden now.
    QList<QWidget*> hidden() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CoveredContent(QWidget* cover, Standin standin);
    void coverNow();
    void uncover();

    QPointer<QWidget> cover_;
    Standin standin_;
    bool covering_ = false;
    QList<QPointer<QWidget>> hidden_;
    QPointer<QWidget> standinWidget_;
};

}  // namespace skerrow
