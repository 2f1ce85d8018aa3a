// editor_pane_demo as its users call it: its exit codes and one-line errors, and a note of a
// real vault shown, typed into and written on closing.

#include "../../services/note_service_fixture.h"
#include "services/session/vault_session.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

#ifdef SKERROW_PANE_DEMO

namespace {

struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

class EditorPaneDemoTest : public StoreTest {
protected:
    void SetUp() override {
        vault_ = freshVaultCopy();
        TestVaultSession session(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
        const IndexRecord r = run(session->store().create("note", {}, QStringLiteral("Demo")));
        noteId_ = r.id;
        auto entry = std::make_shared<NoteEntry>(QDir(vault_).filePath("notes/" + r.id + ".md.enc"),
                                                 NoteMeta(QStringLiteral("Demo"), false, NoteKind::note, r.created, {}), QString());
        VaultSession::require().noteService().savePrimaryJsonDebounced(docMap({"hello"}), entry, r.id);
        run(VaultSession::require().noteService().flushPrimaryJson(r.id));
        writeFile(tmp_.file("good.txt"), kVaultPassword.toUtf8() + "\n");
        writeFile(tmp_.file("bad.txt"), "not the password\n");
    }
    Outcome demo(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp_.file("xdg"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SKERROW_PANE_DEMO), args);
        EXPECT_TRUE(p.waitForFinished(-1));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    QString vault_;
    QString noteId_;
};

}  // namespace

TEST_F(EditorPaneDemoTest, BadInputExitsTwoAndAWrongPasswordThreeWithOneLine) {
    struct Case {
        QStringList args;
        int code;
        QString message;
    };
    const QString good = tmp_.file("good.txt");
    const std::vector<Case> cases = {
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--vault", vault_, "--password-file", good, "--bogus", "x"}, 2, "unknown option --bogus"},
        {{"--vault"}, 2, "missing value for --vault"},
        {{"--password-file", good}, 2, "--vault and --password-file are needed"},
        {{"--vault", vault_, "--password-file", good, "--mode", "rich"}, 2, "--mode must be wysiwyg or markdown"},
        {{"--vault", vault_, "--password-file", good, "--key", "Alt+Up, Alt+Down"}, 2, "--key takes one key combination"},
        {{"--vault", tmp_.file("nowhere"), "--password-file", good}, 2, "not a vault: "},
        {{"--vault", vault_, "--password-file", tmp_.file("missing.txt")}, 2, "cannot read "},
        {{"--vault", vault_, "--password-file", good, "--note", "nope"}, 2, "no note with the id nope"},
        {{"--vault", vault_, "--password-file", good, "--width", "120"}, 2, "--width and --height take 200 to 8000"},
        {{"--vault", vault_, "--password-file", good, "--height", "tall"}, 2, "--width and --height take 200 to 8000"},
        {{"--vault", vault_, "--password-file", good, "--layout", "grid"}, 2, "--layout must be modern or classic"},
        {{"--vault", vault_, "--password-file", good, "--page", "roll"}, 2, "--page must be continuous or fixed"},
        {{"--vault", vault_, "--password-file", good, "--zoom", "9"}, 2, "--zoom takes 0.25 to 4"},
        {{"--vault", vault_, "--password-file", good, "--open", "file"}, 2, "--open takes heading, list, insert, more or zoom"},
        {{"--vault", vault_, "--password-file", tmp_.file("bad.txt")}, 3, "wrong password"},
        {{"--plain", tmp_.file("missing.md")}, 2, "cannot read "},
        {{"--plain", tmp_.file("good.txt"), "--vault", vault_}, 2, "--plain takes no vault options"},
        {{"--vault", vault_, "--password-file", good, "--symbols", "greek"}, 2, "--symbols must be latex or unicode"},
        {{"--vault", vault_, "--password-file", good, "--find", "x"}, 2, "--find and --preview need --mode markdown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome o = demo(c.args);
        EXPECT_EQ(o.code, c.code);
        const QStringList lines = o.err.trimmed().split('\n').filter(QStringLiteral("editor_pane_demo:"));
        ASSERT_EQ(lines.size(), 1) << o.err.toStdString();
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("editor_pane_demo: ") + c.message)) << lines.front().toStdString();
    }
    const Outcome help = demo({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("3 wrong password"));
}

TEST_F(EditorPaneDemoTest, ShowsTheNoteTypesAndWritesItOnClosing) {
    const QString png = tmp_.file("pane.png");
    const Outcome o = demo({"--vault", vault_, "--password-file", tmp_.file("good.txt"), "--note", noteId_, "--type", " world",
                            "--screenshot", png, "--print-draft"});
    ASSERT_EQ(o.code, 0) << o.err.toStdString();
    EXPECT_FALSE(QImage(png).isNull());
    EXPECT_TRUE(o.out.contains(" worldhello")) << o.out.toStdString();  // typed at the caret, which the pane puts at the start
    TestVaultSession session(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
    EXPECT_EQ(textsOf(*run(session->store().readPrimaryJson(noteId_))), QStringList{" worldhello"});
}

TEST_F(EditorPaneDemoTest, StartsAtTheAskedSizeLayoutAndPage) {
    const QString png = tmp_.file("sized.png");
    const Outcome o = demo({"--vault", vault_, "--password-file", tmp_.file("good.txt"), "--note", noteId_, "--width", "480",
                            "--height", "360", "--layout", "classic", "--page", "fixed", "--zoom", "1.5", "--screenshot", png});
    ASSERT_EQ(o.code, 0) << o.err.toStdString();
    const QImage image(png);
    EXPECT_EQ(image.size(), QSize(480, 360));
}

// The note printed through the print button's path without the dialog, and the outline, title
// and word count the pane computed, in both modes.
TEST_F(EditorPaneDemoTest, PrintsThePdfAndTheOutline) {
    const QString pdf = tmp_.file("note.pdf");
    const Outcome rich = demo({"--vault", vault_, "--password-file", tmp_.file("good.txt"), "--note", noteId_, "--print-pdf", pdf,
                               "--print-outline"});
    ASSERT_EQ(rich.code, 0) << rich.err.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
    EXPECT_TRUE(rich.out.contains("title\tDemo\n")) << rich.out.toStdString();
    EXPECT_TRUE(rich.out.contains("words\t2\n")) << rich.out.toStdString();  // the title and "hello"
    writeFile(tmp_.file("plain.md"), "# Plain title\n\nSome words here\n\n## Part two\n\n你好\n");
    const Outcome plain = demo({"--plain", tmp_.file("plain.md"), "--mode", "markdown", "--print-pdf", tmp_.file("plain.pdf"),
                                "--print-outline"});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    EXPECT_TRUE(QFile::exists(tmp_.file("plain.pdf")));
    EXPECT_TRUE(plain.out.contains("h1\t0\tPlain title\n")) << plain.out.toStdString();
    EXPECT_TRUE(plain.out.contains("h2\t32\tPart two\n")) << plain.out.toStdString();
    EXPECT_TRUE(plain.out.contains("words\t11\n")) << plain.out.toStdString();  // the marks count as words in the source
    // A folder that is not there: exit 1 with one line.
    const Outcome bad = demo({"--plain", tmp_.file("plain.md"), "--mode", "markdown", "--print-pdf", tmp_.file("no/where.pdf")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains("editor_pane_demo: printing failed: ")) << bad.err.toStdString();
}

#endif
