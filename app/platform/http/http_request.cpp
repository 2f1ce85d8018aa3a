#include "platform/http/http_request.h"

namespace skerrow {

QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

bool HttpRequest::hasHeader(QByteArrayView name) const { return headerCount(name) > 0; }

int HttpRequest::headerCount(QByteArrayView name) const {
    int n = 0;
    for (const auto& entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) ++n;
    return n;
}

}  // namespace skerrow
