#pragma once

// Waiting for work with a time limit, for close and quit paths that must end even when a
// disk hangs. The work is not cancelled: past the limit it goes on by itself.

#include <QString>

#include <qcoro/qcorotask.h>

namespace skerrow {

// True when the task ended within ms (its failure is logged, not raised); false when the
// limit came first. Timed on the current clock.
QCoro::Task<bool> waitAtMost(QCoro::Task<void> task, qint64 ms, QString what);

}  // namespace skerrow
