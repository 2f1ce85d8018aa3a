// The built-in AI actions' result texts (what their cards say, success or failure) come in both
// languages: in their sources every English sentence is the English half of a pair with its
// Chinese, but for the prompts the actions send to the model and the errors they throw (the
// catching action words them). A new lone English result text fails here.

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString kBuiltin = QStringLiteral(SKERROW_TEST_SOURCE_DIR "/../app/core/actions/builtin");

// The English literals of a source that are no half of a pair and read as a sentence, with
// their line numbers; the lines that send a prompt or throw are left out.
QStringList loneTexts(const QString& source, const QString& where) {
    static const QRegularExpression literal(QStringLiteral("QStringLiteral\\(\"((?:[^\"\\\\]|\\\\.)*)\"\\)"));
    static const QRegularExpression sentence(QStringLiteral("^[A-Z][a-z]* .*[a-z]{3,}"));
    static const QRegularExpression aiFacing(QStringLiteral(
        "throw \\w*Error\\(|Prompt|Translate the following|Explain the following|Instruction: |Text to rewrite|"
        "Note title: |Tags \\(name and usage count\\)|zh \\?|: QStringLiteral\\(\"Generated canvas"));
    const QStringList lines = source.split(u'\n');
    QStringList out;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.contains(aiFacing)) continue;
        for (auto it = literal.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString text = m.captured(1);
            if (!text.contains(sentence)) continue;
            if (line.left(m.capturedStart()).endsWith(QLatin1String("localizedOrEnglish("))) continue;
            // The English forms of a count's pair, its call opened on this line or just before.
            bool counted = false;
            for (int j = std::max(0, i - 2); j <= i; ++j) counted = counted || lines[j].contains(QLatin1String("localizedCount("));
            if (counted) continue;
            out << QStringLiteral("%1:%2: %3").arg(where).arg(i + 1).arg(text);
        }
    }
    return out;
}

}  // namespace

TEST(ActionResultTexts, TheCheckFindsALoneEnglishResultText) {
    const QString source = QStringLiteral(
        "co_return ActionResult::failure(QStringLiteral(\"No note is currently open.\"));\n"
        "co_return ok(localizedOrEnglish(QStringLiteral(\"Navigated to note.\"), QStringLiteral(\"已跳转到笔记。\")));\n"
        "request.systemPrompt = QStringLiteral(\"Explain the following text in simple words.\");\n"
        "return localizedCount(n, QStringLiteral(\"Made %1 sticker.\"),\n"
        "    QStringLiteral(\"Made %1 stickers.\"), QStringLiteral(\"已生成 %1 张贴纸。\"));\n"
        "const QString language = value.value_or(QStringLiteral(\"English\"));\n"
        "throw AppError(ErrorCode::locked, QStringLiteral(\"Vault not unlocked\"));\n"
        "if (!context.vault) throw StateError(ErrorCode::locked, QStringLiteral(\"Vault not unlocked\"));\n"
        "data[\"type\"] = QStringLiteral(\"note\");\n");
    EXPECT_EQ(loneTexts(source, QStringLiteral("x.cpp")), QStringList{QStringLiteral("x.cpp:1: No note is currently open.")});
}

TEST(ActionResultTexts, EveryBuiltinActionsResultTextHasItsChinese) {
    const QStringList files = QDir(kBuiltin).entryList({QStringLiteral("*.cpp")}, QDir::Files);
    ASSERT_GE(files.size(), 10);
    QStringList lone;
    for (const QString& name : files) {
        QFile f(QDir(kBuiltin).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        lone << loneTexts(QString::fromUtf8(f.readAll()), name);
    }
    EXPECT_TRUE(lone.isEmpty()) << lone.join(u'\n').toStdString();
}
