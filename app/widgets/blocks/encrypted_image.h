#pragma once

// Images of a note. An attachment image ("att://", "attachment://", "qv://asset/") is
// loaded through the host's resolver (which reads the vault and its image cache), decoded
// with the kit's allocation limit and pixel cap, and shown at its chosen width and
// alignment; anything else is shown as a warning that it is not stored encrypted. The
// block resizes by a handle on its right edge, opens a full-window viewer on a double
// click and offers copy, save, alignment, replace and delete from its menu.

#include "widgets/blocks/block_clean_menu.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

#include <QHash>
#include <QImage>
#include <QSet>

namespace skerrow::rich {

SKERROW_APP_API bool isVaultImageUrl(const QString& url);
// The shown size for a natural size and a chosen width (0: none): height capped at 800.
SKERROW_APP_API std::optional<QSizeF> imageDisplaySize(QSizeF natural, double width);
// The extension "Save As..." proposes: the URL path's, or ".png" when empty or longer than 5.
SKERROW_APP_API QString imageSaveExtension(const QString& url);

// A picture decoded for the note: at most maxSide pixels on its longer side, so a note of
// photographs does not hold them all at full size (the viewer and the clipboard decode the
// bytes again, whole), with the picture's own size; both null when the bytes do not decode
// within the kit's limits.
struct SKERROW_APP_API ShownPicture {
    QImage image;
    QSize natural;
};
SKERROW_APP_API ShownPicture decodePictureForShowing(const QByteArray& bytes, int maxSide = 2560);

// Image bytes loaded for one editor's current document, by address.
class SKERROW_APP_API ImageLoads {
public:
    struct State {
        bool loading = false;
        QByteArray bytes;   // empty: none
        QImage image;       // the copy shown (see decodePictureForShowing); null: not decodable
        QSize natural;      // the picture's own size
        QString error;
    };
    // The state of an address, starting its load; nodeShows tells, when the load ends,
    // whether a node still shows that address (else the answer is dropped).
    const State* request(const QString& url, const QString& nodeId, const NoteBlockEnvironment& env,
                         std::function<bool(const QString& nodeId, const QString& url)> nodeShows);
    void forget(const QString& url) { states_.remove(url); }
    void clear();
    int loadsStarted() const { return started_; }
    int answersDropped() const { return dropped_; }
    ~ImageLoads() { *alive_ = false; }

private:
    QHash<QString, State> states_;
    QHash<QString, QSet<QString>> waiting_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    quint64 generation_ = 0;
    int started_ = 0;
    int dropped_ = 0;
};

class SKERROW_APP_API ImageBlockWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMinWidth = 50;
    static constexpr double kMaxWidth = 2000;
    static constexpr double kMaxHeight = 800;

    explicit ImageBlockWidget(QWidget* parent = nullptr);
    void setImage(const QString& nodeId, const QString& url, std::optional<double> width, const QString& align,
                  NoteBlockEnvironmentPtr env);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

    enum class Shown { outsideVault, loading, failed, image };
    Shown shown() const;
    QRectF imageRect() const;   // where the image (or placeholder, message) is drawn
    QRectF handleRect() const;  // the resize handle's hit area
    std::optional<double> dragWidth() const { return dragWidth_; }
    // Menu actions by id ("copy", "save_as", "align_left", ..., "replace", "delete").
    void act(const QString& id);
    void showMenu(const QPoint& globalPos);
    BlockCleanMenu* openMenu() const { return menu_; }
    std::vector<BlockMenuItem> menuItems() const;
    // The metadata change and deletion the menu and handle make (one editor change each).
    void setMeta(const QString& key, const QVariant& value);
    void deleteImage();
    void showLightbox();

signals:
    void heightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const ImageLoads::State* state() const;
    QSizeF shownSize(double available) const;
    bool selected() const;
    void replaceImage(const QString& path);

    QString nodeId_, url_, align_;
    std::optional<double> width_;
    NoteBlockEnvironmentPtr env_;
    std::optional<double> dragWidth_;
    std::optional<QPointF> resizeStart_;
    double resizeStartWidth_ = 0;
    bool hovering_ = false;
    bool menuPress_ = false;  // a right press on the picture, waiting for its release
    int lastHeight_ = -1;
    QPointer<BlockCleanMenu> menu_;
};

class SKERROW_APP_API ImageBlockBuilder : public kit::ComponentBuilder {
public:
    explicit ImageBlockBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext&, const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

}  // namespace skerrow::rich
