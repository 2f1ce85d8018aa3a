// Opening a note changes nothing stored: a note opened in a session that has not written it,
// scrolled and closed as a tab close does, keeps its index record, the index, its files and its
// history byte for byte, whichever way it opens (a stored document, small or large, in either editor;
// with its note password; a legacy body; a header cover; tags, hiding and aliases changed in
// the index only; a decoration whose block is gone).

#include "main/home_pane_host.h"
#include "models/document/resource_urls.h"
#include "pane_fixture.h"
#include "pane_pictures.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/tabs/tabs_controller.h"
#include "widgets/dialogs/password_form.h"
#include "widgets/editor_kit/editor_view.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <map>

namespace skerrow::test {
namespace {

using VaultBytes = std::map<QString, QByteArray>;

// Reads the cover picture through the open vault, as the note area's host does.
struct CoverHost final : PaneHost {
    std::weak_ptr<VaultSession> session;
    QString noteId;
    void noteChanged() override {}
    void status(SignalType, const std::optional<QString>&) override {}
    QCoro::Task<std::optional<QByteArray>> loadAttachment(QString resourceId) override {
        auto loading = loadNoteAttachment(session, noteId, std::move(resourceId));
        co_return co_await std::move(loading);
    }
};

class PaneOpenWritesNothingTest : public EditorPaneTest {
protected:
    NoteCatalogue& catalogue() { return (*session_)->notes(); }

