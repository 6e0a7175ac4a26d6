/*
 * Builds the About box from the IDD_ABOUTBOX resource at 235×55 dialog units, and makes its
 * button, Enter and Escape all end it with IDOK. RunAboutBox shows it modally, centred on its
 * parent.
 */
#include "about_dlg.h"

#include "control_ids.h"
#include "text_fit.h"

#include <wx/button.h>
#include <wx/xrc/xmlres.h>

namespace corvalle {

CAboutDlg::CAboutDlg(wxWindow* parent) {
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_ABOUTBOX");
    SetClientSize(ConvertDialogToPixels(wxSize(235, 55)));
    FitControlsToText(*this);
    SetAffirmativeId(IDOK);
    SetEscapeId(IDOK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(IDOK); }, IDOK);
}

void RunAboutBox(wxWindow* parent) {
    CAboutDlg about(parent);
    about.CentreOnParent();
    about.ShowModal();
}

}  // namespace corvalle
