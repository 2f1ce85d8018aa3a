#pragma once

// The note's header inside the rich page (the modern layout): the title, the fields its style
// shows (subtitle, author line, abstract), and a metadata row with the creation date, kind,
// kind picker, tags, pin, hidden and lock switches and the count of incoming links, which
// fades while the pointer and the keyboard are elsewhere unless it is pinned open; the magazine
// and newspaper styles add the note's cover picture with its actions. It draws the header node
// the pane hands the editor; every change goes back through the inputs, and the pane answers
// with a new node. One widget lives per editor (kept by key across rebuilds), so a title being
// typed survives a rebuild of the block.

#include "core/editor/blocks/note_header_footer.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "widgets/editor_kit/component.h"

#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

class QGraphicsOpacityEffect;
class QMimeData;

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

// What the header hands to the cover import: a local file, picture bytes or a web address.
struct CoverImageFromPath {
    QString path;
};
struct CoverImageFromBytes {
    QByteArray bytes;
};
struct CoverImageFromUrl {
    QUrl url;
};
using CoverImageSource = std::variant<CoverImageFromPath, CoverImageFromBytes, CoverImageFromUrl>;

// A path or address whose (lower-case) path ends in a picture extension (png, jpg, jpeg, gif,
// webp, bmp); an address also needs the http or https scheme.
SKERROW_APP_API bool isCoverImagePath(const QString& text);
SKERROW_APP_API bool isCoverImageUrl(const QString& text);
// The cover a paste or a drop offers, in this order: PNG or JPEG bytes (or a copied picture),
// a copied picture file, a picture address, text naming a picture address or file; none else.
SKERROW_APP_API std::optional<CoverImageSource> coverSourceFromMime(const QMimeData& mime);

struct NoteHeaderInputs {
    QString paperColorHex;
    std::optional<QString> fontFamily;  // none: the platform default
    double topMargin = 0;
    double fontSize = 16;
    // Only an owner that renames notes gets an editable title.
    bool titleEditable = true;
    std::function<void(const QString& title)> titleChanged;
    std::function<void(QWidget* anchor)> editTags;
    std::function<void(QWidget* anchor)> pickDate;
    std::function<void()> togglePin, toggleHidden, toggleLock;
    std::function<void()> openIncomingLinks;
    std::function<void(const QString&)> subtitleChanged, authorLineChanged, abstractChanged;
    // A header field took the focus: the body's caret hides meanwhile.
    std::function<void()> fieldFocused;
    // Enter, Escape or Down in the title: the caret goes to the body.
    std::function<void()> leaveIntoBody;
    // The cover: its bytes by resource id, a picked file, an import, removal. The first two
    // answer the new resource id, or none.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString resourceId)> resolveResourceBytes;
    std::function<QCoro::Task<std::optional<QString>>()> coverPick;
    std::function<QCoro::Task<std::optional<QString>>(CoverImageSource source)> coverImport;
    std::function<void()> coverRemove;
    // A kind chosen in the header's kind menu (never the current one).
    std::function<void(NoteKind kind)> kindChanged;
    // The metadata row stays shown (the setting "headerMetaPinned"); the fold toggle flips it.
    bool metaPinned = true;
    std::function<void()> toggleMetaPinned;
    // The header's height changed by itself (a cover picture arrived): the page lays it out again.
    std::function<void()> heightChanged;
};

class SKERROW_APP_API NoteHeaderWidget : public QWidget {
    Q_OBJECT
public:
    explicit NoteHeaderWidget(QWidget* parent = nullptr);
    ~NoteHeaderWidget() override;

    void setInputs(std::shared_ptr<const NoteHeaderInputs> inputs);
    void setFields(const NoteHeaderFields& fields);

