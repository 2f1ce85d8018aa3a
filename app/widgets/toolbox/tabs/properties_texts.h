#pragma once

// The properties tab's texts and figures, each from its inputs and the time given (the tab
// passes the clock's): due-date line, relative and full times, counts, sizes, the reading time,
// the recommendation's percentage and the path shown. Whole units are truncated toward zero.

#include "utils/app_api.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace skerrow::properties {

// The due-date line of a task: "Set due date" without one.
SKERROW_APP_API QString dueText(std::optional<qint64> dueMs, qint64 nowMs);
// "Just now" .. "<n> years ago" (a time in the future is "Just now").
SKERROW_APP_API QString relativeTime(qint64 timeMs, qint64 nowMs);
// "<year>年<month>月<day>日 <HH>:<mm>" in local time, in both languages.
SKERROW_APP_API QString fullDate(const QDateTime& time);
// "<month>/<day> <HH>:<mm>" in local time.
SKERROW_APP_API QString shortDate(const QDateTime& time);

// The counted text: the title, a line break and the body (the body alone without a title).
SKERROW_APP_API QString statText(const QString& title, const QString& body);
// Characters without white space, in UTF-16 units.
SKERROW_APP_API int countCharacters(const QString& text);
// Words / 250 rounded up, held between 1 and 999999.
SKERROW_APP_API int readingMinutes(int words);
// 999 -> "999", 1234 -> "1.2" (suffix "k"), 25000 -> "2.5" (suffix "万").
SKERROW_APP_API QString fmtNum(qint64 n);
SKERROW_APP_API QString countSuffix(qint64 n);
// "-" (no unit) when absent or not above 0; bytes up to 1023, KB up to 1048575, MB above.
SKERROW_APP_API QString fmtSize(std::optional<qint64> bytes);
SKERROW_APP_API QString sizeUnit(std::optional<qint64> bytes);

// 0.857 -> "85%", 1 -> "100%".
SKERROW_APP_API QString confidencePercent(double confidence);
// The stored primary document for a legacy "<id>.md.enc" path; any other path unchanged.
SKERROW_APP_API QString shownPath(const QString& path);

}  // namespace skerrow::properties
