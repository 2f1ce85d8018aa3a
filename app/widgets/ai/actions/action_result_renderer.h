#pragma once

// Draws an action's result by its type: a registered renderer, else one line with an outcome
// icon and the result's message. The application's registry starts empty.

#include "core/actions/action_result.h"
#include "utils/app_api.h"

#include <QColor>
#include <QHash>
#include <functional>

class QWidget;

namespace skerrow {

class SKERROW_APP_API ActionResultRendererRegistry {
public:
    using Renderer = std::function<QWidget*(QWidget* parent, const ActionResult& result, QColor colour)>;
    void add(ActionResultType type, Renderer renderer) { renderers_.insert(int(type), std::move(renderer)); }
    QWidget* render(QWidget* parent, const ActionResult& result, QColor colour) const;
    static QWidget* renderDefault(QWidget* parent, const ActionResult& result, QColor colour);

private:
    QHash<int, Renderer> renderers_;
};

}  // namespace skerrow
