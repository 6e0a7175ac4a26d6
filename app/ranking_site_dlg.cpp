/*
 * A dialog for adding a blog ranking site's ping address. The user picks a site and types an id
 * and a key. AddAsked passes only the fields that site takes to BuildRankingUrl, then either keeps
 * the URL or shows the refusal and focuses the field at fault. The radio buttons follow
 * RankingSites() order; site() and ChooseSite convert between a button index and a site, and
 * ShowSite updates the fields and the address form after each choice. The OK handler ends the
 * modal dialog only after a successful AddAsked, so url() holds a built address when the dialog
 * returns wxID_OK.
 */
#include "ranking_site_dlg.h"

#include "control_ids.h"
#include "message_box.h"
#include "wx_text.h"

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace corvalle {

const char* RankingSiteName(RankingSite site) {
    switch (site) {
        case RankingSite::Blogmura: return "にほんブログ村";
        case RankingSite::With2: return "人気ブログランキング";
        // Fc2 leaves the switch and takes the final return, as do values outside the enumerators.
        case RankingSite::Fc2: break;
    }
    return "FC2ブログランキング";
}

namespace {

// The address the site takes, with the parts the user types named.
std::string AddressForm(RankingSite site) {
    const RankingSiteInfo& info = InfoOf(site);
    std::string form = "https://" + std::string(info.host) + "/";
    switch (site) {
        case RankingSite::Blogmura: return form + "xmlrpc/（ID）/";
        case RankingSite::With2: return form + "ping.php/（ID）/（キー）";
        case RankingSite::Fc2: break;
    }
    return form + "　（IDもキーも要りません）";
}

const char* Refusal(const RankingRefusal& refusal) {
    const bool id = refusal.part == RankingPart::Id;
    switch (refusal.error) {
        // Missing gets the "enter it" message for the id or the key; every other error shares the
        // not-URL-safe message. For example, an Id refusal of NotUrlSafe gives
        // kRankingIdNotUrlSafe.
        case RankingPartError::Missing: return id ? kRankingIdMissing : kRankingKeyMissing;
        case RankingPartError::NotUrlSafe:
        case RankingPartError::NotTaken: break;  // the dialog never gives a part not taken
    }
    return id ? kRankingIdNotUrlSafe : kRankingKeyNotUrlSafe;
}

}  // namespace

CRankingSiteDlg::CRankingSiteDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, U(kRankingTitle)) {
    // Takes the parent's font so the labels match the main window.
    if (parent) SetFont(parent->GetFont());
    const int gap = FromDIP(6), border = FromDIP(8);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxArrayString names;
    // Button i is RankingSites()[i]; site() and ChooseSite depend on this order.
    for (const RankingSiteInfo& info : RankingSites()) names.push_back(U(RankingSiteName(info.site)));
    m_sites = new wxRadioBox(this, IDC_RANKING_SITE, U("サイト"), wxDefaultPosition, wxDefaultSize, names, 1,
                             wxRA_SPECIFY_COLS);
    sizer->Add(m_sites, 0, wxEXPAND | wxALL, border);

    auto* fields = new wxFlexGridSizer(2, gap, gap);
    // Only the second column grows, so the text fields widen with the dialog and the labels do
    // not.
    fields->AddGrowableCol(1);
    fields->Add(new wxStaticText(this, wxID_ANY, U("ID")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(new wxTextCtrl(this, IDC_RANKING_ID, wxString(), wxDefaultPosition, FromDIP(wxSize(240, -1))), 1,
                wxEXPAND);
    fields->Add(new wxStaticText(this, wxID_ANY, U("キー")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(new wxTextCtrl(this, IDC_RANKING_KEY), 1, wxEXPAND);
    sizer->Add(fields, 0, wxEXPAND | wxLEFT | wxRIGHT, border);
    auto* form = new wxStaticText(this, IDC_RANKING_FORM, wxString());
    sizer->Add(form, 0, wxEXPAND | wxALL, border);
    sizer->Add(new wxStaticText(this, wxID_ANY, U("ID とキーは、各サイトが会員に示す Ping 送信先URLの一部です。")), 0,
               wxLEFT | wxRIGHT, border);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* add = new wxButton(this, wxID_OK, U("追加"));
    add->SetDefault();
    buttons->Add(add, 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("キャンセル")));
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, border);
    // The widest form sets the width, so the dialog does not change size with the choice.
    form->SetLabel(U(AddressForm(RankingSite::With2)));
    // The fit is measured while the widest form is shown. ShowSite below then replaces it with the
    // chosen site's form.
    SetSizerAndFit(sizer);
    SetEscapeId(wxID_CANCEL);

    Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { ShowSite(); }, IDC_RANKING_SITE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // This handler does not Skip, so wxDialog's own OK handling never runs; a refusal leaves
        // the dialog open. The IsModal check keeps EndModal from being called on a dialog that is
        // not modal.
        if (AddAsked() && IsModal()) EndModal(wxID_OK);
    }, wxID_OK);
    ShowSite();
    // The caret starts in the ID field.
    Ctrl<wxWindow>(*this, IDC_RANKING_ID).SetFocus();
}

RankingSite CRankingSiteDlg::site() const {
    const int chosen = m_sites->GetSelection();
    const auto sites = RankingSites();
    // A selection of -1 or an index past the list falls back to the first site.
    return chosen >= 0 && static_cast<std::size_t>(chosen) < sites.size() ? sites[static_cast<std::size_t>(chosen)].site
                                                                           : sites.front().site;
}

void CRankingSiteDlg::ChooseSite(RankingSite chosen) {
    const auto sites = RankingSites();
    // If the chosen site is not among RankingSites(), the selection is left unchanged; ShowSite
    // runs either way.
    for (std::size_t i = 0; i < sites.size(); ++i)
        if (sites[i].site == chosen) m_sites->SetSelection(static_cast<int>(i));
    ShowSite();
}

void CRankingSiteDlg::ShowSite() {
    const RankingSiteInfo& info = InfoOf(site());
    Ctrl<wxWindow>(*this, IDC_RANKING_ID).Enable(info.takesId);
    Ctrl<wxWindow>(*this, IDC_RANKING_KEY).Enable(info.takesKey);
    Ctrl<wxStaticText>(*this, IDC_RANKING_FORM).SetLabel(U(AddressForm(info.site)));
}

bool CRankingSiteDlg::AddAsked() {
    const RankingSiteInfo& info = InfoOf(site());
    // What a site does not take stays in its disabled field and is not given.
    auto typed = [this](int id, bool taken) {
        // A field the site does not take gives an empty string whatever it holds.
        return taken ? ToUtf8(Ctrl<wxTextCtrl>(*this, id).GetValue()) : std::string();
    };
    const RankingUrl built = BuildRankingUrl(info.site, typed(IDC_RANKING_ID, info.takesId),
                                             typed(IDC_RANKING_KEY, info.takesKey));
    if (built.refusal) {
        ShowMessage(Refusal(*built.refusal));
        // Focus moves to the field named by the refusal so the user can correct it at once.
        Ctrl<wxWindow>(*this, built.refusal->part == RankingPart::Id ? IDC_RANKING_ID : IDC_RANKING_KEY).SetFocus();
        return false;
    }
    // m_url changes only here, so a refused attempt leaves the previous address in place.
    m_url = built.url;
    return true;
}

}  // namespace corvalle
