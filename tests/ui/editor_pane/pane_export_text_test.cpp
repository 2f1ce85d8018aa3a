// A block's text saved where the user says: the file written whole, a cancelled question
// writes nothing, and a write that fails is reported with its path.

#include "ui/editor_pane/pane_export_text.h"

#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

class SaveTo : public test::QuietDialogs {
public:
    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget*, QString title, QString name, QStringList extensions) override {
        asked << title + "|" + name + "|" + extensions.join(QLatin1Char(','));
        co_return std::optional<QString>(answer);
    }
    QCoro::Task<void> inform(QWidget*, Notice n) override {
        notices << n.title + "|" + n.text;
        co_return;
    }
    std::optional<QString> answer;
    QStringList asked;
    QStringList notices;
};

struct Installed {
    explicit Installed(DialogService* d) { DialogService::install(d); }
    ~Installed() { DialogService::install(nullptr); }
};

}  // namespace

TEST(PaneExportText, WritesTheChosenFileOrSaysWhyNot) {
    QTemporaryDir dir;
    SaveTo dialogs;
    Installed installed(&dialogs);
    QWidget host;
    dialogs.answer = dir.filePath(QStringLiteral("out.csv"));
    test::run(exportTextOver(&host, QStringLiteral("table.csv"), QStringLiteral("csv"), QStringLiteral("a,b\n表,c")));
    EXPECT_EQ(dialogs.asked, (QStringList{"Export CSV|table.csv|csv"}));
    QFile file(*dialogs.answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "a,b\n表,c");
    EXPECT_TRUE(dialogs.notices.isEmpty());
    // Cancelled: nothing written, nothing said.
    dialogs.answer.reset();
    test::run(exportTextOver(&host, QStringLiteral("table.csv"), QStringLiteral("csv"), QStringLiteral("other")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"out.csv"}));
    EXPECT_TRUE(dialogs.notices.isEmpty());
    // A folder that is not there: the user is told, with the path.
    const QString missing = dir.filePath(QStringLiteral("gone/out.csv"));
    dialogs.answer = missing;
    test::run(exportTextOver(&host, QStringLiteral("table.csv"), QStringLiteral("csv"), QStringLiteral("x")));
    ASSERT_EQ(dialogs.notices.size(), 1);
    EXPECT_TRUE(dialogs.notices[0].endsWith(missing));
    EXPECT_FALSE(QFile::exists(missing));
}

namespace {

// Records the folder each save chooser was opened in.
class SaveToIn : public SaveTo {
public:
    QCoro::Task<std::optional<QString>> pickSaveFileIn(QWidget* host, QString title, QString name, QStringList extensions,
                                                       QString start) override {
        starts << start;
        co_return co_await pickSaveFile(host, title, name, extensions);
    }
    QStringList starts;
};

}  // namespace

TEST(PaneExportText, TheNextSaveChooserProposesTheFolderOfThePreviousExport) {
    QTemporaryDir first;
    QTemporaryDir second;
    SaveToIn dialogs;
    Installed installed(&dialogs);
    QWidget host;
    dialogs.answer = first.filePath(QStringLiteral("a.md"));
    test::run(exportTextOver(&host, QStringLiteral("note.md"), QStringLiteral("md"), QStringLiteral("one")));
    dialogs.answer = second.filePath(QStringLiteral("b.md"));
    test::run(exportTextOver(&host, QStringLiteral("note.md"), QStringLiteral("md"), QStringLiteral("two")));
    // Cancelled: the folder used last stays the one proposed.
    dialogs.answer.reset();
    test::run(exportTextOver(&host, QStringLiteral("note.md"), QStringLiteral("md"), QStringLiteral("three")));
    dialogs.answer = first.filePath(QStringLiteral("c.md"));
    test::run(exportTextOver(&host, QStringLiteral("note.md"), QStringLiteral("md"), QStringLiteral("four")));
    ASSERT_EQ(dialogs.starts.size(), 4);
    EXPECT_FALSE(dialogs.starts[0].isEmpty());
    EXPECT_EQ(QDir(dialogs.starts[1]).absolutePath(), QDir(first.path()).absolutePath());
    EXPECT_EQ(QDir(dialogs.starts[2]).absolutePath(), QDir(second.path()).absolutePath());
    EXPECT_EQ(QDir(dialogs.starts[3]).absolutePath(), QDir(second.path()).absolutePath());
}
