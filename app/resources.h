// Where the window finds its XRC files and images.
#pragma once

#include <wx/string.h>

namespace corvalle {

// The folder holding main_dialog.xrc: next to an installed program in
// ../share/corvalle, otherwise the source tree's resources folder.
wxString ResourceDir();

// Loads the dialog templates once; false when they cannot be found.
bool LoadDialogTemplates();

// String 101: the About item of the window's menu.
inline constexpr const char* kAboutMenuText = "Corvalle のﾊﾞｰｼﾞｮﾝ情報(&A)...";
inline constexpr int IDM_ABOUTBOX = 16;

}  // namespace corvalle