    QLineEdit* titleField() const { return title_; }
    QLineEdit* subtitleField() const { return subtitle_; }
    QLineEdit* authorField() const { return author_; }
    QPlainTextEdit* abstractField() const { return abstract_; }
    QToolButton* dateButton() const { return date_; }
    QToolButton* tagsButton() const { return tags_; }
    QToolButton* pinButton() const { return pin_; }
    QToolButton* hiddenButton() const { return hidden_; }
    QToolButton* lockButton() const { return lock_; }
    QToolButton* backlinksButton() const { return backlinks_; }
    QToolButton* kindButton() const { return kind_; }
    QToolButton* foldToggle() const { return fold_; }
    // The part of the metadata row that fades (all but the fold toggle) and its opacity now.
    QWidget* metaBody() const { return metaBody_; }
    double metaOpacity() const;
    // Whether the row shows: pinned, the pointer over the header or the keyboard in it.
    bool metaShown() const;
    // The cover area (magazine and newspaper styles) with its picture and actions.
    QWidget* coverArea() const { return coverArea_; }
    QToolButton* coverPickButton() const { return coverPick_; }
    QToolButton* coverPasteButton() const { return coverPaste_; }
    QToolButton* coverRemoveButton() const { return coverRemove_; }
    // The cover picture shown now (null while none or loading).
    QPixmap coverPixmap() const { return coverPixmap_; }
    bool coverLoading() const { return coverLoading_; }
    // The clipboard's picture as the cover (the paste button, Ctrl+V on the cover area).
    void pasteCover();
    // A source dropped or pasted, imported as the cover.
    void importCover(CoverImageSource source);
    // The focused text field of the header, or none.
    QWidget* activeField() const;
    void focusTitleAtEnd();
    // Commits the title as typed (Enter, leaving the field).
    void commitTitle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The fixed texts (names, placeholders, the fold toggle's) and the metadata row's, in the
    // current language.
    void retranslate();
    void applyFoldTexts();
    void applyMetaTexts();
    void applyLook();
    void showKindMenu();
    void updateMeta();
    void setMetaOpacity(double opacity);
    void applyCover();
    void requestCover(const QString& id);
    void coverResolved(const QString& id, const std::optional<QByteArray>& bytes);
    void armOrRemoveCover();
    void disarmRemove();
    void setImporting(bool on);
    static QCoro::Task<void> resolveCoverOver(QPointer<NoteHeaderWidget> self, QString id,
                                              QCoro::Task<std::optional<QByteArray>> loading);
    static QCoro::Task<void> importOver(QPointer<NoteHeaderWidget> self, QCoro::Task<std::optional<QString>> importing);
    void commitField(QLineEdit* field, const std::optional<QString>& old, const std::function<void(const QString&)>& out);

    std::shared_ptr<const NoteHeaderInputs> in_;
    NoteHeaderFields fields_;
    bool fieldsSet_ = false;
    QVBoxLayout* layout_ = nullptr;
    QWidget* top_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* subtitle_ = nullptr;
    QLineEdit* author_ = nullptr;
    QPlainTextEdit* abstract_ = nullptr;
    QToolButton* date_ = nullptr;
    QToolButton* kind_ = nullptr;
    QToolButton* fold_ = nullptr;
    QWidget* metaBody_ = nullptr;
    QGraphicsOpacityEffect* metaFade_ = nullptr;
    QGraphicsOpacityEffect* coverFade_ = nullptr;
    bool hovered_ = false;
    QMetaObject::Connection focusWatch_;
    double fadeFrom_ = 1, fadeTarget_ = 1;
    qint64 fadeStartMs_ = 0;
    Timer fadeTimer_;
    QWidget* coverArea_ = nullptr;
    QWidget* coverView_ = nullptr;
    QWidget* coverActions_ = nullptr;
    QToolButton* coverPick_ = nullptr;
    QToolButton* coverPaste_ = nullptr;
    QToolButton* coverRemove_ = nullptr;
    bool coverHovered_ = false;
    bool coverLoading_ = false;
    bool importing_ = false;
    bool removeArmed_ = false;
    Timer removeTimer_;
    // The id whose bytes were asked for, and the picture they gave.
    std::optional<QString> coverRequested_;
    QPixmap coverPixmap_;
    QToolButton* tags_ = nullptr;
    QToolButton* pin_ = nullptr;
    QToolButton* hidden_ = nullptr;
    QToolButton* lock_ = nullptr;
    QToolButton* backlinks_ = nullptr;
};

// The builder of the header block (the node with the header's fixed id).
class SKERROW_APP_API NoteHeaderComponentBuilder : public kit::ComponentBuilder {
public:
    explicit NoteHeaderComponentBuilder(NoteHeaderInputs inputs);

    // New inputs reach the widget at once; the builder itself stays (no rebuild of the page).
    void setInputs(NoteHeaderInputs inputs);
    const NoteHeaderInputs& inputs() const { return *in_; }

    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;

    // The header widget last built, or none.
    NoteHeaderWidget* widget() const { return widget_; }
    void focusTitleAtEnd();
    // The focused header field (title, subtitle, author line or abstract), or none.
    QWidget* getActiveFieldController() const;

private:
    std::shared_ptr<const NoteHeaderInputs> in_;
    QPointer<NoteHeaderWidget> widget_;
};

}  // namespace skerrow
