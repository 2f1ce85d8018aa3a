#pragma once

#include "utils/wait_for.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace skerrow::test {

// A fresh folder removed after the test.
class TempDir {
public:
    TempDir() { EXPECT_TRUE(dir_.isValid()); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Temporary files made under another folder while it lives: a test that counts what a run leaves
// in the temporary folder counts only its own, not those of test programs running beside it.
class TempFolderScope {
public:
    explicit TempFolderScope(const QString& folder) : had_(qEnvironmentVariableIsSet("TMPDIR")), was_(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", folder.toUtf8());
    }
    ~TempFolderScope() { had_ ? qputenv("TMPDIR", was_) : qunsetenv("TMPDIR"); }
    TempFolderScope(const TempFolderScope&) = delete;
    TempFolderScope& operator=(const TempFolderScope&) = delete;

private:
    bool had_;
    QByteArray was_;
};

QByteArray readFile(const QString& path);
// Writes the file whole, making its folder first.
void writeFile(const QString& path, const QByteArray& bytes);

// A ZIP archive of the entries, in order, made with the ZIP library itself (not through the
// program's module), with the library's defaults.
QByteArray zipOf(const std::vector<std::pair<QString, QByteArray>>& entries);

// The path of a real shared library that is no module of ours (Qt's core library): a module
// loader given it loads a library without the module's entry. Empty where it cannot be told.
QString foreignLibraryPath();

template <typename T>
T run(QCoro::Task<T>&& task) {
    return waitForTask(std::move(task));
}

}  // namespace skerrow::test
