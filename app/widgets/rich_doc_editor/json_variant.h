#pragma once

// JSON values in node metadata: maps and lists of stored blocks ("canvasData",
// "diagramOptions", table widths) travel in a QVariant unchanged, so that writing
// a block back gives the same members in the same order.

#include "main/app_api.h"
#include "utils/json.h"

#include <QMetaType>
#include <QVariant>
#include <optional>

Q_DECLARE_METATYPE(boost::json::value)

namespace skerrow::rich {

// Scalars become plain QVariants (bool, qint64, double, QString); objects and arrays stay JSON.
SKERROW_APP_API QVariant variantFromJson(const json::Value& value);
// The JSON form of a metadata value (plain QVariants, QVariantMap/List and wrapped JSON); nothing for others.
SKERROW_APP_API std::optional<json::Value> jsonFromVariant(const QVariant& value);
// The wrapped object of a metadata value, when it is a JSON object or a QVariantMap.
SKERROW_APP_API std::optional<json::Object> objectFromVariant(const QVariant& value);

}  // namespace skerrow::rich
