// A program killed outright (SIGKILL) while its pane holds typed text: what the pane had
// handed to the disk by then must be there, and the stored note is whole (the old or the
// new document, never a torn one). The typing runs in a child process, this same test
// program started again with the child's test selected.

#include "../../services/note_service_fixture.h"
#include "config/s.h"
#include "pane_text.h"
#include "services/session/vault_session.h"
#include "settle.h"
#include "ui/editor_pane/editor_pane.h"

#include <QDir>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

const char* kChildVault = "SKERROW_PANE_CHILD_VAULT";
const char* kChildNote = "SKERROW_PANE_CHILD_NOTE";
const char* kChildText = "SKERROW_PANE_CHILD_TEXT";
const char* kChildAppData = "SKERROW_PANE_CHILD_APPDATA";

class PaneCrashTest : public StoreTest {
protected:
    // A vault note with the given paragraphs on disk; the session is closed again.
    QString prepare(int paragraphs) {
        AppPaths::setAppDataDirOverride(tmp_.file("appdata"));
        vault_ = freshVaultCopy();
        TestVaultSession session(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
        const IndexRecord r = run(session->store().create("note", {}, QStringLiteral("Crash")));
        auto entry = std::make_shared<NoteEntry>(QDir(vault_).filePath("notes/" + r.id + ".md.enc"),
                                                 NoteMeta(QStringLiteral("Crash"), false, NoteKind::note, r.created, {}), QString());
        QStringList texts;
        for (int i = 0; i < paragraphs; ++i) texts << QStringLiteral("para %1").arg(i);
        VaultSession::require().noteService().savePrimaryJsonDebounced(docMap(texts), entry, r.id);
        run(VaultSession::require().noteService().flushPrimaryJson(r.id));
        return r.id;
    }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }

    // Starts the child, waits for it to have typed, lets secondsAfter pass and kills it.
    void typeInChildAndKill(const QString& id, const QString& text, int secondsAfter) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildVault, vault_);
        env.insert(kChildNote, id);
        env.insert(kChildText, text);
        env.insert(kChildAppData, tmp_.file("appdata"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PaneCrashChild.TypesThenWaitsToBeKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        while (!out.contains("TYPED") && waited.elapsed() < 120000) {
            if (!child.waitForReadyRead(1000) && child.state() != QProcess::Running) break;
            out += child.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("TYPED")) << out.toStdString();
        QThread::sleep(secondsAfter);
        child.kill();  // SIGKILL: no flush, no destructor
        ASSERT_TRUE(child.waitForFinished(-1));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    }
    QStringList stored(const QString& id) {
        TestVaultSession session(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
        // Raises when the stored note does not decrypt or parse: a torn write would.
        const std::optional<json::Object> doc = run(session->store().readPrimaryJson(id));
        if (!doc) return {};
        return textsOf(*doc);
    }

    QString vault_;
};

}  // namespace

TEST_F(PaneCrashTest, TextTypedThreeSecondsBeforeAKillIsOnDisk) {
    const QString id = prepare(3);
    typeInChildAndKill(id, QStringLiteral(" typed"), 3);
    EXPECT_EQ(stored(id), (QStringList{"para 0", "para 1", "para 2 typed"}));
}

// A note of 1,200 blocks is only cached per draft; the pause after the last one writes it.
TEST_F(PaneCrashTest, ALargeNoteTypedSevenSecondsBeforeAKillIsOnDisk) {
    const QString id = prepare(1200);
    typeInChildAndKill(id, QStringLiteral(" typed"), 7);
    const QStringList texts = stored(id);
    ASSERT_EQ(texts.size(), 1200);
    EXPECT_EQ(texts.back(), "para 1199 typed");
}

// The child's side: opens the pane on the note, types, says so and waits to be killed.
TEST(PaneCrashChild, TypesThenWaitsToBeKilled) {
    if (qEnvironmentVariableIsEmpty(kChildVault)) GTEST_SKIP() << "runs only as the child of PaneCrashTest";
    AppPaths::setAppDataDirOverride(qEnvironmentVariable(kChildAppData));
    S::load(QLocale(QStringLiteral("en")));
    const QString vault = qEnvironmentVariable(kChildVault);
    const QString id = qEnvironmentVariable(kChildNote);
    TestVaultSession session(vault, kVaultPassword, VaultSession::DerivedIndexStart::off);
    auto note = std::make_shared<NoteEntry>(QDir(vault).filePath("notes/" + id + ".md.enc"),
                                            NoteMeta(QStringLiteral("Crash"), false, NoteKind::note, 0, {}), QString());
    EditorPane::Inputs in;
    in.session = session.shared();
    EditorPane pane(note, in);
    pane.resize(800, 600);
    pane.show();
    run(pane.load());
    ASSERT_TRUE(settle([&] { return pane.richEditor() && !pane.richEditor()->isAsyncLoading(); }, 60000));
    drain(200);
    ASSERT_TRUE(typeIntoPane(pane, qEnvironmentVariable(kChildText)));
    std::fputs("TYPED\n", stdout);
    std::fflush(stdout);
    for (;;) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
}
