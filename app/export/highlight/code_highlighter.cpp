#include "export/highlight/code_highlighter.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <functional>

namespace skerrow::highlight {

namespace {

QSet<QString> words(const char* list) {
    QSet<QString> out;
    for (const QString& w : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts)) out.insert(w);
    return out;
}

struct Grammar {
    QSet<QString> keywords;
    QSet<QString> types;     // "type" and "built_in"
    QSet<QString> literals;  // true, null, ...
    QStringList lineComments;
    QString blockOpen, blockClose;
    QString quotes = QStringLiteral("\"'");  // strings ending at the line's end
    QString multilineQuotes;                // strings that may run over lines
    bool tripleQuotes = false;              // """ and ''' (python)
    bool preprocessor = false;              // a # line is "meta"
    bool decorators = false;                // @name is "meta"
    bool dollarVariables = false;           // $name and ${...} are "variable"
    bool caseInsensitive = false;
    QSet<QString> classWords = words("class struct interface enum trait union record object protocol");
    QSet<QString> functionWords = words("def fn func function fun sub");
};

const char* const kCKeywords =
    "auto break case const continue default do else enum extern for goto if inline register restrict return "
    "sizeof static struct switch typedef union volatile while";
const char* const kCTypes = "int char float double long short signed unsigned void bool size_t uint8_t uint16_t "
                            "uint32_t uint64_t int8_t int16_t int32_t int64_t FILE";

QHash<QString, Grammar> buildGrammars() {
    QHash<QString, Grammar> g;
    auto cLike = [](const char* keywords, const char* types, const char* literals) {
        Grammar x;
        x.keywords = words(keywords);
        x.types = words(types);
        x.literals = words(literals);
        x.lineComments = {QStringLiteral("//")};
        x.blockOpen = QStringLiteral("/*");
        x.blockClose = QStringLiteral("*/");
        return x;
    };
    Grammar c = cLike(kCKeywords, kCTypes, "NULL true false");
    c.preprocessor = true;
    g.insert(QStringLiteral("c"), c);
    Grammar cpp = cLike(
        "auto break case catch class const constexpr consteval const_cast continue co_await co_return co_yield "
        "decltype default delete do dynamic_cast else enum explicit export extern final for friend goto if inline "
        "mutable namespace new noexcept operator override private protected public register reinterpret_cast "
        "return sizeof static static_assert static_cast struct switch template this throw try typedef typeid "
        "typename union using virtual volatile while concept requires",
        "int char char8_t char16_t char32_t float double long short signed unsigned void bool wchar_t size_t "
        "std string vector map set unique_ptr shared_ptr optional QString QList",
        "nullptr NULL true false");
    cpp.preprocessor = true;
    g.insert(QStringLiteral("cpp"), cpp);
    Grammar objc = c;
    objc.keywords += words("@interface @implementation @end @property @synthesize self super id nil YES NO");
    objc.decorators = true;
    g.insert(QStringLiteral("objectivec"), objc);
    Grammar java = cLike(
        "abstract assert break case catch class continue default do else enum extends final finally for if "
        "implements import instanceof interface native new package private protected public return static "
        "strictfp super switch synchronized this throw throws transient try var volatile while record yield",
        "boolean byte char double float int long short void String Object Integer List Map", "true false null");
    java.decorators = true;
    g.insert(QStringLiteral("java"), java);
    Grammar cs = cLike(
        "abstract as base break case catch checked class const continue default delegate do else enum event "
        "explicit extern finally fixed for foreach goto if implicit in interface internal is lock namespace new "
        "operator out override params private protected public readonly ref return sealed sizeof stackalloc "
        "static struct switch this throw try typeof unchecked unsafe using virtual volatile while async await var",
        "bool byte char decimal double float int long object sbyte short string uint ulong ushort void",
        "true false null");
    cs.preprocessor = true;
    g.insert(QStringLiteral("csharp"), cs);
    Grammar js = cLike(
        "async await break case catch class const continue debugger default delete do else export extends "
        "finally for from function if import in instanceof let new of return static super switch this throw try "
        "typeof var void while with yield get set",
        "Array Boolean Date Error Function JSON Math Number Object Promise RegExp String Symbol Map Set console "
        "window document",
        "true false null undefined NaN Infinity");
    js.quotes = QStringLiteral("\"'");
    js.multilineQuotes = QStringLiteral("`");
    g.insert(QStringLiteral("javascript"), js);
    Grammar ts = js;
    ts.keywords += words("interface type enum implements private protected public readonly abstract declare "
                         "namespace module keyof as is");
    ts.types += words("string number boolean any unknown never void object");
    ts.decorators = true;
    g.insert(QStringLiteral("typescript"), ts);
    Grammar go = cLike(
        "break case chan const continue default defer else fallthrough for func go goto if import interface "
        "map package range return select struct switch type var",
        "bool byte complex64 complex128 error float32 float64 int int8 int16 int32 int64 rune string uint uint8 "
        "uint16 uint32 uint64 uintptr append cap close copy delete len make new panic print println recover",
        "true false nil iota");
    go.multilineQuotes = QStringLiteral("`");
    g.insert(QStringLiteral("go"), go);
    Grammar rust = cLike(
        "as async await break const continue crate dyn else enum extern fn for if impl in let loop match mod "
        "move mut pub ref return self Self static struct super trait type unsafe use where while",
        "i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64 bool char str String Vec Option Result Box",
        "true false None Some Ok Err");
    rust.quotes = QStringLiteral("\"");
    g.insert(QStringLiteral("rust"), rust);
    Grammar swift = cLike(
        "associatedtype break case catch class continue default defer deinit do else enum extension fallthrough "
        "fileprivate for func guard if import in init inout internal let open operator private protocol public "
        "repeat rethrows return self static struct subscript super switch throw throws try typealias var where "
        "while",
        "Int Double Float String Bool Character Array Dictionary Set Optional Any", "true false nil");
    swift.decorators = true;
    g.insert(QStringLiteral("swift"), swift);
    Grammar kotlin = cLike(
        "as break class continue do else for fun if in interface is object package return super this throw try "
        "typealias val var when while by constructor data enum import override private protected public "
        "sealed suspend companion",
        "Int Long Double Float String Boolean Char Unit Any List Map Set Array", "true false null");
    kotlin.decorators = true;
    g.insert(QStringLiteral("kotlin"), kotlin);
    Grammar php = cLike(
        "abstract and as break case catch class clone const continue declare default do echo else elseif empty "
        "endif extends final finally fn for foreach function global if implements include interface isset list "
        "namespace new or print private protected public require require_once return static switch throw trait "
        "try unset use var while",
        "array bool float int string object", "true false null TRUE FALSE NULL");
    php.lineComments = {QStringLiteral("//"), QStringLiteral("#")};
    php.dollarVariables = true;
    g.insert(QStringLiteral("php"), php);
    Grammar python;
    python.keywords =
        words("and as assert async await break class continue def del elif else except finally for from global "
              "if import in is lambda nonlocal not or pass raise return try while with yield match case");
    python.types = words("int float str bool list dict set tuple bytes object len range print open super "
                         "isinstance enumerate zip map filter sorted type");
    python.literals = words("True False None");
    python.lineComments = {QStringLiteral("#")};
    python.tripleQuotes = true;
    python.decorators = true;
    g.insert(QStringLiteral("python"), python);
    Grammar ruby;
    ruby.keywords = words("alias and begin break case class def defined? do else elsif end ensure for if in "
                          "module next not or redo rescue retry return self super then undef unless until when "
                          "while yield require attr_accessor puts");
    ruby.literals = words("true false nil");
    ruby.lineComments = {QStringLiteral("#")};
    g.insert(QStringLiteral("ruby"), ruby);
    Grammar bash;
    bash.keywords = words("if then else elif fi case esac for select while until do done in function time "
                          "return exit export local readonly declare unset shift break continue");
    bash.types = words("echo printf cd ls cat grep sed awk source test read set eval exec");
    bash.literals = words("true false");
    bash.lineComments = {QStringLiteral("#")};
    bash.dollarVariables = true;
    g.insert(QStringLiteral("bash"), bash);
    Grammar sql;
    sql.keywords = words(
        "select from where insert into values update set delete create table drop alter add column index view "
        "join inner left right outer full on as and or not in is like between group by order having limit "
        "offset union all distinct primary key foreign references default constraint unique case when then else "
        "end exists begin commit rollback transaction with returning");
    sql.types = words("int integer bigint smallint varchar char text date datetime timestamp boolean real "
                      "numeric decimal float double blob count sum avg min max coalesce");
    sql.literals = words("null true false");
    sql.lineComments = {QStringLiteral("--")};
    sql.blockOpen = QStringLiteral("/*");
    sql.blockClose = QStringLiteral("*/");
    sql.quotes = QStringLiteral("'\"");
    sql.caseInsensitive = true;
    g.insert(QStringLiteral("sql"), sql);
    Grammar lua;
    lua.keywords = words("and break do else elseif end for function goto if in local not or repeat return then "
                         "until while");
    lua.types = words("print pairs ipairs require table string math type tostring tonumber");
    lua.literals = words("true false nil");
    lua.lineComments = {QStringLiteral("--")};
    g.insert(QStringLiteral("lua"), lua);
    Grammar yaml;
    yaml.literals = words("true false null yes no on off");
    yaml.lineComments = {QStringLiteral("#")};
    g.insert(QStringLiteral("yaml"), yaml);
    Grammar jsonG;
    jsonG.literals = words("true false null");
    jsonG.quotes = QStringLiteral("\"");
    g.insert(QStringLiteral("json"), jsonG);
    return g;
}

const QHash<QString, Grammar>& grammars() {
    static const QHash<QString, Grammar> g = buildGrammars();
    return g;
}

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

class Tokens {
public:
    void add(const QString& text, const QString& cls) {
        if (text.isEmpty()) return;
        if (!out_.empty() && out_.back().className == cls && cls.isEmpty()) {
            out_.back().text += text;
            return;
        }
        out_.push_back({text, cls});
    }
    std::vector<HighlightToken> take() { return std::move(out_); }
    // The last token that is not white space.
    const HighlightToken* lastSignificant() const {
        for (auto it = out_.rbegin(); it != out_.rend(); ++it)
            if (!it->text.trimmed().isEmpty()) return &*it;
        return nullptr;
    }

private:
    std::vector<HighlightToken> out_;
};

// End of a quoted string starting at i (the index after its last character).
qsizetype stringEnd(const QString& s, qsizetype i, const QString& quote, bool multiline) {
    qsizetype j = i + quote.size();
    while (j < s.size()) {
        if (s[j] == u'\\') {
            j += 2;
            continue;
        }
        if (s.mid(j, quote.size()) == quote) return j + quote.size();
        if (!multiline && s[j] == u'\n') return j;
        ++j;
    }
    return s.size();
}

qsizetype numberEnd(const QString& s, qsizetype i) {
    qsizetype j = i;
    while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == u'_' || s[j] == u'.')) {
        if ((s[j] == u'e' || s[j] == u'E') && j + 1 < s.size() && (s[j + 1] == u'-' || s[j + 1] == u'+') &&
            !s.mid(i, 2).startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            ++j;
        ++j;
    }
    return j;
}

