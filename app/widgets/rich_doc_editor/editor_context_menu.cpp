#include "widgets/rich_doc_editor/editor_context_menu.h"

#include "config/s.h"
#include "widgets/rich_doc_editor/editor_toast.h"

#include <QClipboard>
#include <QMenu>
#include <QGuiApplication>

#include <QMimeData>

namespace skerrow::rich {

namespace {

QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

EditorContextMenu::~EditorContextMenu() { close(); }

bool EditorContextMenu::clipboardCanPaste() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return false;
    if (mime->hasText() && !mime->text().isEmpty()) return true;
    return mime->hasImage() || mime->hasFormat(QStringLiteral("image/png")) ||
           mime->hasFormat(QStringLiteral("image/jpeg")) || mime->hasUrls() || mime->hasHtml();
}

void EditorContextMenu::show(QWidget* parent, const QPoint& globalPos, bool hasSelection, bool canPaste,
                             const QColor& paper, const Actions& actions) {
    close();
    const QColor ink = EditorToast::inkFor(paper);
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("editorContextMenu"));
    menu->setAccessibleName(localizedOrEnglish(QStringLiteral("Editor menu"), QStringLiteral("编辑器菜单")));
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                       " padding: 4px 0; min-width: 260px; }"
                                       "QMenu::item { padding: 10px 16px; }"
                                       "QMenu::item:selected { background: %4; }"
                                       "QMenu::item:disabled { color: %5; }"
                                       "QMenu::separator { height: 1px; background: %3; }")
                            .arg(paper.name(), ink.name(), rgba(ink, 0.12), rgba(ink, 0.08), rgba(ink, 0.38)));
    auto add = [&](const QString& en, const QString& zh, bool enabled, const std::function<void()>& run) {
        QAction* a = menu->addAction(localizedOrEnglish(en, zh));
        a->setEnabled(enabled && bool(run));
        if (run) QObject::connect(a, &QAction::triggered, menu, run);
    };
    add(QStringLiteral("Cut"), QStringLiteral("剪切"), hasSelection, actions.cut);
    add(QStringLiteral("Copy"), QStringLiteral("复制"), hasSelection, actions.copy);
    add(QStringLiteral("Paste"), QStringLiteral("粘贴"), canPaste, actions.paste);
    add(QStringLiteral("Paste Plain Text"), QStringLiteral("粘贴纯文本"), canPaste, actions.pasteAsPlainText);
    menu_ = menu;
    menu->popup(globalPos);
}

void EditorContextMenu::close() {
    if (menu_) menu_->close();
    menu_ = nullptr;
}

}  // namespace skerrow::rich
