#include "detail_box.h"

#include "wx_text.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace corvalle {

CDetailBox::CDetailBox(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U(kDetailTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    if (parent) SetFont(parent->GetFont());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Read-only but selectable; GTK wraps it at any character where no blank is near.
    m_text = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(480, 220)),
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_BESTWRAP);
    sizer->Add(m_text, 1, wxEXPAND | wxALL, FromDIP(8));
    sizer->Add(new wxButton(this, wxID_CLOSE, U("閉じる")), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
    SetSizerAndFit(sizer);
    SetEscapeId(wxID_CLOSE);
    // As in 「送信結果」: 閉じる, Esc and the close box end the box for good.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
}

void CDetailBox::ShowText(const wxString& text) {
    m_text->ChangeValue(text);
    m_text->SetInsertionPoint(0);
    m_text->ShowPosition(0);
}

wxString CDetailBox::text() const { return m_text->GetValue(); }

}  // namespace corvalle
