// The program's text tables hold each text in its own language: the keyed table
// (app/l10n/app_localizations.tsv) and the English/Chinese pairs written in the sources.
// A Chinese text holds no English words but names (the product, formats, platforms, keys,
// units, file names), an English text no Chinese, and an English count says its noun in
// the count's number. Texts the user sees are not set from a lone English literal.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString kApp = QStringLiteral(SKERROW_TEST_SOURCE_DIR "/../app");

const QRegularExpression& cjk() {
    // Han, kana, CJK punctuation and full-width forms.
    static const QRegularExpression re(
        QStringLiteral("[\\x{3000}-\\x{30FF}\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return re;
}

// Latin words a Chinese text may hold besides upper-case abbreviations (PDF, JSON, Ctrl+Z).
const QSet<QString>& names() {
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char* w :
             {"Skerrow", "Notes",     "SkerrowNotes", "skerrownotes", "Markdown", "LaTeX",     "TeX",
              "Mermaid", "PlantUML",  "Excalidraw",   "WebP",         "WebDAV",   "WebView2",  "WikiLink",
              "Emoji",   "emoji",     "Unicode",      "Web",          "Windows",  "Mac",       "macOS",
              "Linux",   "Microsoft", "Edge",         "Runtime",      "Office",   "npm",       "GitHub",
              "Nord",    "Solarized", "Monokai",      "Agent",        "Ctrl",     "Shift",     "Alt",
              "Cmd",     "Enter",     "Esc",          "Tab",          "Space",    "Backspace", "Delete",
              "Home",    "End",       "PgUp",         "PgDn",         "Caps",     "Lock",      "Win",
              "Option",  "px",        "pt",           "mm",           "ms",       "KiB",       "MiB",
              "GiB",     "qvn",       "nbk",          "zip",          "md",       "txt",
              "http",    "https",     "Ollama",       "OpenAI",       "Qwen",     "Anthropic"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return set;
}

// The English words a Chinese text holds that are no names.
QStringList englishWordsIn(QString zh) {
    static const QRegularExpression noise[] = {
        QRegularExpression(QStringLiteral("[A-Za-z]:(?:\\\\{1,2}[\\w.~*-]+)+\\\\*")),    // a Windows path
        QRegularExpression(QStringLiteral("\\\\[uU][0-9A-Fa-f]{4,8}|\\\\[ntr\"\\\\]")),  // escapes
        QRegularExpression(QStringLiteral("%L?\\d|\\{\\w+(\\|[^}]*)?\\}")),              // arguments
        QRegularExpression(QStringLiteral("<[^>]*>|&\\w+;|#[0-9A-Fa-f]{3,8}\\b")),       // markup, colours
        QRegularExpression(QStringLiteral("JSON Canvas")),                               // a format's name
        QRegularExpression(QStringLiteral("Claude Code|Cursor|AI Chat(?= ?面板)|(?<=隔离 )vault")),  // given as is
        QRegularExpression(QStringLiteral("^\\[[A-Za-z]+\\]")),                          // a log line's tag
        QRegularExpression(QStringLiteral("[A-Za-z_]+(?= ?字段)")),                     // a JSON field named
        QRegularExpression(QStringLiteral("[\\w~.:*-]*/[\\w~.:*/-]*")),                  // paths, folders
        QRegularExpression(QStringLiteral("[\\w*-]*\\.[A-Za-z][\\w.]*")),                // file names, extensions
        QRegularExpression(QStringLiteral("\\b[a-z]+\\d*[A-Z]\\w*")),                    // key names in camelCase
        QRegularExpression(QStringLiteral("\\b[a-z][a-z0-9]*(?:-[a-z0-9]+)+\\b")),         // model names (bge-m3)
    };
    for (const QRegularExpression& re : noise) zh.replace(re, QStringLiteral(" "));
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z0-9]*"));
    static const QRegularExpression abbreviation(QStringLiteral("^(?:[A-Z][A-Z0-9]+[a-z]?|F\\d+)$"));
    QStringList out;
    for (auto it = word.globalMatch(zh); it.hasNext();) {
        const QString w = it.next().captured();
        if (w.size() == 1 || names().contains(w) || abbreviation.match(w).hasMatch()) continue;
        out << w;
    }
    return out;
}

// An English count followed by its noun in the plural, written for every count (or a noun
// written for a count put before it).
bool countsInThePluralOnly(const QString& en) {
    static const QRegularExpression re(QStringLiteral(
        "(?:%\\d|\\{\\w+\\}|^)\\s+(?:notes|tags|days|hours|minutes|seconds|weeks|months|years|items|cards|links|files|"
        "reminders|connections|shortcuts|changes|references|snapshots|styles|domains|groups|tabs|levels|entries)\\b"));
    return re.match(en).hasMatch();
}

struct Text {
    QString where, key, en, zh;
    bool countable;  // the English text takes a count it should agree with
};

// English texts that show Chinese on purpose: the Chinese numbering style's sample.
const QSet<QString> kSamples{QStringLiteral("list_style_chinese")};

QStringList problemsOf(const Text& t) {
    QStringList out;
    if (t.en.contains(cjk()) && !kSamples.contains(t.key))
        out << t.where + QStringLiteral(": English text holds Chinese: ") + t.en;
    if (const QStringList words = englishWordsIn(t.zh); !words.isEmpty())
        out << t.where + QStringLiteral(": Chinese text holds English (") + words.join(u',') + QStringLiteral("): ") +
                   t.zh;
    if (t.countable && countsInThePluralOnly(t.en))
        out << t.where + QStringLiteral(": the count's noun is plural for one too: ") + t.en;
    return out;
}

QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

std::vector<Text> keyedTexts() {
    std::vector<Text> out;
    int line = 0;
    for (const QString& row : readAll(kApp + QStringLiteral("/l10n/app_localizations.tsv")).split(u'\n')) {
        ++line;
        if (row.isEmpty() || row.startsWith(u'#') || row.startsWith(QLatin1String("key\t"))) continue;
        const QStringList cells = row.split(u'\t');
        if (cells.size() != 4) continue;  // the generator refuses such a table
        // A text chooses its noun by an int argument as {n|one|more}; a plain "{n} notes" does not.
        out.push_back({QStringLiteral("app_localizations.tsv:%1 %2").arg(line).arg(cells[0]), cells[0], cells[2],
                       cells[3], cells[1].contains(QLatin1String(":int"))});
    }
    return out;
}

// The pairs of the sources: localized("en", "zh") and its kin, and zh ? "中" : "en".
std::vector<Text> pairsIn(const QString& source, const QString& where) {
    static const QString lit = QStringLiteral(
        "(?:QStringLiteral|QString::fromUtf8|QLatin1String|u8?)?\\(?\\s*\"((?:[^\"\\\\]|\\\\.)*)\"\\s*\\)?");
    static const QRegularExpression pair(
        QStringLiteral("(?<![\\w.])(?:localized|localizedOrEnglish|L|tr2|tr|pick|pair|l)\\(\\s*") + lit +
        QStringLiteral("\\s*,\\s*") + lit + QStringLiteral("\\s*\\)"));
    static const QRegularExpression ternary(QStringLiteral("\\b(?:zh|isZh|chinese|cjk)\\s*\\?\\s*") + lit +
                                            QStringLiteral("\\s*:\\s*") + lit);
    std::vector<Text> out;
    const auto lineOf = [&](qsizetype at) { return QString::number(source.left(at).count(u'\n') + 1); };
    // A plural text is the other branch of a choice made for one ("n == 1 ? ... : <text>").
    static const QRegularExpression forMoreThanOne(
        QStringLiteral("==\\s*1\\s*\\?(?:[^;\"]|\"(?:[^\"\\\\]|\\\\.)*\")*:\\s*$"));
    for (auto it = pair.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Only a pair with Chinese on one side is an English/Chinese pair.
        if (!m.captured(1).contains(cjk()) && !m.captured(2).contains(cjk())) continue;
        const qsizetype from = std::max<qsizetype>(0, m.capturedStart() - 400);
        const bool countable = !forMoreThanOne.match(source.mid(from, m.capturedStart() - from)).hasMatch();
        out.push_back({where + u':' + lineOf(m.capturedStart()), {}, m.captured(1), m.captured(2), countable});
    }
    for (auto it = ternary.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).contains(cjk()) && !m.captured(2).contains(cjk())) continue;
        out.push_back({where + u':' + lineOf(m.capturedStart()), {}, m.captured(2), m.captured(1), true});
    }
    return out;
}

