#include "services/tabs/kind_styles.h"

#include "config/s.h"
#include "utils/async_lock.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>

namespace skerrow::tabs {

namespace {

const QString kTag = QStringLiteral("StyleHints");

NoteStyleOverride recommended(const char* font, const char* paper, const char* style) {
    NoteStyleOverride o;
    o.fontColorHex = QString::fromLatin1(font);
    o.paperColorHex = QString::fromLatin1(paper);
    o.paperStyle = QString::fromLatin1(style);
    return o;
}

}  // namespace

const std::array<NoteKind, 6>& kindPickerOrder() {
    static const std::array<NoteKind, 6> order{NoteKind::note,    NoteKind::task,      NoteKind::project,
                                               NoteKind::meeting, NoteKind::reference, NoteKind::journal};
    return order;
}

NoteStyleOverride recommendedKindStyle(NoteKind kind) {
    switch (kind) {
    case NoteKind::note: return recommended("#2A3420", "#EFF3E8", "blank");
    case NoteKind::task: return recommended("#3D2800", "#FFF8F0", "line");
    case NoteKind::project: return recommended("#1A2A5E", "#F4F6FF", "blank");
    case NoteKind::meeting: return recommended("#1C2B3A", "#F4F7F9", "blank");
    case NoteKind::reference: return recommended("#222222", "#FAFAFA", "blank");
    case NoteKind::journal: return recommended("#3B2A1A", "#FFFBF5", "blank");
    }
    return {};
}

struct StyleHintsStore::Queue {
    AsyncMutex mutex;
};

StyleHintsStore::~StyleHintsStore() = default;

void StyleHintsStore::load(std::optional<QString> vaultDir) {
    vaultDir_ = std::move(vaultDir);
    hints_.clear();
    if (!vaultDir_) return;
    const QString path = QDir(*vaultDir_).filePath(fileName());
    if (!QFile::exists(path)) return;
    try {
        const json::Object object = json::parseObject(QString::fromUtf8(fileio::readAll(path)));
        QHash<QString, QString> read;
        for (const auto& member : object) {
            if (!member.value().is_string()) throw StateError(ErrorCode::damaged, QStringLiteral("a hint that is not a text"));
            read.insert(json::toQString(member.key()), json::toQString(member.value().as_string()));
        }
        hints_ = std::move(read);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("reading ") + fileName(), e);
    }
}

void StyleHintsStore::save(const QString& noteId, const std::optional<QString>& paperColor) {
    if (paperColor)
        hints_.insert(noteId, *paperColor);
    else
        hints_.remove(noteId);
    if (!vaultDir_) return;
    json::Object object;
    for (auto it = hints_.cbegin(); it != hints_.cend(); ++it) object[json::str(it.key())] = json::str(it.value());
    if (!queue_) queue_ = std::make_shared<Queue>();
    auto write = [](std::shared_ptr<Queue> queue, QString path, QByteArray bytes) -> QCoro::Task<void> {
        AsyncMutex::Guard turn = co_await queue->mutex.lock();
        try {
            co_await fileio::writeAtomic(std::move(path), std::move(bytes));
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("writing ") + fileName(), e);
        }
    };
    auto t = write(queue_, QDir(*vaultDir_).filePath(fileName()), json::write(object).toUtf8());
    Q_UNUSED(t);
}

QCoro::Task<void> StyleHintsStore::flush() {
    if (!queue_) co_return;
    std::shared_ptr<Queue> queue = queue_;
    AsyncMutex::Guard turn = co_await queue->mutex.lock();
}

}  // namespace skerrow::tabs
