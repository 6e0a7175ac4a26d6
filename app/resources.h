// Where the window finds its XRC files and images.
#pragma once

#include <wx/string.h>

namespace corvalle {

// The folder holding main_dialog.xrc: ../share/corvalle beside an installed program,
// the source tree's resources folder for a program in the build tree.
wxString ResourceDir();

// The folder holding the distributor's "toolinfo.dat" and the starter "ping.txt" that a
// new per-user folder is seeded with: the resource folder of an installed program, the
// build tree's seed folder otherwise.
wxString SeedDir();

// Loads the dialog templates once; false when they cannot be found.
bool LoadDialogTemplates();

// String 101: the About item of the window's menu.
inline constexpr const char* kAboutMenuText = "Corvalle のﾊﾞｰｼﾞｮﾝ情報(&A)...";
inline constexpr int IDM_ABOUTBOX = 16;
// The window's menu item that opens the results of the latest run.
inline constexpr const char* kResultsMenuText = "送信結果(&R)...";
inline constexpr int IDM_RESULTS = 32;
// The window's menu item that opens 送信先サーバー.
inline constexpr int IDM_SERVERS = 48;
// The window's menu item that opens 「ブログの設定」 for the caret's blog.
inline constexpr int IDM_SETTINGS = 64;
// The window's menu item that opens 「SNSアカウント」.
inline constexpr int IDM_ACCOUNTS = 80;

}  // namespace corvalle