template <typename Each>
void forEachSource(Each each) {
    QDirIterator it(kApp, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/resources/"))) continue;
        each(QDir(kApp).relativeFilePath(path), readAll(path));
    }
}

// A user-shown text set from a lone English literal, bypassing the tables.
QStringList bypassesIn(const QString& source, const QString& where) {
    static const QRegularExpression setter(QStringLiteral(
        "(?:\\b(?:setText|setToolTip|setPlaceholderText|setWindowTitle|addAction|addMenu|setAccessibleName|"
        "setAccessibleDescription|setStatusTip|addItem|addTab|insertTab|setTabText|setTitle|setLabelText|"
        "setInformativeText|showMessage|showSnack|showToast)|new Q(?:Label|PushButton|ToolButton|CheckBox|RadioButton|"
        "GroupBox|Action)|QMessageBox::\\w+\\([^,;]*,)\\(?\\s*(?:QStringLiteral|QString::fromUtf8|QLatin1String|tr)\\("
        "\\s*"
        "\"((?:[^\"\\\\]|\\\\.)*)\"\\s*\\)(?:\\.arg\\([^()]*\\))*\\s*(,\\s*(?:QStringLiteral|QString::fromUtf8)\\(\\s*"
        "\"((?:[^\"\\\\]|\\\\.)*)\")?"));
    static const QRegularExpression words(QStringLiteral("[A-Za-z]{3,}"));
    // Markup, arguments, escapes, placeholder letters, paths (the example location of a field).
    static const QRegularExpression noise(QStringLiteral(
        "<[^>]*>|%\\d|&\\w+;|\\b(x)\\1+\\b|[A-Za-z]:(?:\\\\{1,2}[\\w.~*-]+)+\\\\*|[\\w~.*-]*/[\\w~.*/-]*|\\\\."));
    // The font sample shows both scripts; the save line is measured with both and then cleared.
    static const QSet<QString> kept{QStringLiteral("Calm Leads Far 知止不殆"), QStringLiteral("Saved 已保存"),
                                    QStringLiteral("Mermaid"), QStringLiteral("HEX CODE")};
    QStringList out;
    for (auto it = setter.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString text = m.captured(1);
        if (m.captured(3).contains(cjk())) continue;  // the pair's Chinese follows
        QString bare = text;
        bare.replace(noise, QStringLiteral(" "));
        QStringList english;
        for (auto w = words.globalMatch(bare); w.hasNext();) {
            const QString word = w.next().captured();
            if (!names().contains(word) && word != word.toUpper()) english << word;
        }
        if (english.isEmpty() || kept.contains(text)) continue;
        out << where + u':' + QString::number(source.left(m.capturedStart()).count(u'\n') + 1) + QStringLiteral(": ") +
                   text;
    }
    return out;
}

}  // namespace

