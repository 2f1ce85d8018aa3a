#pragma once

// JSON values in node metadata: maps and lists of stored blocks ("canvasData",
// "diagramOptions", table widths) travel in a QVariant unchanged, so that writing
// a block back gives the same members in the same order.

#include "utils/json.h"

#include <QMetaType>
#include <QVariant>
#include <optional>

Q_DECLARE_METATYPE(boost::json::value)

namespace skerrow::rich {

// Scalars become plain QVariants (bool, qint64, double, QString); objects and arrays stay JSON.
QVariant variantFromJson(const json::Value& value);
// The JSON form of a metadata value (plain QVariants, QVariantMap/List and wrapped JSON); nothing for others.
std::optional<json::Value> jsonFromVariant(const QVariant& value);
// The wrapped object of a metadata value, when it is a JSON object or a QVariantMap.
std::optional<json::Object> objectFromVariant(const QVariant& value);
// The wrapped JSON object where it stands in the value (no copy: a board can hold a long text),
// valid while the value lives; nullptr for anything else.
const json::Object* objectInVariant(const QVariant& value);

}  // namespace skerrow::rich
