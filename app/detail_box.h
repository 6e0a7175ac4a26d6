// A row of 「送信結果」 in a small read-only box, where a long reason (an IndexNow key's
// instructions, a server's own words) is read whole, wrapped, and can be selected.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

namespace corvalle {

inline constexpr const char* kDetailTitle = "詳細";

class CDetailBox : public wxDialog {
public:
    explicit CDetailBox(wxWindow* parent);
    // Shows `text` (the row's cells, one labelled line each), replacing what was shown.
    void ShowText(const wxString& text);
    wxString text() const;

private:
    wxTextCtrl* m_text = nullptr;
};

}  // namespace corvalle
