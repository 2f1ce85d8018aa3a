#pragma once

// The editor's side of a diagram block: every change of the block reaches the document through
// these. The editor that builds the block fills them; the block knows only this.

#include "utils/app_api.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

namespace skerrow::rich {

struct SKERROW_APP_API DiagramEditorCallbacks {
    std::function<void(const QString& nodeId, const QString& code)> onCodeChanged;
    std::function<void(const QString& nodeId, std::optional<double> width)> onWidthChanged;
    std::function<void(const QString& nodeId, const QString& theme, std::optional<QString> accent,
                       std::optional<QVariantMap> layout)> onThemeChanged;
    std::function<void(const QString& nodeId, const QString& key, const QVariant& value)> onMetadataChanged;
    std::function<void(const QString& nodeId)> onDelete;
    std::function<void(const QString& nodeId)> onDuplicate;
    std::function<void()> onEnterEdit;
    std::function<void()> onFocusReturn;
    std::function<void(const QString& nodeId, std::function<void(QPointF)> opener)> onRegisterBlockMenu;
    // Registers the block's commit with the editor's last flush (none: forget it).
    std::function<void(const QString& nodeId, std::function<void()> commit)> onRegisterCommit;
    // The editor leaves the next secondary press and release to the block.
    std::function<void()> skipNextEditorTap;
    // The widget the editor's focus lives in: focus moving there ends editing.
    QPointer<QWidget> documentView;
};

}  // namespace skerrow::rich
