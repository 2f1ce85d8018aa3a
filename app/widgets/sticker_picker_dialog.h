#pragma once

// The sticker panel ("Insert Decoration"): recently used stickers, the user's library, the
// built-in packs in the user's order and, for a note that may reach the AI, four AI-picked
// decorations. Shown as a modal dialog; answers the chosen spec, or none when closed.

#include "core/sticker/sticker_catalogue.h"
#include "utils/app_api.h"
#include "widgets/sticker_panel_ai.h"
#include "widgets/sticker_panel_services.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class StickerTileGrid;

// A tile's picture of a spec on that paper (sticky notes show their face only).
SKERROW_APP_API QIcon stickerTileIcon(const StickerSpec& spec, const QString& paperHex, int side = 44);
// The icon font's glyph of a resource id as a text, empty when it has none (legacy ids resolved).
SKERROW_APP_API QString stickerGlyph(const QString& id);

struct StickerPanelInputs {
    QString paperColorHex;
    QStringList favoritePackIds;
    bool compact = false;
    std::optional<StickerNoteInfo> note;  // none: no AI row (drawings and boards)
    std::function<void()> onOpenBackupSettings;
};

class SKERROW_APP_API StickerPanel : public QWidget {
    Q_OBJECT
public:
    static inline const QString kRecentTab = QStringLiteral("__recent__");
    static inline const QString kLibraryTab = QStringLiteral("__library__");

    StickerPanel(const StickerPanelServices& services, StickerPanelInputs inputs, QWidget* parent = nullptr);

    // The tab ids in order, and the selected one.
    QStringList tabIds() const;
    QString selectedTab() const { return selected_; }
    void selectTab(const QString& id);
    // The packs' order and the recent ids as last read.
    const QList<StickerPack>& packs() const { return packs_; }
    const QStringList& recentIds() const { return recent_; }
    // True once the score order and the recent list came in.
    bool isSettled() const { return settled_; }
    QWidget* content() const { return content_; }
    AiSuggestionRow* aiRow() const { return aiRow_; }

signals:
    void picked(StickerSpec spec);
    void closeRequested();
    void settled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct StickerPanelSteps;
    struct Tab {
        QString id;
        QString label;
        QString glyph;
        std::optional<StickerPack> pack;
    };
    QList<Tab> assembleTabs() const;
    void rebuild();
    QWidget* buildContent(const Tab& tab);
    QWidget* buildRecent();
    void pick(const StickerSpec& spec);

    const StickerPanelServices& services_;
    StickerPanelInputs inputs_;
    QList<StickerPack> packs_;
    QStringList recent_;
    QHash<QString, QString> userItems_;  // library resource id -> its name
    std::optional<QString> chosen_;
    QString selected_;
    bool settled_ = false;
    QList<QToolButton*> chips_;
    QHBoxLayout* chipRow_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    AiSuggestionRow* aiRow_ = nullptr;
};

// The panel over services, the opener's (kept while the dialog lives). noteInfo given: the AI
// row may show. The editor pane turns the picked sticker into a decoration itself.
SKERROW_APP_API QCoro::Task<std::optional<StickerSpec>> showStickerPickerDialog(QWidget* parent, StickerServices services,
                                                                                QStringList favoritePackIds,
                                                                                std::function<void()> onOpenBackupSettings,
                                                                                QString paperColorHex,
                                                                                std::optional<StickerNoteInfo> note);
// Drawings and boards: no favourites, no backup link, no note.
SKERROW_APP_API QCoro::Task<std::optional<StickerSpec>> showStickerPickerDialog(QWidget* parent, StickerServices services,
                                                                                QString paperColorHex);
// The same panel, answering a ready decoration (no id, free at the origin) for the caller to place.
SKERROW_APP_API QCoro::Task<std::optional<Decoration>> pickDecorationFromStickerPanel(QWidget* parent, StickerServices services,
                                                                                      QString paperColorHex);

}  // namespace skerrow

Q_DECLARE_METATYPE(skerrow::StickerSpec)
