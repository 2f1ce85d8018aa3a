#pragma once

// The menus of a link in the text: a click on a note link offers Jump, Edit Link, Copy Link
// and Remove Link; a click on an address Open, Edit Link, Copy Address and Remove Link.
// Rewriting or removing a link changes only the link's characters and marks: every other
// span of the paragraph and its inline formulas stay where they were.

#include "utils/app_api.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include <QMenu>

namespace skerrow::rich {

class RichDocEditor;

// A link span of a text block: "wiki" or "web", its target and its first and last offset.
struct LinkSpan {
    QString type;
    QString target;
    QString nodeId;
    int start = 0;
    int end = 0;  // inclusive
    bool wiki() const { return type == QLatin1String("wiki"); }
};

class SKERROW_APP_API LinkMenus : public QObject {
    Q_OBJECT
public:
    static constexpr int kMenuDrop = 15;  // the menu opens this far below the pointer

    explicit LinkMenus(RichDocEditor& editor);
    ~LinkMenus() override;

    // The link at a text offset of a block: the offset, then the one before, then the one
    // after; at each a note link wins over an address.
    std::optional<LinkSpan> linkAt(const QString& nodeId, int offset) const;
    // The link under a point of the editor's viewport.
    std::optional<LinkSpan> linkAtViewport(const QPointF& point) const;

    // Opens the link's menu with its top left 15 px below the pointer (a menu still open closes).
    void showMenu(const LinkSpan& link, const QPoint& globalPointer);
    bool menuOpen() const { return !menu_.isNull(); }
    QMenu* menu() const { return menu_; }
    void closeMenu();

    // What a menu entry does: "launch", "jump", "edit", "change_target", "copy", "remove".
    void act(const QString& value, const LinkSpan& link);
    // The link's characters become text, marked as a note link or an address over target.
    void rewriteLink(const LinkSpan& link, const QString& text, const QString& target, bool wiki);
    // The link marks go from the link's characters; the characters stay.
    void removeLink(const LinkSpan& link);

signals:
    void traced(const QJsonObject& event);

private:
    void editLink(const LinkSpan& link);

    RichDocEditor& editor_;
    QPointer<QMenu> menu_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::rich
