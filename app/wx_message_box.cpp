#include "wx_message_box.h"

#include "message_text.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

namespace corvalle {

MsgAnswer ShowWxMessageBox(std::string_view text, MsgButtons buttons) {
    long style = wxOK | wxICON_INFORMATION;
    if (buttons == MsgButtons::YesNo) style = wxYES_NO | wxICON_QUESTION;
    // OK is the rightmost and default button, 「送信結果」 beside it; Esc and the close
    // box answer OK.
    if (buttons == MsgButtons::OkOrResults) style = wxYES_NO | wxICON_WARNING;
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // Broken into lines of our own, narrower than the box would break them, so that no
    // paragraph ends in a line of one lone character.
    wxMessageDialog box(parent, wxString::FromUTF8(WrapMessageText(text)), kCaption, style);
    // Japanese whatever the locale: GTK would otherwise label the buttons in its own.
    if (buttons == MsgButtons::YesNo) box.SetYesNoLabels(wxString::FromUTF8(kYesLabel), wxString::FromUTF8(kNoLabel));
    if (buttons == MsgButtons::OkOrResults)
        box.SetYesNoLabels(wxString::FromUTF8(kOkLabel), wxString::FromUTF8(kResultsLabel));
    if (buttons == MsgButtons::Ok) box.SetOKLabel(wxString::FromUTF8(kOkLabel));
    const int answer = box.ShowModal();
    switch (buttons) {
        case MsgButtons::Ok: return MsgAnswer::Ok;
        case MsgButtons::YesNo: return answer == wxID_YES ? MsgAnswer::Yes : MsgAnswer::No;
        case MsgButtons::OkOrResults: break;
    }
    return answer == wxID_NO ? MsgAnswer::Results : MsgAnswer::Ok;
}

}  // namespace corvalle