std::vector<HighlightToken> tokenizeWith(const Grammar& g, const QString& s) {
    Tokens t;
    qsizetype i = 0;
    bool lineStart = true;
    QString pendingTitle;  // "class" or "function" after such a word
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'\n') {
            t.add(QStringLiteral("\n"), {});
            ++i;
            lineStart = true;
            continue;
        }
        if (c.isSpace()) {
            qsizetype j = i;
            while (j < s.size() && s[j].isSpace() && s[j] != u'\n') ++j;
            t.add(s.mid(i, j - i), {});
            i = j;
            continue;
        }
        const bool atLineStart = lineStart;
        lineStart = false;
        if (g.preprocessor && atLineStart && c == u'#') {
            qsizetype j = s.indexOf(u'\n', i);
            if (j < 0) j = s.size();
            t.add(s.mid(i, j - i), QStringLiteral("meta"));
            i = j;
            continue;
        }
        bool matched = false;
        for (const QString& lc : g.lineComments)
            if (s.mid(i, lc.size()) == lc) {
                qsizetype j = s.indexOf(u'\n', i);
                if (j < 0) j = s.size();
                t.add(s.mid(i, j - i), QStringLiteral("comment"));
                i = j;
                matched = true;
                break;
            }
        if (matched) continue;
        if (!g.blockOpen.isEmpty() && s.mid(i, g.blockOpen.size()) == g.blockOpen) {
            qsizetype j = s.indexOf(g.blockClose, i + g.blockOpen.size());
            j = j < 0 ? s.size() : j + g.blockClose.size();
            t.add(s.mid(i, j - i), QStringLiteral("comment"));
            i = j;
            continue;
        }
        if (g.tripleQuotes && (s.mid(i, 3) == QLatin1String("\"\"\"") || s.mid(i, 3) == QLatin1String("'''"))) {
            const qsizetype j = stringEnd(s, i, s.mid(i, 3), true);
            t.add(s.mid(i, j - i), QStringLiteral("string"));
            i = j;
            continue;
        }
        if (g.quotes.contains(c) || g.multilineQuotes.contains(c)) {
            const qsizetype j = stringEnd(s, i, QString(c), g.multilineQuotes.contains(c));
            // A JSON or YAML key: a string followed by ":".
            qsizetype k = j;
            while (k < s.size() && (s[k] == u' ' || s[k] == u'\t')) ++k;
            const bool key = g.keywords.isEmpty() && g.types.isEmpty() && k < s.size() && s[k] == u':';
            t.add(s.mid(i, j - i), key ? QStringLiteral("attr") : QStringLiteral("string"));
            i = j;
            continue;
        }
        if (g.decorators && c == u'@' && i + 1 < s.size() && isIdentStart(s[i + 1])) {
            qsizetype j = i + 1;
            while (j < s.size() && (isIdentPart(s[j]) || s[j] == u'.')) ++j;
            t.add(s.mid(i, j - i), QStringLiteral("meta"));
            i = j;
            continue;
        }
        if (g.dollarVariables && c == u'$' && i + 1 < s.size()) {
            qsizetype j = i + 1;
            if (s[j] == u'{') {
                const qsizetype close = s.indexOf(u'}', j);
                j = close < 0 ? s.size() : close + 1;
            } else {
                while (j < s.size() && isIdentPart(s[j])) ++j;
                if (j == i + 1 && j < s.size() && (s[j] == u'@' || s[j] == u'#' || s[j] == u'?')) ++j;
            }
            if (j > i + 1) {
                t.add(s.mid(i, j - i), QStringLiteral("variable"));
                i = j;
                continue;
            }
        }
        if (c.isDigit() || (c == u'.' && i + 1 < s.size() && s[i + 1].isDigit())) {
            const qsizetype j = numberEnd(s, i);
            t.add(s.mid(i, j - i), QStringLiteral("number"));
            i = j;
            continue;
        }
        if (isIdentStart(c)) {
            qsizetype j = i;
            while (j < s.size() && isIdentPart(s[j])) ++j;
            const QString word = s.mid(i, j - i);
            const QString key = g.caseInsensitive ? word.toLower() : word;
            QString cls;
            if (!pendingTitle.isEmpty()) {
                cls = pendingTitle;
                pendingTitle.clear();
            } else if (g.keywords.contains(key)) {
                cls = QStringLiteral("keyword");
                if (g.classWords.contains(key)) pendingTitle = QStringLiteral("title.class_");
                if (g.functionWords.contains(key)) pendingTitle = QStringLiteral("title.function_");
            } else if (g.literals.contains(key)) {
                cls = QStringLiteral("literal");
            } else if (g.types.contains(key)) {
                cls = QStringLiteral("type");
            } else if (g.keywords.isEmpty() && g.types.isEmpty()) {
                // YAML: a bare key before ":".
                qsizetype k = j;
                while (k < s.size() && s[k] == u' ') ++k;
                if (k < s.size() && s[k] == u':' && atLineStart) cls = QStringLiteral("attr");
            } else {
                qsizetype k = j;
                while (k < s.size() && (s[k] == u' ' || s[k] == u'\t')) ++k;
                if (k < s.size() && s[k] == u'(') cls = QStringLiteral("title.function_");
            }
            t.add(word, cls);
            i = j;
            continue;
        }
        t.add(QString(c), {});
        ++i;
    }
    return t.take();
}

