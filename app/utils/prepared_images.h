#pragma once

#include "utils/app_api.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

namespace skerrow {

// Images a worker draws ahead, by key, for the UI thread to paint instead of drawing them
// itself before the first frame. Any thread may put and take.
class SKERROW_APP_API PreparedImages {
public:
    void insert(const QString& key, QImage image);
    // The image kept under the key; null when none was drawn.
    QImage value(const QString& key) const;

private:
    mutable QMutex mutex_;
    QHash<QString, QImage> images_;
};

}  // namespace skerrow
