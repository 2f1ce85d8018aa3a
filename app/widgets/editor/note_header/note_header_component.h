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
#include "core/tags/tag_events.h"
#include "utils/app_api.h"
#include "widgets/editor/note_header/header_layouts.h"
#include "widgets/editor/note_header/header_metadata_row.h"
#include "widgets/editor/note_header/header_title_field.h"
#include "utils/clock.h"
#include "widgets/editor_kit/component.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

class QFrame;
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
    // The ink as configured ("fontColor"; empty: the paper's high-contrast ink).
    QString fontColorHex;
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
    // The editor's rule unit (the height of one body line), 0 when none is known.
    std::function<double()> ruleUnit;
    // A tag's style colour for the paper's brightness (invalid: none), and the tag events whose
    // style changes redraw the dots.
    std::function<QColor(const QString& tag, bool dark)> tagColor;
    QPointer<TagEvents> tagEvents;
};

// The header's colours: the configured ink when set (its subtle form at 55 %), otherwise the
// paper's high-contrast and subtle inks.
struct NoteHeaderColours {
    QColor paper, ink, subtle;
    bool dark = false;
};
SKERROW_APP_API NoteHeaderColours noteHeaderColours(const QString& paperColorHex, const QString& fontColorHex);

class SKERROW_APP_API NoteHeaderWidget : public QWidget {
    Q_OBJECT
public:
    explicit NoteHeaderWidget(QWidget* parent = nullptr);
    ~NoteHeaderWidget() override;

    void setInputs(std::shared_ptr<const NoteHeaderInputs> inputs);
    void setFields(const NoteHeaderFields& fields);

    HeaderTitleField* titleField() const { return title_; }
    QLineEdit* subtitleField() const { return subtitle_; }
    QLineEdit* authorField() const { return author_; }
    QPlainTextEdit* abstractField() const { return abstract_; }
    // The metadata row, and beside the academic title the row of its actions.
    HeaderMetadataRow* metaRow() const { return meta_; }
    HeaderMetadataRow* titleActionsRow() const { return titleActions_; }
    // The row that holds the actions in this style.
    HeaderMetadataRow* actionsRow() const;
    QToolButton* dateButton() const { return actionsRow()->dateButton(); }
    QToolButton* pinButton() const { return actionsRow()->pinButton(); }
    QToolButton* hiddenButton() const { return actionsRow()->hiddenButton(); }
    QToolButton* lockButton() const { return actionsRow()->lockButton(); }
    QToolButton* backlinksButton() const { return actionsRow()->backlinksButton(); }
    QToolButton* kindButton() const { return meta_->kindButton(); }
    QToolButton* foldToggle() const { return meta_->foldToggle(); }
    // The layout drawn now, the top padding and the colours.
    const HeaderLayout& layoutNow() const { return layoutNow_; }
    double topPadding() const { return topPadding_; }
    const NoteHeaderColours& colours() const { return colours_; }
    // A window below 500 wide.
    bool narrow() const;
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
    // Commits every field whose text differs from the note's (disposal: nothing typed is lost).
    void commitFields();
    // A working flush: the subtitle, author line and abstract. The title being typed waits for
    // Enter, leaving the field or the header going, or the note is renamed to its first words.
    void commitFieldsButTitle();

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
    void applyLook();
    void showKindMenu();
    void updateMeta();
    void setMetaOpacity(double opacity);
    // The cover area (its own file): made once, its look, its events.
    void buildCover();
    void applyCoverLook();
    bool coverEvent(QObject* watched, QEvent* event);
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
    void commitAbstract();
    void arrange();
    void applyMetaState();
    void applyFieldVisibility();
    void onTitleFocus(bool in);

    std::shared_ptr<const NoteHeaderInputs> in_;
    NoteHeaderFields fields_;
    // What the header was last drawn for besides its fields and inputs.
    struct Drawn {
        double ruleUnit = 0;
        bool narrow = false;
        bool operator==(const Drawn&) const = default;
    };
    std::optional<Drawn> drawn_;
    std::optional<std::vector<HeaderPart>> arrangedParts_;
    bool fieldsSet_ = false;
    QVBoxLayout* layout_ = nullptr;
    QWidget* top_ = nullptr;
    HeaderTitleField* title_ = nullptr;
    // The title's text is the user's: changed since the note's title was last put in. Focus
    // alone says nothing (a tab coming back gives its title the keyboard again).
    bool titleEdited() const;
    void fillTitle(const QString& text);
    QString filledTitle_;  // the text last put in from the note
    bool dateTitleSelected_ = false;
    HeaderLayout layoutNow_;
    double topPadding_ = 0;
    NoteHeaderColours colours_;
    HeaderMetadataRow* meta_ = nullptr;
    HeaderMetadataRow* titleActions_ = nullptr;
    QFrame* rule_ = nullptr;
    QFrame* shortRule_ = nullptr;
    QWidget* doubleRule_ = nullptr;
    QWidget* abstractBox_ = nullptr;
    QLabel* abstractLabel_ = nullptr;
    QGraphicsOpacityEffect* subtitleFade_ = nullptr;
    QGraphicsOpacityEffect* authorFade_ = nullptr;
    QMetaObject::Connection tagWatch_;
    // The text each field last handed out, until the note's fields come back.
    QHash<const QObject*, QString> committed_;
    QLineEdit* subtitle_ = nullptr;
    QLineEdit* author_ = nullptr;
    QPlainTextEdit* abstract_ = nullptr;
    QWidget* metaBody_ = nullptr;
    QGraphicsOpacityEffect* metaFade_ = nullptr;
    QGraphicsOpacityEffect* titleActionsFade_ = nullptr;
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
