#pragma once

// The chat controller lives with its collaborators in core/ai/chat/.
#include "core/ai/chat/ai_chat_controller.h"
