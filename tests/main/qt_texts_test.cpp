#include "config/s.h"
#include "l10n/app_localizations.h"
#include "l10n/qt_texts_translator.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// The translator the program installs, for the test's lifetime.
class InstalledTranslator {
public:
    InstalledTranslator()
        : translator_([]() -> const AppLocalizations* { return S::isLoaded() ? &S::current() : nullptr; }) {
        QCoreApplication::installTranslator(&translator_);
    }
    ~InstalledTranslator() { QCoreApplication::removeTranslator(&translator_); }

private:
    QtTextsTranslator translator_;
};

QString labelText(const QFileDialog& d, const char* name) {
    const auto* l = d.findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<none>");
}

QString tipOf(const QFileDialog& d, const char* name) {
    const auto* b = d.findChild<QToolButton*>(QLatin1String(name));
    return b ? b->toolTip() : QStringLiteral("<none>");
}

}  // namespace

TEST(QtTexts, EveryKeyTheTranslatorGivesIsInTheTable) {
    const AppLocalizationsZh zh;
    for (const QString& key : QtTextsTranslator::keys()) EXPECT_TRUE(zh.textOf(key).has_value()) << key.toStdString();
    EXPECT_EQ(QtTextsTranslator::keyOf("QFileDialog", "Look in:"), std::string_view("qt_fd_look_in"));
    EXPECT_EQ(QtTextsTranslator::keyOf("QFileDialog", "No such text"), nullptr);
}

TEST(QtTexts, TheFileChooserSpeaksTheProgramsLanguage) {
    InstalledTranslator installed;
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        QFileDialog d(nullptr, QStringLiteral("选择备份文件"), QString(), QStringLiteral("*.nbk *.zip"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        EXPECT_EQ(labelText(d, "lookInLabel"), QStringLiteral("查找范围："));
        EXPECT_EQ(labelText(d, "fileNameLabel"), QStringLiteral("文件名："));
        EXPECT_EQ(labelText(d, "fileTypeLabel"), QStringLiteral("文件类型："));
        EXPECT_EQ(tipOf(d, "backButton"), QStringLiteral("后退"));
        // What a screen reader says of its buttons too.
        const auto* back = d.findChild<QToolButton*>(QStringLiteral("backButton"));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->accessibleDescription(), QStringLiteral("回到上一个位置"));
        EXPECT_EQ(tipOf(d, "toParentButton"), QStringLiteral("上一级文件夹"));
        EXPECT_EQ(tipOf(d, "newFolderButton"), QStringLiteral("新建文件夹"));
        auto* box = d.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(box);
        QStringList buttons;
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        EXPECT_TRUE(buttons.contains(QStringLiteral("打开"))) << buttons.join(u'|').toStdString();
        EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(u'|').toStdString();
    }
    {
        // In English the toolkit's own texts stand.
        ScopedLocalization en(QStringLiteral("en"));
        QFileDialog d(nullptr, QStringLiteral("Select Backup File"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        EXPECT_EQ(labelText(d, "lookInLabel"), QStringLiteral("Look in:"));
        EXPECT_EQ(tipOf(d, "backButton"), QStringLiteral("Back"));
    }
}

TEST(QtTexts, StandardButtonsFollowALanguageSwitch) {
    InstalledTranslator installed;
    ScopedLocalization zh(QStringLiteral("zh"));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    ScopedLocalization en(QStringLiteral("en"));
    QDialogButtonBox english(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(english.button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
}
