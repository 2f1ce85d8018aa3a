#pragma once

// The Ollama client turns its wire form to and from the chat-completions shape itself.

#include "core/ai/agent/adapters/openai_tool_adapter.h"

namespace skerrow {

class OllamaToolAdapter : public OpenAiToolAdapter {};

}  // namespace skerrow
