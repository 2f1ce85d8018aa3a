#include "ui/tag_ui_helpers/tag_menu_helper.h"

#include "config/s.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace skerrow {

namespace {

// Runs after the menu's own selection handling, once it has closed.
void later(QObject* guard, std::function<void()> work) {
    if (work) QTimer::singleShot(0, guard, std::move(work));
}

}  // namespace

QString TagMenuHelper::fullPathKey(const QStringList& parts) { return parts.join(QChar(0x0001)); }

QMenu* TagMenuHelper::showContextMenu(QWidget* context, QPoint globalPos, QStringList parts, NewNote onNewNote,
                                      Rename onRename, EditStyle onEditStyle, QString header) {
    const QString key = fullPathKey(parts);
    auto* menu = new QMenu(context);
    menu->setObjectName(QStringLiteral("tagPathMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(header);
    QAction* head = menu->addAction(header);
    head->setObjectName(QStringLiteral("tagPathMenuHeader"));
    head->setEnabled(false);
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    menu->addSeparator();
    QAction* newNote = menu->addAction(localized(QStringLiteral("New Note"), QStringLiteral("新建笔记")));
    newNote->setObjectName(QStringLiteral("tagPathNewNote"));
    menu->addSeparator();
    QAction* rename = menu->addAction(localized(QStringLiteral("Rename"), QStringLiteral("重命名")));
    rename->setObjectName(QStringLiteral("tagPathRename"));
    QAction* style = menu->addAction(localized(QStringLiteral("Edit Style"), QStringLiteral("修改样式")));
    style->setObjectName(QStringLiteral("tagPathEditStyle"));
    // The context outlives the menu; the work is tied to it, not to the closing menu.
    QObject* guard = context ? static_cast<QObject*>(context) : QCoreApplication::instance();
    QObject::connect(newNote, &QAction::triggered, menu, [guard, parts, onNewNote] {
        if (onNewNote) later(guard, [parts, onNewNote] { onNewNote(parts); });
    });
    QObject::connect(rename, &QAction::triggered, menu, [guard, context, header, key, onRename] {
        later(guard, [context, header, key, onRename] { showRenameDialog(context, header, key, onRename); });
    });
    QObject::connect(style, &QAction::triggered, menu, [guard, onEditStyle] { later(guard, onEditStyle); });
    menu->popup(globalPos);
    return menu;
}

QDialog* TagMenuHelper::showRenameDialog(QWidget* context, QString current, QString pathKey, Rename onRename) {
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("renameTagDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(localized(QStringLiteral("Rename Tag"), QStringLiteral("重命名标签")));
    auto* col = new QVBoxLayout(dialog);
    auto* warning = new QLabel(localized(QStringLiteral("Note: This will modify all notes containing this tag."),
                                         QStringLiteral("注意：这将修改所有包含此标签的笔记。")),
                               dialog);
    warning->setObjectName(QStringLiteral("renameWarning"));
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("QLabel { color: grey; font-size: 11px; }"));
    col->addWidget(warning);
    auto* label = new QLabel(localized(QStringLiteral("New Name"), QStringLiteral("新名称")), dialog);
    auto* field = new QLineEdit(current, dialog);
    field->setObjectName(QStringLiteral("renameField"));
    field->setAccessibleName(label->text());
    label->setBuddy(field);
    col->addWidget(label);
    col->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")),
                                             QDialogButtonBox::RejectRole);
    QPushButton* confirm = buttons->addButton(localized(QStringLiteral("Confirm"), QStringLiteral("确认")),
                                              QDialogButtonBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("renameCancel"));
    confirm->setObjectName(QStringLiteral("renameConfirm"));
    confirm->setDefault(true);
    col->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject* guard = context ? static_cast<QObject*>(context) : QCoreApplication::instance();
    const auto submit = [dialog, field, pathKey, onRename, guard] {
        if (!dialog->isVisible()) return;  // Enter reaches both the field and the default button
        const QString name = field->text().trimmed();
        dialog->accept();  // closed first; the rename runs after
        if (!name.isEmpty() && onRename) later(guard, [pathKey, name, onRename] { onRename(pathKey, name); });
    };
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, submit);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);
    dialog->open();
    field->setFocus();
    field->selectAll();
    return dialog;
}

}  // namespace skerrow
