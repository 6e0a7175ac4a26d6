// What the window says when it cannot start with the folder's tool information.
#pragma once

#include "toolinfo.h"

namespace corvalle {

inline constexpr const char* kToolInfoMissing = "ツール情報が見つかりません。終了します。";
inline constexpr const char* kToolInfoBroken = "ツール情報が異常です。終了します。";
inline constexpr const char* kStartPageEmpty = "起動情報が不正です。配布元に問い合わせしてください";

const char* StartupMessage(StartupProblem problem);

}  // namespace corvalle
