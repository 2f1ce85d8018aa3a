#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/oss_licenses_page.h"

#include <QDir>
#include <QFrame>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>

using namespace skerrow;

namespace {

// The list the build collected, as packed into the program.
QJsonArray collectedLibraries() {
    QFile f(QStringLiteral(":/licenses/oss_licenses.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object().value("libraries").toArray();
}

// The shared libraries an ELF file names as needed.
QStringList neededLibraries(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("objdump"), {QStringLiteral("-p"), file});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return {};
    QStringList out;
    const QRegularExpression needed(QStringLiteral("^\\s*NEEDED\\s+(\\S+)"), QRegularExpression::MultilineOption);
    for (auto it = needed.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// The program's own library, found among the files this process has mapped.
QString applicationLibrary() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (path.endsWith(QLatin1String("/libapp.so"))) return path;
    }
    return {};
}

const QJsonObject* entryHolding(const std::vector<QJsonObject>& entries, const QString& soname) {
    for (const QJsonObject& e : entries)
        for (const QJsonValue& f : e.value("files").toArray())
            if (f.toString().startsWith(soname)) return &e;
    return nullptr;
}

}  // namespace

// Every library the program's files are linked against, and those it loads on first use,
// is listed with its package's licence text.
TEST(LinkedLicences, EveryLinkedLibraryHasAnEntry) {
    const QJsonArray list = collectedLibraries();
    ASSERT_FALSE(list.isEmpty());
    std::vector<QJsonObject> entries;
    for (const QJsonValue& v : list) entries.push_back(v.toObject());

    const QString app = applicationLibrary();
    ASSERT_FALSE(app.isEmpty());
    const QDir dir = QFileInfo(app).dir();
    QStringList files = {app};
    for (const QString& module : dir.entryList({QStringLiteral("libapp_*.so")}, QDir::Files)) files << dir.filePath(module);
    files << QStringLiteral(SKERROW_TEST_BIN_DIR "/../host/skerrownotes");
    // The C runtime comes with the system; the program's own libraries are not packages.
    // The C runtime, our own libraries (shared in a sanitizer build) and the sanitizer runtimes.
    const QRegularExpression system(QStringLiteral("^(libc|libm|libstdc\\+\\+|libgcc_s|ld-linux.*|libapp.*|libeditor_.*|libasan|libubsan|liblsan|libtsan)\\.so"));
    QStringList needed = {QStringLiteral("libcrypto.so"), QStringLiteral("libcmark-gfm.so"),
                          QStringLiteral("libcmark-gfm-extensions.so"), QStringLiteral("libgumbo.so")};
    for (const QString& f : files) {
        const QStringList names = neededLibraries(f);
        EXPECT_FALSE(names.isEmpty()) << f.toStdString();
        for (const QString& n : names)
            if (!system.match(n).hasMatch() && !needed.contains(n)) needed << n;
    }
    EXPECT_TRUE(needed.contains(QStringLiteral("libQt6Core.so.6")));
    for (const QString& soname : needed) {
        const QJsonObject* e = entryHolding(entries, soname);
        ASSERT_NE(e, nullptr) << soname.toStdString();
        EXPECT_FALSE(e->value("text").toString().trimmed().isEmpty()) << soname.toStdString();
        EXPECT_FALSE(e->value("version").toString().isEmpty()) << soname.toStdString();
    }
}

// The short name of a machine-readable copyright file's licence: the one its paragraph
// for all files names, in the badges' form.
TEST(LinkedLicences, CopyrightFileLicenceNames) {
    const QString header = QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
                                          "Upstream-Name: x\n\n");
    const struct {
        const char* body;
        const char* type;
    } cases[] = {
        {"Files: *\nCopyright: Q\nLicense: LGPL-3 or GPL-2\n", "LGPL"},
        {"Files: *\nLicense: GPL-2 or GPL-3\n", "GPL"},
        {"Files: *\nLicense: LGPL-2.1+ with static linking exception\n", "LGPL"},
        {"Files: *\nLicense:\tMIT\n", "MIT"},
        {"Files: *\nLicense: Expat\n", "MIT"},
        {"Files: *\nLicense: BSD-2-clause\n", "BSD-2"},
        {"Files: *\nLicense: BSD-variant\n", "BSD-3"},
        {"Files: *\nLicense: Apache-2.0\n", "Apache 2.0"},
        {"Files: *\nLicense: Zlib\n", "Zlib"},
        {"Files: *\nLicense: BSL-1.0\n", "BSL 1.0"},
        // The paragraph for all files decides, not the first licence of the file.
        {"Files: src/3rdparty/*\nLicense: MIT\n\nFiles: *\nLicense: GPL-3\n", "GPL"},
        // Without a paragraph for all files, the first licence named.
        {"Files: lib/*\nLicense: ISC\n\nFiles: doc/*\nLicense: GPL-2\n", "ISC"},
        // A name the badges do not know stays as the file gives it.
        {"Files: *\nLicense: OpenSSL\n", "OpenSSL"},
    };
    for (const auto& c : cases) EXPECT_EQ(licenseTypeOf(header + QString::fromLatin1(c.body)), c.type) << c.body;
    // A text that only mentions the format is read as a plain licence text.
    EXPECT_EQ(licenseTypeOf("Permission is hereby granted, free of charge, to any person obtaining a copy "
                            "(see copyright-format)"),
              "MIT");
}

