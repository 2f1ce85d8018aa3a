#include "widgets/rich_doc_editor/link_opening.h"

#include "config/s.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "utils/owned_coroutine.h"

#include <QPointer>

namespace skerrow::rich {

namespace {

QCoro::Task<bool> confirmLocalFile(std::shared_ptr<BlockQuestions> questions, QPointer<RichDocEditor> editor, QString path) {
    if (!editor) co_return false;
    co_return co_await questions->confirm(editor->window(), openLocalFileQuestion(path));
}

}  // namespace

LinkLaunchHooks editorLinkHooks(RichDocEditor& editor) {
    LinkLaunchHooks hooks;
    if (editor.configuration().urlOpener) hooks.opener = editor.configuration().urlOpener;
    QPointer<RichDocEditor> guard(&editor);
    if (auto questions = editor.configuration().questions)
        hooks.confirmLocalFile = [questions, guard](QString path) { return confirmLocalFile(questions, guard, std::move(path)); };
    hooks.refused = [guard] {
        if (guard)
            EditorToast::show(guard.data(),
                              localizedOrEnglish(QStringLiteral("This link was not opened: links of this kind can start programs"),
                                        QStringLiteral("未打开此链接：这类链接可能启动程序")),
                              QStringLiteral("dialog-warning"));
    };
    if (auto open = editor.configuration().onOpenAttachment)
        hooks.openAttachment = ownedCoroutine([open](QString link) -> QCoro::Task<void> { co_await open(link, QString(), QVariant()); });
    return hooks;
}

QCoro::Task<LinkLaunchResult> openEditorLink(RichDocEditor& editor, QString target) {
    co_return co_await safeLaunchUrl(std::move(target), editorLinkHooks(editor));
}

}  // namespace skerrow::rich
