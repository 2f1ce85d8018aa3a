#pragma once

// Local calendar dates of many instants in a row, as QDateTime's local time gives them. Every
// QDateTime conversion makes the C library read the zone again, which where TZ is unset checks
// the zone file on disk each time; this reads the zone once when made and converts from then
// on without touching the disk. Instants outside 1970 to 2038 go through QDateTime. Make one
// per pass, so a zone changed meanwhile shows at the next.

#include <QDate>
#include <QtGlobal>

namespace skerrow::explorer {

class LocalDates {
public:
    LocalDates();
    struct Parts {
        int year, month, day;
    };
    Parts partsOf(qint64 msSinceEpoch) const;
    QDate dateOf(qint64 msSinceEpoch) const {
        const Parts p = partsOf(msSinceEpoch);
        return QDate(p.year, p.month, p.day);
    }
};

}  // namespace skerrow::explorer
