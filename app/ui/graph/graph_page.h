#pragma once

// The full-window page of the note graph: a header with the shape and colour choices and a
// close button over the graph view. It owns its display options (defaults at every opening)
// and closes on Escape, on its close button, or by opening a note with a double click.

#include "core/graph/graph_building.h"
#include "ui/graph/graph_view.h"
#include "utils/app_api.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace skerrow {

class DerivedIndexEvents;

struct GraphPageSources {
    const GraphLinkSource* links = nullptr;
    const GraphTagSource* tags = nullptr;
    DerivedIndexEvents* events = nullptr;
    std::shared_ptr<void> keepAlive;  // holds what the sources point into
};

class SKERROW_APP_API GraphPage : public QWidget {
    Q_OBJECT
public:
    using NotesReader = std::function<std::vector<GraphNoteInput>()>;
    // readNotes gives the notes now; the page reads them at its start and after index updates.
    GraphPage(NotesReader readNotes, std::optional<QString> currentNoteId,
              std::function<void(const QString&)> onOpenNote, GraphPageSources sources, QWidget* host);
    ~GraphPage() override;

    // Shows the page over the whole of host (it follows host's size) with the keyboard in the view.
    void open();
    void close();

    GraphView* view() const { return view_; }
    QPushButton* closeButton() const { return close_; }
    QComboBox* shapeBox() const { return shape_; }
    QComboBox* colourBox() const { return colour_; }

signals:
    void closed();

protected:
    // Tab stays on the page: the screen behind it is covered.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void pushInputs();
    void retranslate();

    NotesReader readNotes_;
    std::shared_ptr<const std::vector<GraphNoteInput>> notes_;
    std::optional<QString> currentNoteId_;
    std::function<void(const QString&)> onOpenNote_;
    GraphPageSources sources_;
    GraphDisplayOptions options_;
    QPointer<QWidget> host_;
    QPointer<QWidget> focusBefore_;
    QLabel* title_ = nullptr;
    QComboBox* shape_ = nullptr;
    QComboBox* colour_ = nullptr;
    QPushButton* close_ = nullptr;
    GraphView* view_ = nullptr;
    bool closing_ = false;
};

class NoteEntry;
class VaultSession;

// The open vault's links, tags and index events, kept alive with its session.
SKERROW_APP_API GraphPageSources graphSourcesOf(std::shared_ptr<VaultSession> session);
// The notes as the graph reads them, in list order, their tag names from the session's tags.
SKERROW_APP_API std::vector<GraphNoteInput> graphNotesOf(const std::vector<std::shared_ptr<NoteEntry>>& notes,
                                         const std::shared_ptr<VaultSession>& session);

SKERROW_APP_API GraphPage* openGraphPage(QWidget* host, GraphPage::NotesReader readNotes, std::optional<QString> currentNoteId,
                         std::function<void(const QString&)> onOpenNote, GraphPageSources sources);

}  // namespace skerrow