// Markup: tags with their names, attributes and values, comments.
std::vector<HighlightToken> tokenizeXml(const QString& s) {
    Tokens t;
    qsizetype i = 0;
    while (i < s.size()) {
        if (s.mid(i, 4) == QLatin1String("<!--")) {
            qsizetype j = s.indexOf(QLatin1String("-->"), i + 4);
            j = j < 0 ? s.size() : j + 3;
            t.add(s.mid(i, j - i), QStringLiteral("comment"));
            i = j;
            continue;
        }
        if (s[i] == u'<' && i + 1 < s.size() && (isIdentStart(s[i + 1]) || s[i + 1] == u'/' || s[i + 1] == u'?' ||
                                                 s[i + 1] == u'!')) {
            qsizetype j = i + 1;
            while (j < s.size() && (s[j] == u'/' || s[j] == u'?' || s[j] == u'!')) ++j;
            t.add(s.mid(i, j - i), QStringLiteral("tag"));
            qsizetype k = j;
            while (k < s.size() && (isIdentPart(s[k]) || s[k] == u'-' || s[k] == u':')) ++k;
            t.add(s.mid(j, k - j), QStringLiteral("name"));
            i = k;
            while (i < s.size() && s[i] != u'>') {
                if (s[i] == u'"' || s[i] == u'\'') {
                    const qsizetype e = stringEnd(s, i, QString(s[i]), true);
                    t.add(s.mid(i, e - i), QStringLiteral("string"));
                    i = e;
                } else if (isIdentStart(s[i])) {
                    qsizetype e = i;
                    while (e < s.size() && (isIdentPart(s[e]) || s[e] == u'-' || s[e] == u':')) ++e;
                    t.add(s.mid(i, e - i), QStringLiteral("attr"));
                    i = e;
                } else {
                    t.add(QString(s[i]), {});
                    ++i;
                }
            }
            if (i < s.size()) {
                t.add(QStringLiteral(">"), QStringLiteral("tag"));
                ++i;
            }
            continue;
        }
        t.add(QString(s[i]), {});
        ++i;
    }
    return t.take();
}

