#pragma once

// The card grid of the note list: two columns of cards at most 340 wide (one below
// 280), each the note's picture with a meta strip, or its title, first lines, tags
// and date. Previews load a few at a time off the UI thread's long work (the
// document decrypted by the store, the picture decoded on a worker), only for
// cards that are painted, and are kept per note version in a bounded LRU cache.

#include "services/explorer/filter_pipeline.h"
#include "ui/sidebar/row_context.h"
#include "utils/app_api.h"

#include "utils/clock.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>
#include <list>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::explorer {
class SelectionModel;
}

namespace skerrow::sidebar {

struct GridGeometry {
    int columns = 1;
    int width = 0;  // the grid's width, centred in the area
    int left = 0;   // its left edge within the area
    int cardWidth = 0;
    int cardHeight = 0;
};
SKERROW_APP_API GridGeometry gridGeometry(int availableWidth);

struct CardPreview {
    QString text;
    QImage picture;  // the thumbnail, else the cover image, decoded
    bool pictureFailed = false;
    QColor paper = QColor::fromRgba(0xFFEFF3E8);
    QColor ink = QColor::fromRgba(0xFF2A3420);
    std::optional<QString> fontFamily;
};

// "<id>|<updated ms>".
SKERROW_APP_API QString previewKey(const NoteEntry& note);

// Paper, ink and font from the settings, then the note's own style ("系统默认" keeps the font).
struct VisualAxes {
    QColor paper, ink;
    std::optional<QString> fontFamily;
};
SKERROW_APP_API VisualAxes visualAxes(const std::optional<json::Object>& primary, const AppSettings* settings);

class SKERROW_APP_API CardPreviewCache : public QObject {
    Q_OBJECT
public:
    struct Sources {
        // The note's primary document (none: the note has none). May raise.
        std::function<QCoro::Task<std::optional<json::Object>>(QString noteId)> readPrimary;
        // The note's thumbnail bytes, none without one. May raise.
        std::function<QCoro::Task<std::optional<QByteArray>>(QString noteId)> thumbnail;
        // An attachment's bytes, none when unavailable. May raise.
        std::function<QCoro::Task<std::optional<QByteArray>>(QString noteId, QString resourceId)> resource;
        // The settings as they are now (read from memory).
        std::function<AppSettings()> settings;
    };
    static constexpr int kCapacity = 400;
    static constexpr int kParallel = 4;

    explicit CardPreviewCache(Sources sources, QObject* parent = nullptr);
    ~CardPreviewCache() override;

    // The preview of the note's current version, or nothing while it loads (a load is queued).
    const CardPreview* preview(const explorer::Entry& note);
    // Whether a queued load is still wanted when its turn comes (the card still shows); one
    // that is not is dropped and asked for again when its card is painted. None: all are.
    void setWanted(std::function<bool(const NoteEntry&)> wanted) { wanted_ = std::move(wanted); }
    bool loading(const NoteEntry& note) const;
    int loadsStarted() const { return started_; }
    int size() const { return int(entries_.size()); }

    // The preview as the loader builds it (tests).
    static QCoro::Task<CardPreview> load(Sources sources, explorer::Entry note);

signals:
    // The note's preview is in (its id as text).
    void previewReady(QString noteId);

private:
    void pump();
    void forget(const QString& key);
    struct Slot {
        std::optional<CardPreview> preview;
        std::list<QString>::iterator lru;
    };
    Sources sources_;
    QHash<QString, Slot> entries_;
    std::list<QString> lru_;
    std::vector<explorer::Entry> queue_;
    std::function<bool(const NoteEntry&)> wanted_;
    int running_ = 0;
    int started_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class SKERROW_APP_API CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CardDelegate(std::shared_ptr<const RowContext> context, CardPreviewCache& cache, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setCardSize(QSize size) { size_ = size; }

private:
    void paintCover(QPainter* p, const QRect& r, const NoteEntry& note, const CardPreview* preview) const;
    void paintBody(QPainter* p, const QRect& r, const NoteEntry& note, const CardPreview* preview) const;
    std::shared_ptr<const RowContext> context_;
    CardPreviewCache& cache_;
    QSize size_{340, 472};
};

class SKERROW_APP_API NoteCardGrid : public QListView {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    NoteCardGrid(std::shared_ptr<const RowContext> context, CardPreviewCache& cache, QWidget* parent = nullptr);
    ~NoteCardGrid() override;
    CardDelegate* cardDelegate() const { return delegate_; }
    GridGeometry geometryNow() const { return geometry_; }
    explorer::Entry noteAt(int row) const;
    // Whether the note's card lies in the shown part of the grid.
    bool cardShown(const NoteEntry& note) const;

signals:
    void tapped(explorer::Entry note);
    void secondaryTapped(QPoint globalPos, explorer::Entry note);
    void longPressed(QPoint globalPos, explorer::Entry note);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void relayout();
    CardDelegate* delegate_;
    GridGeometry geometry_;
    void stopLongPress();
    Clock::TimerId longPress_ = 0;
    int pressRow_ = -1;
    QPoint pressGlobal_;
    bool longPressed_ = false;
};

}  // namespace skerrow::sidebar