TEST(TextTables, TheCheckTellsTextsInTheOtherLanguage) {
    struct Case {
        const char* en;
        const char* zh;
        bool countable;
        int problems;
    };
    const Case cases[] = {
        {"Export PDF", "导出 PDF", false, 0},
        {"Press Ctrl+Z to undo", "按 Ctrl+Z 撤销", false, 0},
        {"Missing mk.json in %1", "%1 中缺少 mk.json", false, 0},
        {"Open {name}", "打开 {name}", false, 0},
        {"Skerrow Notes Markdown", "Skerrow Notes 的 Markdown", false, 0},
        {"Folder ~/Documents/Vaults", "文件夹 ~/Documents/Vaults", false, 0},
        {"sha256Hex must be hex", "sha256Hex 必须是十六进制", false, 0},
        {"e.g., D:\\\\Documents\\\\Vaults", "例如：D:\\\\Documents\\\\Vaults", false, 0},
        {"Line\\nNext", "一行\\nNext", false, 1},
        {"Toggle Tag assistant", "切换 Tag 助手", false, 1},
        {"Help", "帮助 / Help", false, 1},
        {"Enable Ligatures", "启用连字 (Ligatures)", false, 1},
        {"This Week", "This Week", false, 1},
        {"本周", "本周", false, 1},
        {"%1 notes", "%1 篇笔记", true, 1},
        {"{count} snapshots", "{count} 个快照", true, 1},
        {"{count} {count|snapshot|snapshots}", "{count} 个快照", true, 0},
        {"%1 notes", "%1 篇笔记", false, 0},  // a text that takes no count
        {"At most %1 rows", "最多 %1 行", true, 0},
        {" days ago", "天前", true, 1},  // a count put before it
    };
    for (const Case& c : cases) {
        const Text t{QStringLiteral("case"), {}, QString::fromUtf8(c.en), QString::fromUtf8(c.zh), c.countable};
        EXPECT_EQ(problemsOf(t).size(), c.problems)
            << c.en << " / " << c.zh << ": " << problemsOf(t).join(u'|').toStdString();
    }
    const std::vector<Text> counted = pairsIn(
        QStringLiteral("x = n == 1 ? localized(QStringLiteral(\"1 note left; done\"), QStringLiteral(\"剩 1 篇；完\"))\n"
                       "           : localized(QStringLiteral(\"%1 notes left\"), QStringLiteral(\"剩 %1 篇\"));\n"
                       "y = localized(QStringLiteral(\"%1 notes left\"), QStringLiteral(\"剩 %1 篇\"));\n"),
        QStringLiteral("c.cpp"));
    ASSERT_EQ(counted.size(), 3u);
    EXPECT_TRUE(problemsOf(counted[1]).isEmpty());
    EXPECT_EQ(problemsOf(counted[2]).size(), 1);
    const QString source = QStringLiteral(
        "a->setText(localized(QStringLiteral(\"Help\"), QStringLiteral(\"帮助 / Help\")));\n"
        "return zh ? QStringLiteral(\"本周\") : QStringLiteral(\"This Week\");\n"
        "b->setToolTip(tr2(\"Copied\", \"已复制\"));\n");
    const std::vector<Text> pairs = pairsIn(source, QStringLiteral("x.cpp"));
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[2].en, QStringLiteral("This Week"));
    EXPECT_EQ(pairs[2].zh, QStringLiteral("本周"));
    EXPECT_EQ(problemsOf(pairs[0]).size(), 1);
    EXPECT_EQ(pairs[0].where, QStringLiteral("x.cpp:1"));
    const QStringList bypasses =
        bypassesIn(QStringLiteral("w->setWindowTitle(QStringLiteral(\"User Guide\"));\n"
                                  "t->showToast(QStringLiteral(\"Copied\"), QStringLiteral(\"已复制\"));\n"
                                  "l->setText(QStringLiteral(\"%1 / %2\"));\n"
                                  "t->showToast(QStringLiteral(\"Got %1\").arg(n), QStringLiteral(\"得到 %1\"));\n"
                                  "f->setPlaceholderText(QStringLiteral(\"~/Documents/Vaults/\"));\n"
                                  "k->setPlaceholderText(QStringLiteral(\"xxxxx-xxxxx\"));\n"
                                  "new QLabel(QStringLiteral(\"No license text.\"), pane);\n"),
                   QStringLiteral("y.cpp"));
    EXPECT_EQ(bypasses,
              (QStringList{QStringLiteral("y.cpp:1: User Guide"), QStringLiteral("y.cpp:7: No license text.")}));
}

TEST(TextTables, TheKeyedTableHoldsEachTextInItsLanguage) {
    const std::vector<Text> texts = keyedTexts();
    ASSERT_GT(texts.size(), 300u);
    QStringList problems;
    for (const Text& t : texts) problems << problemsOf(t);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST(TextTables, TheSourcesPairsHoldEachTextInItsLanguage) {
    size_t pairs = 0;
    QStringList problems;
    forEachSource([&](const QString& where, const QString& source) {
        for (const Text& t : pairsIn(source, where)) {
            ++pairs;
            problems << problemsOf(t);
        }
    });
    EXPECT_GT(pairs, 2000u);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST(TextTables, ShownTextsGoThroughTheTables) {
    QStringList problems;
    forEachSource([&](const QString& where, const QString& source) { problems << bypassesIn(source, where); });
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}
