#include "widgets/common/kind_icons.h"

namespace skerrow {

QString noteKindIconName(NoteKind kind) {
    switch (kind) {
    case NoteKind::note: return QStringLiteral("article_outlined");
    case NoteKind::task: return QStringLiteral("task_alt");
    case NoteKind::project: return QStringLiteral("dashboard_outlined");
    case NoteKind::meeting: return QStringLiteral("forum_outlined");
    case NoteKind::reference: return QStringLiteral("menu_book");
    case NoteKind::journal: return QStringLiteral("edit_note");
    }
    return QStringLiteral("article_outlined");
}

}  // namespace skerrow
