#include "widgets/rich_doc_editor/link_opening.h"

#include "config/s.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QPointer>

namespace skerrow::rich {

LinkLaunchHooks editorLinkHooks(RichDocEditor& editor) {
    LinkLaunchHooks hooks;
    if (editor.configuration().urlOpener) hooks.opener = editor.configuration().urlOpener;
    QPointer<RichDocEditor> guard(&editor);
    if (auto confirm = editor.configuration().onConfirmOpenLocalFile) hooks.confirmLocalFile = confirm;
    hooks.refused = [guard] {
        if (guard)
            EditorToast::show(guard.data(),
                              localizedOrEnglish(QStringLiteral("This link was not opened: links of this kind can start programs"),
                                        QStringLiteral("未打开此链接：这类链接可能启动程序")),
                              QStringLiteral("dialog-warning"));
    };
    if (auto open = editor.configuration().onOpenAttachment)
        hooks.openAttachment = [open](QString link) -> QCoro::Task<void> { co_await open(link, QString(), QVariant()); };
    return hooks;
}

QCoro::Task<LinkLaunchResult> openEditorLink(RichDocEditor& editor, QString target) {
    co_return co_await safeLaunchUrl(std::move(target), editorLinkHooks(editor));
}

}  // namespace skerrow::rich
