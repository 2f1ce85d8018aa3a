#pragma once

// The agent's fixed system prompt (English whatever the interface language), the turn's context
// block, and the wrappers that keep note text and tool results data: a closing wrapper tag
// inside wrapped text is broken so that it no longer closes anything.

#include "core/actions/workspace_context.h"

#include <QString>

namespace skerrow {

QString getAgentSystemPrompt();

// Empty when the context has no title, content or selection; else "\nCURRENT CONTEXT:\n" and
// its lines, the content inside <note_content>, cut at contextCharLimit characters.
QString agentContextBlock(const WorkspaceContext& context);

// "</note_content>", "</search_result>", "</rag_context>" (any case, blanks inside) as "<\/...>".
QString neutraliseAgentWrapperTags(const QString& text);
QString wrapNoteContent(const QString& text);
QString wrapSearchResult(const QString& text);

}  // namespace skerrow
