#pragma once

// The pane's editing commands, once per pane and routed by mode: a format word goes to the
// WysController in rich mode and to the Markdown source actions in source mode; headings
// likewise. Commands whose feature the pane does not have yet go through one pane command
// hook, which says "not available" until the feature is built. The insert actions are one
// table shared by the toolbar's Insert menu and the rich editor's slash and context menus.

#include "utils/app_api.h"
#include "widgets/insert_menu_items.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

namespace skerrow {

namespace rich {
class WysController;
}

// Runs a pane command by id ("markdown.toggleBold", "pane.insertImage", ...); false when it
// is not available. The pane's default reports "not available" and answers false.
using PaneCommandHook = std::function<bool(const QString& commandId)>;

class SKERROW_APP_API PaneFormatDispatch {
public:
    struct Target {
        std::function<QPointer<rich::WysController>()> controller;
        std::function<bool()> isWysiwyg;
        // After every dispatch: in source mode the field takes the focus back after the frame.
        std::function<void()> forceFocus;
        PaneCommandHook command;
    };

    explicit PaneFormatDispatch(Target target) : target_(std::move(target)) {}

    // "bold", "italic", "strike", "underline", "code", "sup", "sub", "quote", "bullet",
    // "ordered", "task", "fence", "link".
    static const QStringList& formatWords();
    // The source-mode action a word names ("toggleBold", ...), empty for no word.
    static QString sourceActionOf(const QString& word);
    // The pane command a source-mode action runs through until the source actions exist.
    static QString sourceCommandId(const QString& action) { return QStringLiteral("markdown.") + action; }
    // The format word of a source-mode action ("toggleOrdered" gives "ordered", "toggleFold"
    // "fold", "insertLink" "link"); empty for any other action (the headings included).
    static QString wordOfSourceAction(const QString& action);

    // Focus first, whatever the word; then the command of the mode. False for a word outside
    // the table or a command that did not run.
    bool dispatchFormat(const QString& word);
    // 1..6 heading, 0 body text.
    bool setHeading(int level);
    // The universal link dialog in rich mode, the link action in source mode.
    bool insertLink();
    // The fourteen insert actions, in both modes.
    InsertMenuActions insertMenuActions();
    // Through the hook; false when the hook is missing or refused.
    bool command(const QString& id);

private:
    QPointer<rich::WysController> controller() const;
    bool rich() const;

    Target target_;
};

}  // namespace skerrow
