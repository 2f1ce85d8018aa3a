#pragma once

// Every text the chat sends to the AI service or writes into an answer: the system prompts of
// a direct chat, of the notes library, of the title, reminder and template requests, their
// language tests, and the parsing and formatting of the title, tag and related-note answers.
// Pure functions: the engine hands them what the hooks gave.

#include "core/ai/chat/chat_types.h"
#include "core/ai/templates/ai_template_catalogue.h"
#include "utils/app_api.h"

#include <QList>
#include <QString>

namespace skerrow::chat_prompts {

constexpr int kHistoryWindow = 20;
constexpr int kLibraryBudget = 30000;
constexpr int kLibraryExcerpt = 300;
constexpr int kShownChars = 500;
constexpr int kTitleNoteChars = 2000;
constexpr int kMaxTagRows = 8;

// "AI service not available. Please configure in Settings." in the current language.
SKERROW_APP_API QString notAvailable();

// The direct chat's system prompt over a chips snapshot.
SKERROW_APP_API QString systemPrompt(const QList<ContextChip>& snapshot, const QString& noteTitle, int contextCharLimit);

// One note of the library as copied on the UI thread (the worker reads only these).
struct LibraryNote {
    QString id;
    QString title;
    QString body;  // empty for a masked note or one with its own password
};
// The fallback's system prompt: each note's title and the first 300 characters of its body
// (the open note's live text), up to a 30,000-character budget.
SKERROW_APP_API QString notesLibraryPrompt(const QList<LibraryNote>& notes);

// More CJK code points than Latin letters among the first 500 (empty counts as CJK).
SKERROW_APP_API bool isCjkDominant(const QString& text);
// More than a tenth of the note's first 200 characters are CJK, kana or Hangul (empty: CJK).
SKERROW_APP_API bool isCjkNote(const QString& note);

// The text shown for a quick action: its first 500 characters and "…" when longer.
SKERROW_APP_API QString shownText(const QString& text);
// The all-notes question a note-level quick action asks with the All Notes chip on.
SKERROW_APP_API QString allNotesQuestion(const QString& actionId);

SKERROW_APP_API QString titleSystemPrompt(bool cjk, const QString& currentTitle);
SKERROW_APP_API QString titlePrompt(const QString& note);
struct TitleSuggestion {
    QString title;
    QString reason;
};
// The suggestions of a title answer (a JSON array, maybe fenced or with text around it).
SKERROW_APP_API QList<TitleSuggestion> parseTitleSuggestions(const QString& answer);
SKERROW_APP_API QString titleAnswer(const QList<TitleSuggestion>& suggestions);
SKERROW_APP_API QString tagAnswer(const QList<TagRecommendation>& recommendations);
SKERROW_APP_API QString relatedAnswer(const QList<RelatedNoteView>& rows);

// The reminder assistants' user text and system prompt; empty for another id.
SKERROW_APP_API QString reminderUserText(const QString& actionId, bool cjk);
SKERROW_APP_API QString reminderSystemPrompt(const QString& actionId, const QString& reminders);

SKERROW_APP_API QString templateUserText(const AiTemplate& t, bool cjk);
SKERROW_APP_API QString templateSystemPrompt(const AiTemplate& t, const QString& title, const QString& saved,
                                             int contextCharLimit);
SKERROW_APP_API QString templatePrompt(bool hasContent, bool cjk);

}  // namespace skerrow::chat_prompts
