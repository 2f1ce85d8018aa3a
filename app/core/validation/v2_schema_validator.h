#pragma once

// Checks one note's primary document ("qvnote.primary", schema 2) and returns every finding
// at once. It never changes the document and never raises: a value of an unexpected type
// at any level becomes a finding. Stateless; safe from any thread.

#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace skerrow {

enum class ValidationSeverity { error, warning };

QString severityText(ValidationSeverity severity);

struct ValidationError {
    QString code;
    QString path;
    QString message;
    ValidationSeverity severity = ValidationSeverity::error;

    // "[ValidationSeverity.error] meta.title: title must be a string (INVALID_TITLE_TYPE)"
    QString toString() const;
};

struct ValidationResult {
    std::vector<ValidationError> errors;

    bool isValid() const;
    std::vector<ValidationError> errorsOnly() const;
    // The messages of the error findings, in order.
    QStringList errorMessages() const;
};

class V2SchemaValidator {
public:
    static const V2SchemaValidator& instance();

    ValidationResult validate(const json::Object& document) const;
};

}  // namespace skerrow
