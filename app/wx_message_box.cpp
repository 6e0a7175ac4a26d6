#include "wx_message_box.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

namespace corvalle {

MsgAnswer ShowWxMessageBox(std::string_view text, MsgButtons buttons) {
    long style = buttons == MsgButtons::YesNo ? (wxYES_NO | wxICON_QUESTION) : (wxOK | wxICON_INFORMATION);
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxMessageDialog box(parent, wxString::FromUTF8(text.data(), text.size()), kCaption, style);
    int answer = box.ShowModal();
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    return answer == wxID_YES ? MsgAnswer::Yes : MsgAnswer::No;
}

}  // namespace corvalle
