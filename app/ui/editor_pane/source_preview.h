#pragma once

// The Markdown mode's rendered preview: the restricted HTML of markdown/preview_html in a
// read-only rich text view. Its document loads only "formula:" images (drawn here) and "att://"
// pictures (asked of the pane, shown grey until they come); nothing from the network or the
// disk. Links: "wiki:" targets go to the pane's note opener, web and mail addresses through the
// safe launcher, "att://" to the pane. It renders once per change of what it shows.

#include "markdown/preview_html.h"
#include "markdown/tex_block_syntax.h"
#include "utils/app_api.h"

#include <QHash>
#include <QSet>
#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// A document whose resources are the preview's own: formulas and attachment pictures only.
class SKERROW_APP_API PreviewDocument : public QTextDocument {
    Q_OBJECT
public:
    using ImageLookup = std::function<std::optional<QImage>(const QString& resourceId)>;
    explicit PreviewDocument(QObject* parent = nullptr) : QTextDocument(parent) {}
    // Known pictures by resource id; an unknown id asks missing().
    ImageLookup lookup;
    std::function<void(const QString& resourceId)> missing;
    QColor ink = Qt::black;
    double fontSize = 16;
    // Pictures carried in the text as data addresses: the printout draws them, the preview
    // never does.
    bool inlineData = false;
    // Formulas (service keys) drawn before they were typeset.
    QSet<QString> pendingFormulas;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

class SKERROW_APP_API MarkdownPreview : public QTextBrowser {
    Q_OBJECT
public:
    // Picture bytes of a resource of the open note, or none.
    using LoadAttachment = std::function<QCoro::Task<std::optional<QByteArray>>(QString resourceId)>;
    explicit MarkdownPreview(QWidget* parent = nullptr);

    void setLoadAttachment(LoadAttachment load) { load_ = std::move(load); }
    // Shows source rendered with style, the find query marked; nothing is redone when all three
    // are what the view already shows.
    void show(const QString& source, const markdown::PreviewStyle& style, const QString& query);
    QString renderedHtml() const { return html_; }
    int renderCount() const { return renders_; }
    // The <details> blocks shown open, by their order in the source; a changed source closes them.
    const QSet<int>& expandedDetails() const { return expanded_; }
    // The equation numbers of this pane's preview, reset before each build.
    const markdown::TexNumberingController& numbering() const { return numbering_; }
    // Drops the pictures of another note.
    void forgetPictures();
    // The code boxes in document coordinates, in their order: the full width of their lines'
    // frame, reaching 12 above the first line and below the last.
    QList<QRectF> codeBoxes() const;

signals:
    void wikiLinkActivated(const QString& target);
    void attachmentActivated(const QString& url);
    // A click on a picture opened it in the viewer.
    void pictureOpened(const QString& resourceId, QWidget* viewer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintCodeBoxes(bool frames);
    void onAnchor(const QUrl& url);
    void fetch(const QString& resourceId);
    void render();

    PreviewDocument* doc_;
    LoadAttachment load_;
    QString key_;
    QString html_;
    QString source_;
    QString query_;
    markdown::PreviewStyle style_;
    QSet<int> expanded_;
    markdown::TexNumberingController numbering_;
    int renders_ = 0;
    QHash<QString, QImage> pictures_;
    QSet<QString> asked_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
