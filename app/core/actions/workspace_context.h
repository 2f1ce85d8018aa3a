#pragma once

// What one agent turn knows of the workspace, and the hooks through which actions reach the open
// editor and the home page. Every hook may be absent: an action that needs a missing one answers
// with a failure, a follow-up step (refresh, mark changed) is skipped.

#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AiVault;
struct ActionServices;

struct WorkspaceCallbacks {
    std::function<void(const QString& noteId)> openNote;
    std::function<void(const QString& markdown)> insertMarkdown;
    std::function<void(const QString& text)> replaceSelection;
    std::function<void(const QStringList& tags)> setTags;
    std::function<void(const QString& title)> setTitle;
    std::function<void(const QString& noteId, const json::Array& decorations)> applyDecorations;
    std::function<QCoro::Task<void>()> refreshNoteList;
    std::function<void()> markContentChanged;
    // The saved file's path, or nothing when the export did not happen.
    std::function<QCoro::Task<std::optional<QString>>(const QString& noteId, const QString& format)> exportNote;
    std::function<QCoro::Task<bool>(const json::Object& canvas)> addCanvasData;
    std::function<QStringList()> getCanvasLabels;
};

struct WorkspaceContext {
    std::optional<QString> currentNoteId;
    std::optional<QString> currentNoteTitle;
    std::optional<QString> currentNoteContent;
    std::optional<QString> selectedText;
    int contextCharLimit = 8000;
    // The open vault as the built-in actions read and write it; null without one.
    std::shared_ptr<AiVault> vault;
    WorkspaceCallbacks callbacks;
    // The AI and the window's services the actions use beside the vault; null without them.
    std::shared_ptr<const ActionServices> services;
};

}  // namespace skerrow
