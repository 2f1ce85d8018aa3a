#include "models/tag_recommendation.h"

namespace skerrow {

namespace {

QString valueText(const json::Value& v) {
    switch (v.kind()) {
    case boost::json::kind::string: return json::toQString(v.get_string());
    case boost::json::kind::int64: return QString::number(v.get_int64());
    case boost::json::kind::uint64: return QString::number(v.get_uint64());
    case boost::json::kind::double_: return QString::number(v.get_double());
    case boost::json::kind::bool_: return v.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case boost::json::kind::null: return QStringLiteral("null");
    case boost::json::kind::array: {
        QStringList parts;
        for (const auto& e : v.get_array()) parts.push_back(valueText(e));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case boost::json::kind::object: {
        QStringList parts;
        for (const auto& m : v.get_object())
            parts.push_back(json::toQString(m.key()) + QStringLiteral(": ") + valueText(m.value()));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

}  // namespace

QString TagRecommendation::evidenceText() const { return valueText(evidence); }

QString TagRecommendation::toString() const {
    return QStringLiteral("TagRecommendation(tagId: %1, confidence: %2, source: %3, reasons: [%4])")
        .arg(tagId, QString::number(confidence, 'f', 2), source, reasons.join(QStringLiteral(", ")));
}

}  // namespace skerrow
