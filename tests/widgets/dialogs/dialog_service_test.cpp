#include "config/s.h"
#include "test_support.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

ModalOverlay* openOverlay(QWidget& host) {
    for (ModalOverlay* o : host.findChildren<ModalOverlay*>())
        if (!o->isDismissed()) return o;
    return nullptr;
}

QStringList unnamed(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w)) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) out << QString::fromLatin1(w->metaObject()->className());
    }
    return out;
}

QPushButton* buttonNamed(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace

TEST(DialogService, OverlayDialogsAreNamedAndAnswerThroughTheirButtons) {
    QWidget host;
    host.resize(900, 700);
    host.show();
    DialogService& dialogs = DialogService::instance();
    for (const char* locale : {"en", "zh"}) {
        S::load(QLocale(QString::fromLatin1(locale)));
        auto asked = dialogs.confirm(&host, {.title = QStringLiteral("T"), .text = QStringLiteral("X"),
                                             .confirm = QStringLiteral("Yes"), .cancel = QStringLiteral("No")});
        ModalOverlay* overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        buttonNamed(overlay, QStringLiteral("Yes"))->click();
        EXPECT_TRUE(test::run(std::move(asked)));

        auto made = dialogs.askNewPassword(&host, QStringLiteral("Work"));
        overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        const QList<QLineEdit*> fields = overlay->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), 3);
        fields[0]->setText(QStringLiteral("one"));
        fields[1]->setText(QStringLiteral("two"));
        const QString create = localized(QStringLiteral("Create"), QStringLiteral("创建"));
        buttonNamed(overlay, create)->click();
        EXPECT_FALSE(overlay->isDismissed());  // the two differ: it says so and stays
        fields[1]->setText(QStringLiteral("one"));
        fields[2]->setText(QStringLiteral("  my hint  "));
        buttonNamed(overlay, create)->click();
        const std::optional<DialogService::NewPassword> answer = test::run(std::move(made));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->password, QStringLiteral("one"));
        EXPECT_EQ(answer->hint, QStringLiteral("my hint"));

        auto key = dialogs.showRecoveryKey(&host, QStringLiteral("ABCD-EFGH"));
        overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        overlay->findChild<QPushButton*>(QStringLiteral("recoveryKeySaved"))->click();
        test::run(std::move(key));

        auto vault = dialogs.askNewVault(&host, QStringLiteral("/root/vaults"));
        overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        overlay->findChildren<QLineEdit*>().first()->setText(QStringLiteral("a/b:c"));
        buttonNamed(overlay, create)->click();
        const std::optional<DialogService::NewVault> v = test::run(std::move(vault));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->path, QStringLiteral("/root/vaults/a_b_c"));
    }
    S::load(QLocale(QStringLiteral("en")));
}