// Style sheets: comments, strings, numbers, selectors, properties and at-rules.
std::vector<HighlightToken> tokenizeCss(const QString& s) {
    Tokens t;
    qsizetype i = 0;
    int depth = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (s.mid(i, 2) == QLatin1String("/*")) {
            qsizetype j = s.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? s.size() : j + 2;
            t.add(s.mid(i, j - i), QStringLiteral("comment"));
            i = j;
        } else if (c == u'"' || c == u'\'') {
            const qsizetype j = stringEnd(s, i, QString(c), false);
            t.add(s.mid(i, j - i), QStringLiteral("string"));
            i = j;
        } else if (c == u'{' || c == u'}') {
            depth += c == u'{' ? 1 : -1;
            t.add(QString(c), {});
            ++i;
        } else if (c == u'@' || ((c == u'#' || c == u'.') && depth == 0) || isIdentStart(c) || c == u'-') {
            qsizetype j = i + 1;
            while (j < s.size() && (isIdentPart(s[j]) || s[j] == u'-')) ++j;
            const QString word = s.mid(i, j - i);
            QString cls;
            if (c == u'@') {
                cls = QStringLiteral("keyword");
            } else if (depth == 0) {
                cls = c == u'#' ? QStringLiteral("selector-id")
                      : c == u'.' ? QStringLiteral("selector-class")
                                  : QStringLiteral("selector-tag");
            } else {
                qsizetype k = j;
                while (k < s.size() && s[k] == u' ') ++k;
                if (k < s.size() && s[k] == u':') cls = QStringLiteral("attribute");
            }
            t.add(word, cls);
            i = j;
        } else if (c.isDigit() || (c == u'#' && depth > 0)) {
            qsizetype j = i + 1;
            while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == u'.' || s[j] == u'%')) ++j;
            t.add(s.mid(i, j - i), QStringLiteral("number"));
            i = j;
        } else {
            t.add(QString(c), {});
            ++i;
        }
    }
    return t.take();
}

