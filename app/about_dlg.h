// The About box (template 100).
#pragma once

#include <wx/dialog.h>

namespace corvalle {

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
};

// Runs the About box modally.
void RunAboutBox(wxWindow* parent);

}  // namespace corvalle
