// The window's message boxes: modal, captioned "Corvalle", their buttons labelled in
// Japanese whatever the locale.
#pragma once

#include "message_box.h"

namespace corvalle {

inline constexpr const char* kCaption = "Corvalle";
// The buttons' labels, the same in every locale.
inline constexpr const char* kYesLabel = "はい";
inline constexpr const char* kNoLabel = "いいえ";
inline constexpr const char* kOkLabel = "OK";
inline constexpr const char* kResultsLabel = "送信結果";

MsgAnswer ShowWxMessageBox(std::string_view text, MsgButtons buttons);

}  // namespace corvalle