std::optional<std::vector<HighlightToken>> tokenize(const QString& code, const QString& language) {
    if (language == QLatin1String("xml") || language == QLatin1String("html")) return tokenizeXml(code);
    if (language == QLatin1String("css")) return tokenizeCss(code);
    const auto it = grammars().constFind(language);
    if (it == grammars().constEnd()) return std::nullopt;
    return tokenizeWith(*it, code);
}

}  // namespace

QString normalizeLanguage(const QString& name) {
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("js"), QStringLiteral("javascript")},
        {QStringLiteral("ts"), QStringLiteral("typescript")},
        {QStringLiteral("py"), QStringLiteral("python")},
        {QStringLiteral("rb"), QStringLiteral("ruby")},
        {QStringLiteral("sh"), QStringLiteral("bash")},
        {QStringLiteral("shell"), QStringLiteral("bash")},
        {QStringLiteral("zsh"), QStringLiteral("bash")},
        {QStringLiteral("yml"), QStringLiteral("yaml")},
        {QStringLiteral("md"), QStringLiteral("markdown")},
        {QStringLiteral("objc"), QStringLiteral("objectivec")},
        {QStringLiteral("objective-c"), QStringLiteral("objectivec")},
        {QStringLiteral("c++"), QStringLiteral("cpp")},
        {QStringLiteral("c#"), QStringLiteral("csharp")},
        {QStringLiteral("f#"), QStringLiteral("fsharp")},
        {QStringLiteral("ps"), QStringLiteral("powershell")},
        {QStringLiteral("ps1"), QStringLiteral("powershell")},
        {QStringLiteral("dockerfile"), QStringLiteral("docker")},
        {QStringLiteral("tex"), QStringLiteral("latex")},
    };
    const QString n = name.trimmed().toLower();
    return aliases.value(n, n);
}