    // What a note write touches, with its bytes: the note files (attachments too), their
    // history and the index.
    VaultBytes vaultFiles() const {
        VaultBytes out;
        const QDir root(vault_);
        out[QStringLiteral("index.json.enc")] = readFile(root.filePath(QStringLiteral("index.json.enc")));
        for (const QString& folder : {QStringLiteral("notes"), QStringLiteral("history")}) {
            QDirIterator it(root.filePath(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                out[root.relativeFilePath(path)] = readFile(path);
            }
        }
        return out;
    }
    // The note's documents were written by an earlier session: this one has no memory of them.
    void reopenSession() {
        closeSession();
        session_ = std::make_unique<TestVaultSession>(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
        repo_ = (*session_)->storeShared();
    }
    QString created(const QString& title, const QString& markdown, QStringList tags = {}) {
        notes::CreateRequest request;
        request.title = title;
        request.markdown = markdown;
        request.tagNames = std::move(tags);
        return run(catalogue().create(std::move(request))).noteId;
    }
    // Changes the stored document's "meta" through the catalogue.
    void changeStoredMeta(const QString& id, const std::function<void(json::Object&)>& change) {
        json::Object doc = *run(catalogue().read({id, std::nullopt}));
        change(doc["meta"].as_object());
        ASSERT_TRUE(run(catalogue().writeDocument({id, std::move(doc)})));
    }
    void changeRecord(const QString& id, std::function<void(IndexRecord&)> change) {
        notes::RecordsRequest request;
        request.changes.push_back({id, std::move(change)});
        request.keepUpdatedTime = true;
        run(catalogue().updateRecords(std::move(request)));
    }
    static QString paragraphs(int n) {
        QStringList out;
        for (int i = 0; i < n; ++i) out << QStringLiteral("Paragraph %1 of the note, long enough to fill a line or two.").arg(i);
        return out.join(QStringLiteral("\n\n"));
    }
    // Scrolls to the end and back as the wheel does, letting the editor's timers run between.
    static void scrollThrough(EditorPane& pane) {
        QAbstractScrollArea* area = pane.isWysiwyg() ? static_cast<QAbstractScrollArea*>(&pane.richEditor()->view())
                                                     : static_cast<QAbstractScrollArea*>(pane.sourceEdit());
        QWidget* vp = area->viewport();
        const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
        for (const int dy : {-120, 120}) {
            for (int i = 0; i < 25; ++i) {
                QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(vp, &e);
                drain(2);
            }
        }
    }
    void letTimeRun() {
        for (int i = 0; i < 6; ++i) {
            clock_->advance(1000);
            drain(10);
        }
    }

    CoverHost coverHost;
};

TEST_F(PaneOpenWritesNothingTest, OpeningScrollingAndClosingANoteWritesNothing) {
    struct Case {
        const char* name;
        std::function<QString()> make;  // the note's id
        QString shown;                  // a text the opened note shows
        QString mode = QStringLiteral("wysiwyg");
        std::optional<QString> notePassword;  // typed into the pane's password form
        bool scrolls = true;                  // long enough to scroll
    };
    const Case cases[] = {
        {"large document", [&] { return created(QStringLiteral("Large"), paragraphs(220)); }, QStringLiteral("Paragraph 3 of")},
        {"small document", [&] { return created(QStringLiteral("Small"), QStringLiteral("Two words.")); }, QStringLiteral("Two words."),
         QStringLiteral("wysiwyg"), std::nullopt, false},
        {"document in the source editor", [&] { return created(QStringLiteral("Source"), paragraphs(120)); },
         QStringLiteral("Paragraph 3 of"), QStringLiteral("markdown")},
        {"note password",
         [&] {
             const QString id = created(QStringLiteral("Locked"), paragraphs(80));
             run(catalogue().setNotePassword({.noteId = id, .password = QStringLiteral("np-open")}));
             return id;
         },
         QStringLiteral("Paragraph 3 of"), QStringLiteral("wysiwyg"), QStringLiteral("np-open")},
        {"legacy body",
         [&] {
             return run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("Legacy"),
                                      QStringLiteral("---\ntitle: Legacy\n---\n\n") + paragraphs(80)))
                 .id;
         },
         QStringLiteral("Paragraph 3 of")},
        {"header cover",
         [&] {
             const QString id = created(QStringLiteral("Covered"), paragraphs(60));
             const QString picture = tmp_.file(QStringLiteral("cover.png"));
             writeFile(picture, pngBytes(64, 32, QColor("#3366cc")));
             const std::optional<QString> url = run(importFileAsAttachment(session_->shared(), id, picture));
             EXPECT_TRUE(url);
             const QString resource = doc::resourceIdFromResourceUrl(url.value_or(QString())).value_or(QString());
             changeStoredMeta(id, [&](json::Object& meta) {
                 meta["header_preset_id"] = "magazine";
                 meta["cover_image_id"] = json::str(resource);
             });
             coverHost.noteId = id;
             return id;
         },
         QStringLiteral("Paragraph 3 of")},
        {"tags, hiding and aliases changed in the index only",
         [&] {
             const QString id = created(QStringLiteral("Listed"), paragraphs(60), {QStringLiteral("old")});
             changeRecord(id, [](IndexRecord& r) {
                 r.tags = {QStringLiteral("renamed")};
                 r.hidden = true;
                 r.aliases = {QStringLiteral("Also known as")};
             });
             return id;
         },
         QStringLiteral("Paragraph 3 of")},
        {"decoration on a block that is gone",
         [&] {
             const QString id = created(QStringLiteral("Decorated"), paragraphs(60));
             Decoration sticker;
             sticker.id = QStringLiteral("deco-gone");
             sticker.kind = DecorationKind::sticker;
             sticker.anchor = DecorationAnchor{QStringLiteral("no-such-block"), AnchorRelation::after, 12, 34};
             changeStoredMeta(id, [&](json::Object& meta) { meta["decorations"] = decorationsToJson({sticker}); });
             return id;
         },
         QStringLiteral("Paragraph 3 of")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = c.make();
        ASSERT_FALSE(id.isEmpty());
        reopenSession();
        clock_->advance(60'000);  // a write now would stamp another time
        const VaultBytes before = vaultFiles();
        const IndexRecord record = *repo_->findRecord(id);

        std::shared_ptr<NoteEntry> entry = tabs::entryForRecord(vault_, record);
        coverHost.session = session_->shared();
        EditorPane::Inputs in;
        in.host = &coverHost;
        in.session = session_->shared();
        in.settings = [mode = c.mode] { return AppSettings().copyWith({.previewMode = mode, .editorLayoutMode = QStringLiteral("modern")}); };
        auto pane = std::make_unique<EditorPane>(entry, in);
        pane->resize(800, 600);
        pane->show();
        run(pane->load());
        drain(5);
        if (c.notePassword) {
            // Locked without its password: the pane asks for it and shows nothing.
            ASSERT_TRUE(pane->isLocked());
            PasswordForm* form = pane->passwordPrompt();
            ASSERT_NE(form, nullptr);
            QTest::keyClicks(form->field(), *c.notePassword);
            QTest::keyClick(form->field(), Qt::Key_Return);
            ASSERT_TRUE(advanceUntilWithin(*clock_, [&] { return !pane->isLocked() && pane->isLoaded(); }));
            drain(5);
        }
        ASSERT_FALSE(pane->isLocked());
        if (pane->richEditor()) pane->richEditor()->flushAfterFrame();
        ASSERT_TRUE(pane->isWysiwyg() ? pane->richEditor() != nullptr : pane->sourceEdit()->isVisible());
        letTimeRun();  // a large document is taken in slices
        const QString text = pane->isWysiwyg() ? pane->plainText() : pane->sourceEdit()->toPlainText();
        EXPECT_TRUE(text.contains(c.shown)) << text.left(300).toStdString();
        if (c.scrolls) {
            QAbstractScrollArea* area = pane->isWysiwyg() ? static_cast<QAbstractScrollArea*>(&pane->richEditor()->view())
                                                          : static_cast<QAbstractScrollArea*>(pane->sourceEdit());
            ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
        }
        scrollThrough(*pane);
        letTimeRun();
        // Nothing for the owner to save either.
        EXPECT_FALSE(entry->dirty);
        EXPECT_FALSE(notes().hasUnwrittenChanges(*entry));

        // Closed as a tab closes: handed over, dropped, deleted; then every write is let out.
        pane->retire();
        pane.reset();
        letTimeRun();
        EXPECT_TRUE(run(notes().flushAllPrimaryJson()));
        drain(10);
        const IndexRecord after = *repo_->findRecord(id);
        EXPECT_EQ(after.updated, record.updated);
        EXPECT_TRUE(after == record) << json::write(after.toJson()).toStdString();
        const VaultBytes now = vaultFiles();
        for (const auto& [name, bytes] : now)
            EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << "written: " << name.toStdString();
        EXPECT_EQ(now.size(), before.size());
        VaultSession::require().files().clearSessionCache(id);
    }
}

}  // namespace
}  // namespace skerrow::test
