#pragma once

// The note's links at the end of the rich page (the modern layout): the notes that link here
// and the notes this one links to, drawn from the footer node the pane hands the editor. A
// tapped entry goes to the pane with its note id and title.

#include "core/editor/blocks/note_header_footer.h"
#include "utils/app_api.h"
#include "widgets/editor_kit/component.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QVBoxLayout;

namespace skerrow {

struct NoteFooterInputs {
    QString paperColorHex;
    QString fontColorHex;
    std::function<void(const BacklinkEntry& entry)> openLink;
};

class SKERROW_APP_API NoteFooterWidget : public QWidget {
    Q_OBJECT
public:
    explicit NoteFooterWidget(QWidget* parent = nullptr);
    void setInputs(std::shared_ptr<const NoteFooterInputs> inputs);
    void setLinks(const std::vector<BacklinkEntry>& incoming, const std::vector<BacklinkEntry>& outgoing);
    bool isEmpty() const { return incoming_.empty() && outgoing_.empty(); }

protected:
    // A language change retranslates the texts in place.
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    std::shared_ptr<const NoteFooterInputs> in_;
    std::vector<BacklinkEntry> incoming_, outgoing_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
    bool built_ = false;
};

class SKERROW_APP_API NoteFooterComponentBuilder : public kit::ComponentBuilder {
public:
    explicit NoteFooterComponentBuilder(NoteFooterInputs inputs);
    void setInputs(NoteFooterInputs inputs);

    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;

    NoteFooterWidget* widget() const { return widget_; }

private:
    std::shared_ptr<const NoteFooterInputs> in_;
    QPointer<NoteFooterWidget> widget_;
};

}  // namespace skerrow
