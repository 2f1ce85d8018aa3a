#pragma once

// The settings dialog opened on its AI section over a window of its own, against the real AI
// service, with the controls found the way the tests of that section find them.

#include "config/s.h"
#include "core/ai/ai_service.h"
#include "main/ai_settings_link.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace skerrow::test {

// The dialog's owner: it keeps the settings each patch makes and counts the patches.
struct AiSettingsOwner {
    AppSettings settings;
    int applied = 0;
    SettingsDialog::Inputs inputs() {
        SettingsDialog::Inputs in;
        in.current = [this] { return settings; };
        in.apply = [this](const AppSettingsPatch& p) {
            settings = settings.copyWith(p);
            ++applied;
        };
        in.initialSection = QStringLiteral("aiSettings");
        in.ai = makeAiServiceSettingsLink();
        return in;
    }
};

class AiSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 700);
        window.show();
        owner.settings = AppSettings().copyWith({.aiEnabled = true});
    }
    // The service goes back to no provider, so the next test starts from none.
    void TearDown() override {
        if (overlay) delete overlay.data();
        auto reset = AiService::instance().switchProvider(AiConfig{});
        Q_UNUSED(reset);
    }
    SettingsDialog* open() {
        overlay = SettingsDialog::show(&window, owner.inputs());
        settle();
        return qobject_cast<SettingsDialog*>(overlay->panel());
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Controls on their way out of a rebuilt group ("dying") are passed over.
    template <typename W>
    static W* named(SettingsDialog* d, const QString& name) {
        for (W* w : d->content()->findChildren<W*>())
            if (w->accessibleName() == name && !w->property("dying").toBool()) return w;
        return nullptr;
    }
    template <typename W>
    static W* byId(SettingsDialog* d, const QString& id) {
        for (W* w : d->content()->findChildren<W*>(id))
            if (!w->property("dying").toBool()) return w;
        return nullptr;
    }
    // Picks the entry as a user does (the combo's activated signal).
    static void choose(QComboBox* combo, const QString& text) {
        ASSERT_TRUE(combo);
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
        emit combo->activated(i);
        settle();
    }

    ScopedLocalization en{QStringLiteral("en")};
    QWidget window;
    QPointer<ModalOverlay> overlay;
    AiSettingsOwner owner;
};

}  // namespace skerrow::test
