#include "about_dlg.h"

#include "message_box.h"

#include <wx/button.h>
#include <wx/xrc/xmlres.h>

namespace corvalle {

CAboutDlg::CAboutDlg(wxWindow* parent) {
    wxXmlResource::Get()->LoadDialog(this, parent, "100");
    SetClientSize(ConvertDialogToPixels(wxSize(235, 55)));
    SetAffirmativeId(1);
    SetEscapeId(1);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(1); }, 1);
}

void RunAboutBox(wxWindow* parent) {
    CAboutDlg about(parent);
    about.CentreOnParent();
    about.ShowModal();
}

}  // namespace corvalle
