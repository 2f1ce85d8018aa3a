#include "l10n/qt_texts_translator.h"

#include "l10n/app_localizations.h"

#include <cstring>

namespace skerrow {

namespace {

struct QtText {
    const char* context;
    const char* source;
    const char* key;
};

// The toolkit's source texts as it asks for them, by the class that asks.
constexpr QtText kQtTexts[] = {
    {"QFileDialog", "Look in:", "qt_fd_look_in"},
    {"QFileDialog", "File &name:", "qt_fd_file_name"},
    {"QFileDialog", "Files of type:", "qt_fd_files_of_type"},
    {"QFileDialog", "Directory:", "qt_fd_directory"},
    {"QFileDialog", "&Open", "qt_fd_open_mnemonic"},
    {"QFileDialog", "&Save", "qt_fd_save_mnemonic"},
    {"QFileDialog", "&Choose", "qt_fd_choose"},
    {"QFileDialog", "Open", "qt_fd_open"},
    {"QFileDialog", "Save As", "qt_fd_save_as"},
    {"QFileDialog", "Find Directory", "qt_fd_find_directory"},
    {"QFileDialog", "Back", "qt_fd_back"},
    {"QFileDialog", "Forward", "qt_fd_forward"},
    {"QFileDialog", "Parent Directory", "qt_fd_parent"},
    {"QFileDialog", "Create New Folder", "qt_fd_new_folder_button"},
    {"QFileDialog", "List View", "qt_fd_list_view"},
    {"QFileDialog", "Detail View", "qt_fd_detail_view"},
    {"QFileDialog", "Sidebar", "qt_fd_sidebar"},
    {"QFileDialog", "Files", "qt_fd_files"},
    {"QFileDialog", "Recent Places", "qt_fd_recent_places"},
    {"QFileDialog", "New Folder", "qt_fd_new_folder"},
    {"QFileDialog", "&New Folder", "qt_fd_new_folder_mnemonic"},
    {"QFileDialog", "&Rename", "qt_fd_rename"},
    {"QFileDialog", "&Delete", "qt_fd_delete"},
    {"QFileDialog", "Show &hidden files", "qt_fd_show_hidden"},
    {"QFileDialog", "Remove", "qt_fd_remove"},
    {"QFileDialog", "All Files (*)", "qt_fd_all_files"},
    {"QFileDialog", "Directories", "qt_fd_directories"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "qt_fd_confirm_delete"},
    {"QFileDialog", "Go Back", "qt_fd_go_back_title"},
    {"QFileDialog", "Go back", "qt_fd_go_back"},
    {"QFileDialog", "Go forward", "qt_fd_go_forward"},
    {"QFileDialog", "Go to the parent directory", "qt_fd_go_parent"},
    {"QFileDialog", "Create a New Folder", "qt_fd_create_folder"},
    {"QFileDialog", "Change to list view mode", "qt_fd_list_mode"},
    {"QFileDialog", "Change to detail view mode", "qt_fd_detail_mode"},
    {"QFileDialog", "List of places and bookmarks", "qt_fd_places"},
    {"QPlatformFileDialogHelper", "All Files (*)", "qt_fd_all_files"},
    {"QFileSystemModel", "Name", "qt_fs_name"},
    {"QFileSystemModel", "Size", "qt_fs_size"},
    {"QFileSystemModel", "Type", "qt_fs_type"},
    {"QFileSystemModel", "Kind", "qt_fs_kind"},
    {"QFileSystemModel", "Date Modified", "qt_fs_date_modified"},
    {"QFileSystemModel", "Computer", "qt_fs_computer"},
    {"QFileSystemModel", "My Computer", "qt_fs_my_computer"},
    {"QAbstractFileIconProvider", "Folder", "qt_icon_folder"},
    {"QAbstractFileIconProvider", "File", "qt_icon_file"},
    {"QAbstractFileIconProvider", "%1 File", "qt_icon_file_of_suffix"},
    {"QAbstractFileIconProvider", "Drive", "qt_icon_drive"},
    {"QAbstractFileIconProvider", "Unknown", "qt_icon_unknown"},
    {"QPlatformTheme", "OK", "qt_btn_ok"},
    {"QPlatformTheme", "Cancel", "qt_btn_cancel"},
    {"QPlatformTheme", "Save", "qt_btn_save"},
    {"QPlatformTheme", "Open", "qt_btn_open"},
    {"QPlatformTheme", "Close", "qt_btn_close"},
    {"QPlatformTheme", "Apply", "qt_btn_apply"},
    {"QPlatformTheme", "Reset", "qt_btn_reset"},
    {"QPlatformTheme", "Help", "qt_btn_help"},
    {"QPlatformTheme", "Discard", "qt_btn_discard"},
    {"QPlatformTheme", "&Yes", "qt_btn_yes"},
    {"QPlatformTheme", "&No", "qt_btn_no"},
    {"QPlatformTheme", "Yes to &All", "qt_btn_yes_all"},
    {"QPlatformTheme", "N&o to All", "qt_btn_no_all"},
    {"QPlatformTheme", "Save All", "qt_btn_save_all"},
    {"QPlatformTheme", "Abort", "qt_btn_abort"},
    {"QPlatformTheme", "Retry", "qt_btn_retry"},
    {"QPlatformTheme", "Ignore", "qt_btn_ignore"},
    {"QPlatformTheme", "Restore Defaults", "qt_btn_restore_defaults"},
    {"QPlatformTheme", "Close without Saving", "qt_btn_close_unsaved"},
    {"QLineEdit", "&Undo", "qt_edit_undo"},
    {"QLineEdit", "&Redo", "qt_edit_redo"},
    {"QLineEdit", "Cu&t", "qt_edit_cut"},
    {"QLineEdit", "&Copy", "qt_edit_copy"},
    {"QLineEdit", "&Paste", "qt_edit_paste"},
    {"QLineEdit", "Delete", "qt_edit_delete"},
    {"QLineEdit", "Select All", "qt_edit_select_all"},
    {"QWidgetTextControl", "&Undo", "qt_edit_undo"},
    {"QWidgetTextControl", "&Redo", "qt_edit_redo"},
    {"QWidgetTextControl", "Cu&t", "qt_edit_cut"},
    {"QWidgetTextControl", "&Copy", "qt_edit_copy"},
    {"QWidgetTextControl", "&Paste", "qt_edit_paste"},
    {"QWidgetTextControl", "Delete", "qt_edit_delete"},
    {"QWidgetTextControl", "Select All", "qt_edit_select_all"},
    {"QWidgetTextControl", "Copy &Link Location", "qt_edit_copy_link"},
};

}  // namespace

QtTextsTranslator::QtTextsTranslator(std::function<const AppLocalizations*()> current, QObject* parent)
    : QTranslator(parent), current_(std::move(current)) {}

const char* QtTextsTranslator::keyOf(const char* context, const char* sourceText) {
    if (!context || !sourceText) return nullptr;
    for (const QtText& t : kQtTexts)
        if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, sourceText) == 0) return t.key;
    return nullptr;
}

QStringList QtTextsTranslator::keys() {
    QStringList out;
    for (const QtText& t : kQtTexts) out << QLatin1String(t.key);
    return out;
}

QString QtTextsTranslator::translate(const char* context, const char* sourceText, const char*, int) const {
    const AppLocalizations* texts = current_ ? current_() : nullptr;
    // English is the toolkit's own text; an empty answer lets it stand.
    if (!texts || !texts->isZh()) return {};
    const char* key = keyOf(context, sourceText);
    if (!key) return {};
    return texts->textOf(QLatin1String(key)).value_or(QString());
}

}  // namespace skerrow