TEST(LinkedLicences, ItemsFromTheCollectedList) {
    ScopedLocalization en(QStringLiteral("en"));
    const QByteArray list = R"({"libraries": [
        {"name": "zlib", "packages": ["zlib1g"], "version": "1:1.2.13", "homepage": "https://zlib.net/",
         "description": "compression library - runtime", "files": ["libz.so.1.2.13"],
         "text": "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\nFiles: *\nLicense: Zlib\n"},
        {"name": "libmystery.so.2", "packages": [], "version": "", "homepage": "", "description": "",
         "files": ["libmystery.so.2"], "text": ""}]})";
    const std::vector<LicenseItem> items = linkedLibraryItems(list);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "zlib");
    EXPECT_EQ(items[0].version, "1:1.2.13");
    EXPECT_EQ(items[0].licenseType, "Zlib");
    EXPECT_EQ(items[0].homepage, std::optional<QString>("https://zlib.net/"));
    EXPECT_TRUE(items[0].description.contains("libz.so.1.2.13"));
    // A library the build could not look up is still listed, saying its text was not found.
    EXPECT_EQ(items[1].licenseType, "Unknown");
    EXPECT_TRUE(items[1].licenseText.isEmpty());
    EXPECT_FALSE(items[1].homepage.has_value());
    EXPECT_TRUE(items[1].description.contains("License text not found")) << items[1].description.toStdString();
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        EXPECT_TRUE(linkedLibraryItems(list)[1].description.contains(QStringLiteral("构建时未找到许可证文本")));
    }
    EXPECT_TRUE(linkedLibraryItems("{\"libraries\": [").empty());
    EXPECT_TRUE(linkedLibraryItems("{\"libraries\": [{\"name\": 3}]}").empty());
}

// The build step never stops the build: a library no package owns, or a missing file, is
// listed without a text; a packaged one gets its package's copyright file.
TEST(LinkedLicences, CollectorKeepsGoingWithoutAPackage) {
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg")).isEmpty()) GTEST_SKIP() << "no package database";
    QTemporaryDir dir;
    const QString own = dir.filePath("libown.so.1");
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a package's file");
    f.close();
    const QString zlib = QFileInfo(QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1")).canonicalFilePath();
    if (zlib.isEmpty()) GTEST_SKIP() << "no system zlib at the usual place";
    const QString out = dir.filePath("list.json");
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral(SKERROW_TEST_SOURCE_DIR "/../cmake/collect_linked_licences.py"), out,
                                        zlib, own, dir.filePath("libgone.so.3")});
    ASSERT_TRUE(p.waitForFinished(-1));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    std::map<QString, QJsonObject> byName;
    for (const QJsonValue& v : QJsonDocument::fromJson(result.readAll()).object().value("libraries").toArray())
        byName[v.toObject().value("name").toString()] = v.toObject();
    ASSERT_EQ(byName.size(), 3u);
    ASSERT_TRUE(byName.count("zlib"));
    EXPECT_TRUE(byName["zlib"].value("text").toString().contains("License:"));
    EXPECT_EQ(byName["zlib"].value("packages").toArray().first().toString(), "zlib1g");
    EXPECT_TRUE(byName["libown.so.1"].value("text").toString().isEmpty());
    EXPECT_TRUE(byName["libgone.so.3"].value("text").toString().isEmpty());
}

// The page finds a linked library by its package's name, in either language.
TEST(LinkedLicences, SearchFindsALinkedLibrary) {
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l{QString::fromLatin1(lang)};
        QWidget window;
        window.resize(900, 700);
        window.show();
        ModalOverlay* overlay = OssLicensesPage::show(&window);
        auto* page = qobject_cast<OssDialogContent*>(overlay->panel());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->countText(), QString::fromLatin1(lang) == QLatin1String("zh")
                                         ? QStringLiteral("%1 个组件").arg(page->allItems().size())
                                         : QStringLiteral("%1 packages").arg(page->allItems().size()));
        page->searchField()->setText(QStringLiteral("openssl"));
        ASSERT_FALSE(page->filteredItems().empty()) << lang;
        const LicenseItem& openssl = page->filteredItems().front();
        EXPECT_EQ(openssl.name, "openssl");
        EXPECT_EQ(openssl.licenseType, "Apache 2.0");
        EXPECT_TRUE(openssl.description.contains("libcrypto.so"));
        ASSERT_TRUE(page->selected());
        EXPECT_EQ(page->selected()->name, "openssl");
    }
}

// The page opened over another panel stays on top when the window is resized (each overlay
// raised itself on the resize, the dialog beneath last).
TEST(LinkedLicences, ThePageStaysAboveItsDialogWhenTheWindowResizes) {
    ScopedLocalization en(QStringLiteral("en"));
    QWidget window;
    window.resize(900, 700);
    window.show();
    auto* dialog = new QFrame;
    dialog->setMinimumSize(300, 300);
    auto* beneath = new ModalOverlay(&window, dialog);
    ModalOverlay* page = OssLicensesPage::show(dialog);
    for (const QSize size : {QSize(520, 780), QSize(900, 700)}) {
        window.resize(size);
        QCoreApplication::processEvents();
        QWidget* top = window.childAt(window.rect().center());
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(page->isAncestorOf(top)) << size.width();
        EXPECT_FALSE(beneath->isAncestorOf(top)) << size.width();
    }
}
