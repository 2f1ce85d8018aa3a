#include "core/editor/blocks/json_variant.h"

#include <QVariantList>
#include <QVariantMap>
#include <cmath>

namespace skerrow::rich {

QVariant variantFromJson(const json::Value& value) {
    if (value.is_bool()) return value.get_bool();
    if (value.is_int64()) return qint64(value.get_int64());
    if (value.is_uint64()) return double(value.get_uint64());
    if (value.is_double()) return value.get_double();
    if (value.is_string()) return json::toQString(value.get_string());
    if (value.is_null()) return {};
    return QVariant::fromValue(value);
}

std::optional<json::Value> jsonFromVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return json::Value(nullptr);
    if (value.metaType() == QMetaType::fromType<json::Value>()) return value.value<json::Value>();
    switch (value.typeId()) {
    case QMetaType::Bool: return json::Value(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return json::Value(std::int64_t(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return json::Value(d);
    }
    case QMetaType::QString: return json::Value(json::str(value.toString()));
    case QMetaType::QVariantMap: {
        json::Object o;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (auto v = jsonFromVariant(it.value())) o[it.key().toStdString()] = std::move(*v);
        return json::Value(std::move(o));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        json::Array a;
        for (const QVariant& item : value.toList())
            if (auto v = jsonFromVariant(item)) a.push_back(std::move(*v));
        return json::Value(std::move(a));
    }
    default: return std::nullopt;
    }
}

const json::Object* objectInVariant(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<json::Value>()) return nullptr;
    const auto* v = static_cast<const json::Value*>(value.constData());
    return v && v->is_object() ? &v->get_object() : nullptr;
}

std::optional<json::Object> objectFromVariant(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<json::Value>()) {
        // One copy, of the object itself (not of the value first).
        if (const json::Object* o = objectInVariant(value)) return *o;
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        auto v = jsonFromVariant(value);
        if (v && v->is_object()) return v->get_object();
    }
    return std::nullopt;
}

}  // namespace skerrow::rich
