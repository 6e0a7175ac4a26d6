// The window's message boxes: modal, captioned "Corvalle".
#pragma once

#include "message_box.h"

namespace corvalle {

inline constexpr const char* kCaption = "Corvalle";

MsgAnswer ShowWxMessageBox(std::string_view text, MsgButtons buttons);

}  // namespace corvalle
