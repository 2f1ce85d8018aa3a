#pragma once

// Set-up shared by the editor pane tests: the note service fixture (manual clock, a vault
// copy in a session), a recording owner, and notes with a stored document.

#include "../../services/note_service_fixture.h"
#include "pane_text.h"
#include "settle.h"
#include "ui/editor_pane/editor_pane.h"

#include <QStringList>
#include <vector>
#include <gtest/gtest.h>

namespace skerrow::test {

// The owner's callbacks, recorded.
struct RecordingHost final : PaneHost {
    int changes = 0;
    QStringList statuses;
    std::vector<bool> lockChanges;
    void noteChanged() override { ++changes; }
    void noteLockChanged(bool locked) override { lockChanges.push_back(locked); }
    void status(SignalType type, const std::optional<QString>& message) override {
        statuses << signalTypeText(type).remove(QStringLiteral("SignalType.")) + (message ? QLatin1Char(':') + *message : QString());
    }
    bool saw(const QString& prefix) const {
        for (const QString& s : statuses)
            if (s.startsWith(prefix)) return true;
        return false;
    }
};

class EditorPaneTest : public NoteServiceTest {
protected:
    std::shared_ptr<NoteEntry> noteWith(const QString& title, const QStringList& lines) {
        auto e = newNote(title);
        notes().savePrimaryJsonDebounced(docMap(lines), e, e->id());
        run(notes().flushPrimaryJson(e->id()));
        notes().clearAllPrimaryJsonCache();
        return e;
    }
    // The vault session the test's panes are handed, as their screen hands them its own.
    std::weak_ptr<VaultSession> paneSession() const { return session_ ? session_->shared() : nullptr; }
    std::unique_ptr<EditorPane> paneFor(std::shared_ptr<NoteEntry> note, AppSettings settings = {}) {
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &host;
        in.settings = [settings] { return settings; };
        auto pane = std::make_unique<EditorPane>(std::move(note), in);
        pane->resize(800, 600);
        pane->show();
        run(pane->load());
        quiet(*pane);
        return pane;
    }
    // Lets the editor's first draft go out, so what follows starts from a clean editor.
    void quiet(EditorPane& pane) {
        drain(5);
        if (pane.richEditor()) pane.richEditor()->flushAfterFrame();
        pane.controller().flushDraftNow();
        drain(5);
        host.statuses.clear();
    }
    static doc::DraftResult draftOf(const QStringList& lines) {
        return doc::DraftResult(json::write(draftMapForDoc(docMap(lines), Clock::current().nowMs())));
    }
    static QStringList lines(int n, const QString& word = QStringLiteral("line")) {
        QStringList out;
        for (int i = 0; i < n; ++i) out << QStringLiteral("%1 %2").arg(word).arg(i);
        return out;
    }
    int storedLines(const QString& id) { return int(textsOf(onDisk(id)).size()); }

    RecordingHost host;
};

}  // namespace skerrow::test
