#pragma once

// The universal link dialog: one target field for web addresses, mail and file links and
// note titles (with completion from the note titles), a display text, and for notes a
// block list to link a heading or block, or to insert a standalone reference block.
// A panel on the window's modal overlay.

#include "utils/app_api.h"
#include "widgets/rich_doc_editor/formatting_config.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QListWidget;
class QLabel;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QComboBox;
class QToolButton;

namespace skerrow::rich {

struct LinkDialogResult {
    QString type;  // "md" (external) or "wiki"
    QString target;
    QString text;
    bool asBlock = false;
    QString refMode = QStringLiteral("reference");
    QString refPreview = QStringLiteral("snippet");
    QString blockId;
    bool operator==(const LinkDialogResult&) const = default;
};

namespace linkrules {
// The live test: "http", "www.", "mailto:", "file:" at the start, or "://" anywhere.
SKERROW_APP_API bool isExternal(const QString& target);
// The initial mode: "http", "www." or "file:" at the start.
SKERROW_APP_API bool startsExternal(const QString& target);
// Display text and target prefilled from the selected text.
SKERROW_APP_API std::pair<QString, QString> prefill(const QString& selected);
// The block list's height for n blocks: n x 36 + 8, within 40..150.
SKERROW_APP_API int blockListHeight(int count);
// "Selected: " and the preview cut to 30 UTF-16 units with "...".
SKERROW_APP_API QString selectedStatus(const QString& preview);
SKERROW_APP_API bool isHeadingKind(const QString& kind);
// The target for a picked block: title#preview for a heading, title#^id otherwise.
SKERROW_APP_API QString targetForBlock(const QString& title, const NoteBlockInfo& block);
// The same for the row of a list, where a heading whose text an earlier heading has (the heading
// link would reach that one) takes the block link.
SKERROW_APP_API QString targetForRow(const QString& title, const std::vector<NoteBlockInfo>& blocks, std::size_t row);
}  // namespace linkrules

class SKERROW_APP_API LinkDialog : public QWidget {
    Q_OBJECT
public:
    LinkDialog(const QString& initialText, const QString& initialTarget, const LinkSources& sources,
               const QColor& paper, const QColor& ink, const QString& title = {});

    // Opens the dialog over host's window; done runs once with the result (none: cancelled).
    static LinkDialog* open(QWidget* host, const QString& initialText, const QString& initialTarget,
                            const LinkSources& sources, const QColor& paper, const QColor& ink,
                            std::function<void(std::optional<LinkDialogResult>)> done, const QString& title = {});

    // Inputs as a user gives them (also used by tests and the demo).
    void setTargetText(const QString& text);
    void setDisplayText(const QString& text);
    void chooseOption(int row);
    void setStandalone(bool on);
    void setRefMode(const QString& mode);
    void setRefPreview(const QString& preview);
    void loadBlocks();
    void pickBlock(int row);
    void pickFile(const QString& path);
    // Insert: closes with the result unless the target is blank.
    bool insert();
    void cancel();

    bool external() const { return external_; }
    const QString& target() const { return target_; }
    QString displayText() const;
    QStringList options() const;
    const std::vector<NoteBlockInfo>& blocks() const { return blocks_; }
    QString statusText() const;
    QString modeText() const;
    bool loading() const { return loading_; }
    QLineEdit* targetField() const { return targetField_; }

signals:
    void finished(std::optional<LinkDialogResult> result);
    void blocksLoaded();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onTargetEdited(const QString& text);
    void refresh();
    void refreshOptions();
    QCoro::Task<void> runLoad(QString base);

    LinkSources sources_;
    QString target_;
    bool external_ = false;
    bool standalone_ = false;
    QString refMode_ = QStringLiteral("reference");
    QString refPreview_ = QStringLiteral("snippet");
    QString blockId_;
    std::vector<NoteBlockInfo> blocks_;
    bool loading_ = false;
    std::optional<int> picked_;
    QString loadedTitle_;
    bool done_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QColor ink_;
    QColor paper_;
    QLineEdit* targetField_ = nullptr;
    QLineEdit* displayField_ = nullptr;
    QListWidget* optionList_ = nullptr;
    QLabel* targetLabel_ = nullptr;
    QToolButton* folderButton_ = nullptr;
    QWidget* noteOptions_ = nullptr;
    QLabel* blockHeader_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QLabel* spinner_ = nullptr;
    QListWidget* blockList_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* standaloneBox_ = nullptr;
    QWidget* blockOptions_ = nullptr;
    QRadioButton* referenceRadio_ = nullptr;
    QRadioButton* embedRadio_ = nullptr;
    QComboBox* previewBox_ = nullptr;
    QLabel* modeLine_ = nullptr;
};

}  // namespace skerrow::rich
