#pragma once

// The menu of one tag path in the tag tree's tag-path mode and the rename dialog of its
// Rename entry. It knows nothing of notes or tag services: the caller decides what New Note,
// Rename and Edit Style do. A chosen entry runs after the menu has closed, on a later turn of
// the event loop; the rename action runs after its dialog has closed, with the trimmed name.

#include "utils/app_api.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QMenu;
class QWidget;

namespace skerrow {

class SKERROW_APP_API TagMenuHelper {
public:
    using NewNote = std::function<void(QStringList parts)>;
    using Rename = std::function<void(QString pathKey, QString newName)>;
    using EditStyle = std::function<void()>;

    // Opens the menu at the pointer and returns at once with it (it deletes itself on close).
    static QMenu* showContextMenu(QWidget* context, QPoint globalPos, QStringList parts, NewNote onNewNote,
                                  Rename onRename, EditStyle onEditStyle, QString header);
    // The parts joined with the path separator, none at either end.
    static QString fullPathKey(const QStringList& parts);

private:
    friend class TagMenuHelperProbe;
    // Opens the modal dialog and returns at once with it.
    static QDialog* showRenameDialog(QWidget* context, QString current, QString pathKey, Rename onRename);
};

}  // namespace skerrow
