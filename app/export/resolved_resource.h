#pragma once

#include <QByteArray>

namespace skerrow {

// An image or attachment resolved for display or export: its bytes.
struct ResolvedResource {
    QByteArray bytes;
};

}  // namespace skerrow
