#pragma once

// What the tag centre's own dialogs share: a named, titled, modal dialog that lays out narrow in a
// window under 600 wide, and the header's close button.

#include "config/s.h"

#include <QDialog>
#include <QToolButton>

namespace skerrow {

// Names, titles and makes the dialog modal; true when its window is under 600 wide.
inline bool frameTagDialog(QDialog* dialog, const QString& objectName, const QString& title) {
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    dialog->setModal(true);
    const QWidget* window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    return window && window->width() < 600;
}

// "✕", named "Close" / "关闭" for tooltips and screen readers; a press rejects the dialog.
inline QToolButton* tagDialogCloseButton(QDialog* dialog) {
    auto* close = new QToolButton(dialog);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close->setAccessibleName(close->toolTip());
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    return close;
}

}  // namespace skerrow
