#pragma once

// Edits the style of one tag together with its aliases and description. Every
// control edits a working copy; the preview chip draws what it stands for;
// nothing is written until Save, which awaits its three writes in order.

#include "utils/app_api.h"
#include "core/tags/tag_style_draft.h"

#include <QDialog>
#include <QPointer>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QTabWidget;
class QToolButton;
class QPushButton;
class QFrame;

namespace skerrow {

class QVTagChip;
class StyleTab;
class TextureTab;
class RulesInfoTab;
class TagServiceV2;
class VaultSession;

class SKERROW_APP_API TagStyleEditor : public QDialog {
    Q_OBJECT
public:
    TagStyleEditor(TagServiceV2& service, QString tagId, QWidget* parent = nullptr);
    ~TagStyleEditor() override;

    // The vault whose tag service this edits: once it has closed, Save writes nothing and says
    // so (the service went with it).
    void bindToSession(std::shared_ptr<VaultSession> session);

    // Shows the editor of the session's tag modally: true after Save, false after Cancel or
    // close, none when dismissed. With the vault closed nothing is shown ("Vault not unlocked"
    // is told) and it answers none.
    static QCoro::Task<std::optional<bool>> showModal(QWidget* parent, std::weak_ptr<VaultSession> session,
                                                      QString tagId);

    const QString& tagId() const { return tagId_; }
    const QString& tagName() const { return tagName_; }
    TagStyleDraft& draft() { return draft_; }
    // The style the working copy stands for.
    TagStyle buildCurrentStyle() const { return draft_.build(); }
    // Copies the sixteen style fields of a style into the working copy.
    void applyStyle(const TagStyle& style);
    // Call after every change of the working copy: the preview and all tabs follow.
    void changed();
    // The application's brightness (colour swatches), not the preview's.
    Brightness appBrightness() const;
    bool previewDark() const { return previewDark_; }
    void showSnack(const QString& text);

    // Save: style, aliases, description, one after another; closes with true.
    QCoro::Task<void> save();
    void resetToDefault();
    // True after Save, false after Cancel or close, none while open or after a dismissal.
    std::optional<bool> outcome() const { return outcome_; }
    // Whether a save is running (its writes are awaited in order).
    bool isSaving() const { return saving_ > 0; }

    // Parts, for tests.
    QVTagChip* previewChip() const { return preview_; }
    QFrame* previewBox() const { return previewBox_; }
    QToolButton* previewToggle() const { return previewToggle_; }
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* resetButton() const { return reset_; }
    QToolButton* closeButton() const { return close_; }
    StyleTab* styleTab() const { return styleTab_; }
    TextureTab* textureTab() const { return textureTab_; }
    RulesInfoTab* rulesTab() const { return rulesTab_; }
    QLabel* snack() const { return snack_; }

    void reject() override;  // Escape: a dismissal

private:
    void loadCurrentStyle();
    void refreshPreview();
    void finish(bool result);

    TagServiceV2& service_;
    std::weak_ptr<VaultSession> session_;
    bool sessionBound_ = false;
    QString tagId_;
    QString tagName_;
    TagStyleDraft draft_;
    bool previewDark_ = false;
    std::optional<bool> outcome_;
    int saving_ = 0;
    QVTagChip* preview_ = nullptr;
    QFrame* previewBox_ = nullptr;
    QToolButton* previewToggle_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* reset_ = nullptr;
    QToolButton* close_ = nullptr;
    StyleTab* styleTab_ = nullptr;
    TextureTab* textureTab_ = nullptr;
    RulesInfoTab* rulesTab_ = nullptr;
    QLabel* snack_ = nullptr;
};

}  // namespace skerrow
