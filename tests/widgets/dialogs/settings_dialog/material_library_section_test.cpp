// The sticker library's card in the settings dialog: shown in the backup section right after
// the backup card when the owner hands the library in, once however often the section is
// rebuilt, and absent when no library is given.

#include "config/s.h"
#include "core/sticker/material_library_service.h"
#include "l10n/app_localizations.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "test_support.h"
#include "utils/encoding.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/settings_dialog/material_library_card.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <gtest/gtest.h>

using namespace skerrow;
using Section = SettingsDialog::Section;

namespace {

class MaterialLibrarySectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(data.path());
        store = std::make_unique<CredentialStore>(QStringLiteral("skerrow-notes-test-") + uuidV4());
        library = std::make_unique<MaterialLibraryService>(*store);
        window.resize(900, 700);
        window.show();
    }
    void TearDown() override {
        if (overlay) delete overlay.data();
        AppPaths::setAppDataDirOverride({});
    }
    SettingsDialog* open(MaterialLibraryService* handed) {
        SettingsDialog::Inputs in;
        in.current = [this] { return settings; };
        in.apply = [this](const AppSettingsPatch& p) { settings = settings.copyWith(p); };
        in.initialSection = QStringLiteral("backup");
        in.materialLibrary = handed;
        overlay = SettingsDialog::show(&window, std::move(in));
        QCoreApplication::processEvents();
        return qobject_cast<SettingsDialog*>(overlay->panel());
    }
    // The titles of the cards shown, in layout order ("library" for the library's card).
    static QStringList cardOrder(SettingsDialog* d) {
        QStringList titles;
        for (SettingsCard* card : d->content()->findChildren<SettingsCard*>()) {
            if (card->property("dying").toBool() || !card->parentWidget() || !card->parentWidget()->layout()) continue;
            const int at = card->parentWidget()->layout()->indexOf(card);
            if (at < 0) continue;
            while (titles.size() <= at) titles << QString();
            titles[at] = qobject_cast<MaterialLibraryCard*>(card) ? QStringLiteral("library") : card->title();
        }
        titles.removeAll(QString());
        return titles;
    }

    test::TempDir data;
    std::unique_ptr<CredentialStore> store;
    std::unique_ptr<MaterialLibraryService> library;
    ScopedLocalization en{QStringLiteral("en")};
    AppSettings settings;
    QWidget window;
    QPointer<ModalOverlay> overlay;
};

}  // namespace

TEST_F(MaterialLibrarySectionTest, TheCardFollowsTheBackupCardOnce) {
    SettingsDialog* d = open(library.get());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->currentSection(), Section::backup);
    const QString backup = S::current().settings_backup_notes_vault();
    EXPECT_EQ(cardOrder(d), (QStringList{backup, QStringLiteral("library")}));
    EXPECT_EQ(d->content()->findChild<MaterialLibraryCard*>(QStringLiteral("materialLibraryCard"))->title(),
              QStringLiteral("Material Library"));

    // Another section and back: the section is built anew, with one card again.
    d->selectSection(Section::security);
    QCoreApplication::processEvents();
    EXPECT_FALSE(cardOrder(d).contains(QStringLiteral("library")));
    d->selectSection(Section::backup);
    QCoreApplication::processEvents();
    EXPECT_EQ(cardOrder(d), (QStringList{backup, QStringLiteral("library")}));
}

TEST_F(MaterialLibrarySectionTest, NoLibraryHandedInShowsNoCard) {
    SettingsDialog* d = open(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(cardOrder(d), QStringList{S::current().settings_backup_notes_vault()});
}