const QStringList& knownLanguages() {
    static const QStringList names = [] {
        QStringList out = grammars().keys();
        out << QStringLiteral("xml") << QStringLiteral("html") << QStringLiteral("css");
        out.sort();
        return out;
    }();
    return names;
}

QString detectLanguage(const QString& code) {
    // Each grammar scores the keywords, types and literals of its own that the code uses;
    // markup and style sheets score their shapes.
    QString best;
    int bestScore = 3;  // a word or two is no evidence
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < code.size();) {
        if (isIdentStart(code[i])) {
            qsizetype j = i;
            while (j < code.size() && isIdentPart(code[j])) ++j;
            ++seen[code.mid(i, j - i)];
            i = j;
        } else {
            ++i;
        }
    }
    for (auto it = grammars().constBegin(); it != grammars().constEnd(); ++it) {
        const Grammar& g = *it;
        int score = 0;
        for (auto w = seen.constBegin(); w != seen.constEnd(); ++w) {
            const QString key = g.caseInsensitive ? w.key().toLower() : w.key();
            if (g.keywords.contains(key)) score += 2;
            else if (g.types.contains(key) || g.literals.contains(key)) score += 1;
        }
        // Shapes that tell close relatives apart.
        if (it.key() == QLatin1String("python") && code.contains(QRegularExpression(QStringLiteral(":\\s*\\n"))))
            score += 3;
        if (it.key() == QLatin1String("cpp") && code.contains(QLatin1String("::"))) score += 3;
        if ((it.key() == QLatin1String("c") || it.key() == QLatin1String("cpp")) &&
            code.contains(QLatin1String("#include")))
            score += 3;
        if (it.key() == QLatin1String("json")) score = 0;
        // Ties go to the name first in order, so the answer does not hang on hashing.
        if (score > bestScore || (score == bestScore && !best.isEmpty() && it.key() < best)) {
            bestScore = score;
            best = it.key();
        }
    }
    const QString trimmed = code.trimmed();
    if (trimmed.startsWith(u'<') && trimmed.endsWith(u'>')) return QStringLiteral("xml");
    if ((trimmed.startsWith(u'{') || trimmed.startsWith(u'[')) && trimmed.contains(u'"') && bestScore < 4)
        return QStringLiteral("json");
    return best;
}

std::optional<std::vector<HighlightToken>> highlight(const QString& code, const QString& language) {
    if (!language.isEmpty()) return tokenize(code, language);
    const QString detected = detectLanguage(code);
    if (detected.isEmpty()) return std::vector<HighlightToken>{{code, {}}};
    return tokenize(code, detected);
}

std::optional<QString> highlightColor(const QString& className) {
    static const QHash<QString, QString> colours = [] {
        QHash<QString, QString> m;
        auto set = [&m](const char* names, const char* colour) {
            for (const QString& n : QString::fromLatin1(names).split(u' ')) m.insert(n, QString::fromLatin1(colour));
        };
        set("keyword selector-tag", "#0000FF");
        set("built_in type", "#267F99");
        set("literal number", "#098658");
        set("string regexp", "#A31515");
        set("title title.class_ title.function_", "#795E26");
        set("comment doctag", "#008000");
        set("meta meta-keyword meta-string", "#AF00DB");
        set("attr attribute", "#FF0000");
        set("variable template-variable params", "#001080");
        set("symbol bullet", "#0451A5");
        set("tag name section selector-id selector-class", "#800000");
        set("subst", "#000000");
        set("addition", "#098658");
        set("deletion", "#A31515");
        return m;
    }();
    const QString first = className.trimmed().section(u' ', 0, 0);
    const auto it = colours.constFind(first);
    if (it == colours.constEnd()) return std::nullopt;
    return *it;
}

}  // namespace skerrow::highlight
