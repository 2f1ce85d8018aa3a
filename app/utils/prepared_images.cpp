#include "utils/prepared_images.h"

#include <QMutexLocker>

namespace skerrow {

void PreparedImages::insert(const QString& key, QImage image) {
    const QMutexLocker lock(&mutex_);
    images_.insert(key, std::move(image));
}

QImage PreparedImages::value(const QString& key) const {
    const QMutexLocker lock(&mutex_);
    return images_.value(key);
}

}  // namespace skerrow
