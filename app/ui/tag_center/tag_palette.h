#pragma once

// The tag palette: a small keyboard-driven search over the vault's tags in a modal overlay.
// Arrows move through the rows, Enter carries one out: a tag row opens its style editor, the
// fixed rows open the tag centre or create a tag. The tags are read once when it opens.

#include "core/tags/tag_palette_items.h"
#include "core/tags/tag_style.h"
#include "utils/app_api.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QToolButton;

namespace skerrow {

class ModalOverlay;
class TagServiceV2;
class VaultSession;

class SKERROW_APP_API TagPalette : public QFrame {
    Q_OBJECT
public:
    // Reads the tags and their styles of tags once; the rows act on session's vault. Without
    // openCentre the palette has no tag centre row.
    TagPalette(const TagServiceV2& tags, std::weak_ptr<VaultSession> session, std::function<void()> openCentre,
               QWidget* parent = nullptr);

    // Opens the palette over host's window.
    static ModalOverlay* show(QWidget* host, std::weak_ptr<VaultSession> session, std::function<void()> openCentre);

    const QList<TagPaletteItem>& items() const { return items_; }
    const QList<TagPaletteItem>& filtered() const { return filtered_; }
    int selectedIndex() const { return selected_; }
    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    bool showsEmptyState() const;

    // Runs a row after the palette has gone; replaceable so that tests see what was chosen.
    std::function<void(const TagPaletteItem& item)> onExecute;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setQuery(const QString& text);
    void rebuildList();
    void select(int index);
    void execute(const TagPaletteItem& item);
    void runDefault(const TagPaletteItem& item);
    TagStyle styleOf(const QString& tagId) const;

    std::weak_ptr<VaultSession> session_;
    std::function<void()> openCentre_;
    QPointer<QWidget> host_;
    QList<TagPaletteItem> items_;
    QHash<QString, TagStyle> styles_;
    QList<TagPaletteItem> filtered_;
    int selected_ = 0;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QStackedWidget* stack_ = nullptr;

    friend class TagPaletteRowDelegate;
};

}  // namespace skerrow
