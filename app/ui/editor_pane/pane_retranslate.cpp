// The pane's own texts in the current language after a language change. Its parts (the
// toolbar, the page's header and footer, the status row, the links, the header bar) follow the
// same change by themselves; nothing here touches the note, its editor's document or its undo.

#include "ui/editor_pane/editor_pane.h"

#include "config/s.h"
#include "ui/editor_pane/pane_links_strip.h"
#include "widgets/dialogs/password_form.h"
#include "widgets/help/shortcut_cheatsheet_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>

namespace skerrow {

void EditorPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
    // A new theme may turn the page: restyled once the change has reached every widget. Only a
    // changed look draws again (the pane's own palette, set there, comes back here to no effect).
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        QMetaObject::invokeMethod(this, [this] { restyle(); }, Qt::QueuedConnection);
}

void EditorPane::retranslate() {
    if (auto* bar = shown_.spinner->findChild<QProgressBar*>())
        bar->setAccessibleName(localized(QStringLiteral("Loading note"), QStringLiteral("正在加载笔记")));
    if (auto* lockText = shown_.lockPage->findChild<QLabel*>(QStringLiteral("editorPaneLockedText"))) {
        lockText->setText(localized(QStringLiteral("This note is locked with its own password."),
                                    QStringLiteral("此笔记已用独立密码锁定。")));
        lockText->setAccessibleName(lockText->text());
    }
    source_->setAccessibleName(localized(QStringLiteral("Markdown source"), QStringLiteral("Markdown 源码")));
    source_->setAccessibleDescription(regionKeysHint());
    // The field has a tip only while it shows a vault note read-only.
    if (!source_->toolTip().isEmpty())
        source_->setToolTip(localized(QStringLiteral("Switch to the rich editor to edit this note."),
                                      QStringLiteral("请切换到富文本编辑器来编辑此笔记。")));
    if (rich_) {
        rich_->setAccessibleName(localized(QStringLiteral("Note text"), QStringLiteral("笔记正文")));
        rich_->setAccessibleDescription(regionKeysHint());
        rich_->view().setAccessibleDescription(regionKeysHint());
    }
    // A locked note's form: its texts again, the password being typed stays.
    if (shown_.lockForm) {
        shown_.lockForm->setTitle(PaneNotePassword::unlockTitle());
        shown_.lockForm->setFieldLabel(PaneNotePassword::fieldLabel());
        shown_.lockForm->setEmptyMessage(PaneNotePassword::emptyPasswordMessage());
    }
    applyTitleTexts();
    refreshClassicHeader();
}

}  // namespace skerrow
