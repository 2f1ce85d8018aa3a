#pragma once

// The questions and file pickers a block or a board asks through. The host that builds them
// hands one in (the window's dialogs behind it), so the blocks know no dialog; without one a
// question counts as answered no and a picker as cancelled. Also the folders the pickers open
// in, remembered for the session.

#include "utils/app_api.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

struct StickerPanelServices;

// A yes-or-no question.
struct ConfirmQuestion {
    QString title;
    QString text;
    QString confirm;  // the confirming button; the only way to answer yes
    QString cancel;
    bool dismissible = true;  // a click beside the panel answers no
    // When set: a check box with this text, unticked at every start; the confirming button
    // is enabled only while it is ticked.
    QString acknowledge;
};

// One line of text asked for.
struct TextQuestion {
    QString title;
    QString label;    // the field's name
    QString detail;   // a line under the field (a path)
    QString hint;     // placeholder
    QString text;     // prefilled
    int maxLength = 0;
};

class SKERROW_APP_API BlockQuestions {
public:
    virtual ~BlockQuestions() = default;
    virtual QCoro::Task<bool> confirm(QWidget* host, ConfirmQuestion question) = 0;
    // The trimmed text, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> askText(QWidget* host, TextQuestion question) = 0;
    // Where to save: proposedName offered in startFolder, of the extensions (without dots, the
    // first preferred); none when cancelled. Raises when no picker can be shown.
    virtual QCoro::Task<std::optional<QString>> pickSaveFileIn(QWidget* host, QString title, QString proposedName,
                                                               QStringList extensions, QString startFolder) = 0;
    // Files to open of the extensions, from startFolder; empty when cancelled.
    virtual QCoro::Task<QStringList> pickFilesIn(QWidget* host, QString title, QStringList extensions, bool multiple,
                                                 QString startFolder) = 0;
    // Files for an insert (pictures only, or any file); none when cancelled. Raises when no
    // picker can be shown.
    virtual QCoro::Task<std::optional<QStringList>> pickFiles(QWidget* host, bool imagesOnly, bool multiple) = 0;
    // What the sticker panel of a drawing or a board reaches (the host's); none: the panel
    // shows what needs no service.
    virtual std::shared_ptr<const StickerPanelServices> stickerServices() const { return nullptr; }
};

// Whether a local file linked from a note may be opened; the question names the path.
SKERROW_APP_API ConfirmQuestion openLocalFileQuestion(const QString& path);

// The folders the choosers open in, remembered for the session: the last one used for that
// kind, else the user's Documents folder.
enum class ChooserFolder { noteExport, tagExport, imports, boardExport, diagramExport, drawingExport };
SKERROW_APP_API QString chooserFolder(ChooserFolder kind);
// Remembers the folder of a chosen file (or the folder itself) for the next chooser of kind.
SKERROW_APP_API void rememberChooserFolder(ChooserFolder kind, const QString& chosenPath);

}  // namespace skerrow
