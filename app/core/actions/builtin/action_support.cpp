#include "core/actions/builtin/action_support.h"

#include "core/ai/ai_service.h"
#include "utils/errors.h"

namespace skerrow {

QString aiErrorText(const std::exception_ptr& error) { return AiService::sanitizeError(errorText(error)); }

}  // namespace skerrow
