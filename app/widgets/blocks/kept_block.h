#pragma once

// The placeholder of a block no kind reads (core/editor/blocks/kept_block_node.h): a card in the
// note at the block's place naming it as unsupported with its stored type, and saying it is kept
// as stored. Read-only; the caret passes it as a whole, and it is selected, moved and deleted
// only as a whole.

#include "core/editor/blocks/kept_block_node.h"
#include "utils/app_api.h"
#include "widgets/blocks/atom_block_component.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

#include <QPointer>
#include <QWidget>

namespace skerrow::rich {

// The card's texts, in the current language.
struct SKERROW_APP_API KeptBlockTexts {
    QString title;                  // "Unsupported block · hologram"
    QString note;                   // that it is kept as stored
    QString accessibleName;         // "Unsupported block placeholder, hologram"
    QString accessibleDescription;  // the note
    static KeptBlockTexts of(const QString& storedType);
};

// Painted in the note's ink on a tint of its paper; mouse events go through to the editor.
class SKERROW_APP_API KeptBlockCard : public QWidget {
    Q_OBJECT

public:
    KeptBlockCard(KeptBlockTexts texts, QColor ink, QColor paper, double fontSize, QWidget* parent = nullptr);
    const KeptBlockTexts& texts() const { return texts_; }
    void setSelected(bool selected, const QColor& tint);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    QFont noteFont() const;

    KeptBlockTexts texts_;
    QColor ink_;
    QColor paper_;
    double fontSize_;
    bool selected_ = false;
    QColor tint_;
};

struct SKERROW_APP_API KeptBlockViewModel : kit::ViewModel {
    QString storedType;
};

class SKERROW_APP_API KeptBlockComponent : public AtomBlockComponent {
public:
    KeptBlockComponent(const KeptBlockViewModel& vm, const NoteBlockEnvironmentPtr& env);
    ~KeptBlockComponent() override;
    void layout(double width) override;
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    QWidget* hostedWidget() const override { return card_; }
    KeptBlockCard* card() const { return card_; }

private:
    QRectF atomBox() const override { return paddedBox(size_, style_); }

    kit::StyleProps style_;
    QPointer<KeptBlockCard> card_;
};

class SKERROW_APP_API KeptBlockBuilder : public kit::ComponentBuilder {
public:
    explicit KeptBlockBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext& context,
                                                    const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

}  // namespace skerrow::rich
