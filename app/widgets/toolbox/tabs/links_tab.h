#pragma once

// The toolbox's links tab: four segments, the notes linking here ("Incoming"), the notes this
// note links to ("Outgoing"), unlinked mentions of other notes' titles, each of which can be
// made a link or ignored ("Unlinked"), and notes related by their embeddings ("Related
// Notes"). The pane computes the rows and mentions; the tab draws them and keeps the ignored
// mentions for its whole life, across notes.

#include "core/editor/blocks/note_header_footer.h"
#include "markdown/unlinked_mentions.h"
#include "models/related_note.h"
#include "utils/app_api.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class ShareFade;

class SKERROW_APP_API LinksTab : public QWidget {
    Q_OBJECT
public:
    enum Segment { incoming = 0, outgoing = 1, unlinked = 2, related = 3 };
    static constexpr int kSegments = 4;

    struct Inputs {
        QString paperColorHex;
        int initialSegment = 0;  // clamped to 0..3
        std::function<void(const BacklinkEntry&)> openLink;
        std::function<void(const markdown::Mention&)> convertMention;
        std::function<void(const QString& noteId)> openNoteById;
        std::function<void()> refreshRelated;
        // A related row's title: the note's, else its id cut to 8 characters and "...".
        std::function<QString(const QString& noteId)> titleOf;
        // A found row's note's tag names, in its order.
        std::function<QStringList(const QString& noteId)> tagsOf;
    };

    explicit LinksTab(Inputs inputs, QWidget* parent = nullptr);
    ~LinksTab() override;

    // The current note; an empty id has no related notes.
    void setNote(const QString& noteId, const QString& title);
    void setLinks(std::vector<BacklinkEntry> incoming, std::vector<BacklinkEntry> outgoing);
    void setMentions(std::vector<markdown::Mention> mentions);
    // Nothing: no search has finished yet (or none can answer).
    void setRelated(std::optional<std::vector<RelatedNote>> related, bool loading);
    void setPaperColorHex(const QString& hex);

    int segment() const { return segment_; }
    // How far a segment's accent tint is shown: 1 for the selected one once its fade has run
    // (150 ms while the tab is seen), the segment left fading out meanwhile, 0 for the others.
    double segmentTint(int index) const;
    void selectSegment(int segment);
    QToolButton* segmentButton(int index) const { return segments_[index]; }
    // The mentions not ignored, in their order.
    std::vector<markdown::Mention> listedMentions() const;
    const QSet<QString>& dismissedKeys() const { return dismissed_; }
    void dismiss(const markdown::Mention& mention);
    void resetDismissed();
    const std::vector<BacklinkEntry>& incomingRows() const { return incoming_; }
    const std::vector<BacklinkEntry>& outgoingRows() const { return outgoing_; }

    // The context's first occurrence of the title (case ignored) as "before<b>title</b>after" in
    // escaped rich text; the plain escaped context when it has none or the title is empty.
    static QString contextHtml(const QString& context, const QString& title, const QColor& tint);
    // A related note's score as a percentage: "87%".
    static QString scoreText(double score);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void rebuildBar();
    bool seen() const;
    void buildLinkRows(QVBoxLayout* col, const std::vector<BacklinkEntry>& rows, bool in);
    void buildUnlinked(QVBoxLayout* col);
    void buildRelated(QVBoxLayout* col);
    void emptyState(QVBoxLayout* col, const QString& icon, const QString& title, const QString& hint);
    QColor ink() const;
    QColor accent() const;

    Inputs in_;
    int segment_ = 0;
    QString noteId_, title_;
    std::vector<BacklinkEntry> incoming_, outgoing_;
    std::vector<markdown::Mention> mentions_;
    QSet<QString> dismissed_;
    std::optional<std::vector<RelatedNote>> related_;
    bool loading_ = false;
    QWidget* bar_ = nullptr;
    QToolButton* segments_[kSegments] = {};
    std::unique_ptr<ShareFade> tint_;
    int tintFrom_ = -1;  // the segment fading out
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
};

}  // namespace skerrow
