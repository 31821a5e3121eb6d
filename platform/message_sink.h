// Backend-side helpers of the message sink (not for product code).
#pragma once
#include "platform/platform.h"

namespace mv::platform {
void record_message(const std::string& text, const std::string& caption, unsigned flags);
bool message_boxes_silent();
}  // namespace mv::platform
