/*
 * Lists the accounts in announce.json, one row per account, and runs 追加, テスト and 削除 on them. Row i
 * always shows m_accounts[i]; Reload rebuilds both together and then selects a row by name. A test
 * runs on m_worker with m_testing set, which disables テスト and 削除. Closing during a test only hides
 * the dialog and sets m_closeWhenTested, so the test's completion destroys it. Otherwise the
 * dialog destroys itself when closed.
 */
#include "accounts_dlg.h"

#include "account_check.h"
#include "account_edit.h"
#include "account_text.h"
#include "control_ids.h"
#include "file_failure_text.h"
#include "keep_focus.h"
#include "message_box.h"
#include "text_fit.h"
#include "wx_text.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <ctime>

namespace corvalle {

namespace {

// Names where an account's secret was found, for the fourth column; no source shows "なし".
std::string SecretPlace(const std::optional<CredentialSource>& source) {
    if (!source) return "なし";
    switch (*source) {
        case CredentialSource::Systemd: return "systemd";
        case CredentialSource::SecretService: return "キーリング";
        case CredentialSource::File: break;
    }
    return "ファイル";
}

}  // namespace

CAccountsDlg::CAccountsDlg(wxWindow* parent, Folder folder, CredentialStore store, BrowserOpener openInBrowser)
    : wxDialog(parent, wxID_ANY, U(kAccountsTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_folder(std::move(folder)),
      m_store(std::move(store)),
      m_open(std::move(openInBrowser)),
      m_worker([this](std::function<void()> f) { CallAfter(std::move(f)); }, 1) {
    if (parent) SetFont(parent->GetFont());
    const int gap = FromDIP(6), border = FromDIP(8);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                U("ブログの更新を投稿する Mastodon と Bluesky のアカウント。"
                                  "トークンは announce.json には保存しません。")),
               0, wxALL, border);
    m_rows = new wxListCtrl(this, IDC_ACCOUNT_LIST, wxDefaultPosition, FromDIP(wxSize(620, 180)),
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    // The column order matches the SetItem column numbers 1 to 3 used in Reload.
    const struct {
        const char* name;
        int width;
    } columns[] = {{"名前", 110}, {"種類", 90}, {"インスタンス／ハンドル", 280}, {"トークンの保管場所", 140}};
    for (const auto& c : columns) m_rows->AppendColumn(U(c.name), wxLIST_FORMAT_LEFT, FromDIP(c.width));
    sizer->Add(m_rows, 1, wxEXPAND | wxLEFT | wxRIGHT, border);
    m_verdict = new wxStaticText(this, IDC_ACCOUNT_VERDICT, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE);
    // Statuses wrap (ShowWrapped) and are never cut; two lines' room from the start.
    m_verdict->SetMinSize(wxSize(FromDIP(40), GetCharHeight() * 2));
    sizer->Add(m_verdict, 0, wxEXPAND | wxALL, border);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_ACCOUNT_ADD, U("追加...")), 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, IDC_ACCOUNT_TEST, U("テスト")), 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, IDC_ACCOUNT_REMOVE, U("削除")));
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CLOSE, U("閉じる")));
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, border);
    SetSizerAndFit(sizer);
    // Escape sends wxID_CLOSE, so it also goes through CloseAsked.
    SetEscapeId(wxID_CLOSE);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddAsked(); }, IDC_ACCOUNT_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TestSelected(); }, IDC_ACCOUNT_TEST);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelected(); }, IDC_ACCOUNT_REMOVE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseAsked(); }, wxID_CLOSE);
    // A close that can be vetoed goes through CloseAsked, which may only hide the dialog; a forced
    // close destroys it at once.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (e.CanVeto())
            CloseAsked();
        else
            Destroy();
    });
    // Deselecting refreshes the buttons as well as selecting does.
    Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnSelected(); }, IDC_ACCOUNT_LIST);
    Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { OnSelected(); }, IDC_ACCOUNT_LIST);
    Reload();
}

CAccountsDlg::~CAccountsDlg() = default;

void CAccountsDlg::Reload(const std::string& select) {
    // When the file cannot be read, the message is shown and the list is emptied, so no stale rows
    // remain that the buttons could act on.
    if (auto announce = AnnounceFile::Read(m_folder.announce()); !announce) {
        ShowMessage(FileFailureMessage(kAccountsUnreadable, announce.error().failure));
        m_accounts.clear();
    } else {
        m_accounts = announce->Accounts();
    }
    // Freeze and Thaw keep the list from repainting for every row inserted.
    m_rows->Freeze();
    m_rows->DeleteAllItems();
    int chosen = -1;
    for (std::size_t i = 0; i < m_accounts.size(); ++i) {
        const SocialAccount& a = m_accounts[i];
        // The row index equals the index in m_accounts; TestSelected and RemoveSelected rely on
        // this.
        const long item = m_rows->InsertItem(static_cast<long>(i), U(a.name));
        m_rows->SetItem(item, 1, U(AccountKindLabel(a.kind)));
        m_rows->SetItem(item, 2, U(AccountPlace(a)));
        m_rows->SetItem(item, 3, U(SecretPlace(m_store.SecretSource(a.name))));
        // If several accounts share the name, the last one wins; with no match, chosen stays -1
        // and Select only refreshes the buttons.
        if (a.name == select) chosen = static_cast<int>(i);
    }
    m_rows->Thaw();
    Select(chosen);
}

void CAccountsDlg::Select(int row) {
    // A row out of range leaves the list's selection as it is.
    if (row >= 0 && row < m_rows->GetItemCount()) {
        m_rows->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_rows->EnsureVisible(row);
    }
    OnSelected();
}

int CAccountsDlg::Selected() const {
    // The first selected row, or -1 when none is selected; the list allows one at most.
    return static_cast<int>(m_rows->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CAccountsDlg::OnSelected() {
    wxWindow* const focus = FindFocus();
    const bool chosen = Selected() >= 0;
    Ctrl<wxButton>(*this, IDC_ACCOUNT_TEST).Enable(chosen && !m_testing);
    Ctrl<wxButton>(*this, IDC_ACCOUNT_REMOVE).Enable(chosen && !m_testing);
    KeepFocusAfterDisabling(focus);
}

wxString CAccountsDlg::verdict() const { return m_verdict->GetLabel(); }

void CAccountsDlg::AddAsked() {
    // The add dialog gets copies of the folder, store and opener; the list is reloaded only when
    // an account was kept, and then that account is selected.
    CAccountAddDlg add(this, m_folder, m_store, m_open);
    if (add.ShowModal() != wxID_OK || !add.added()) return;
    Reload(add.added()->name);
    ShowWrapped(*m_verdict, U("「" + add.added()->name + "」を追加しました。「テスト」で使えるか確かめられます。"), 2);
}

void CAccountsDlg::TestSelected() {
    const int row = Selected();
    if (row < 0 || m_testing) return;
    // A copy, because the worker uses the account while 追加 can still run Reload and replace
    // m_accounts.
    const SocialAccount account = m_accounts[static_cast<std::size_t>(row)];
    const std::string about = "「" + account.name + "」";
    ShowWrapped(*m_verdict, U(about + "をテストしています…"), 2);
    m_testing = true;
    OnSelected();
    using Checked = tl::expected<std::string, AccountProblem>;
    m_worker.RunFor<Checked>(
        [account, store = m_store](const std::atomic<bool>*) {
            return CheckAccount(account, store, RunTimeLimit{}, std::time(nullptr));
        },
        [this, about](Checked who) {
            // The flag is cleared before anything else, so a later close no longer waits.
            m_testing = false;
            // Closed during the test and not shown again: the dialog goes now and the result is
            // dropped.
            if (m_closeWhenTested && !IsShown()) {
                Destroy();
                return;
            }
            const std::string text = who ? about + "は使えます: " + *who
                                         : about + "は使えません: " + AccountProblemJapanese(who.error());
            ShowWrapped(*m_verdict, U(text), 2);
            m_verdict->SetToolTip(U(text));
            OnSelected();
        });
}

void CAccountsDlg::RemoveSelected() {
    const int row = Selected();
    if (row < 0 || m_testing) return;
    const std::string name = m_accounts[static_cast<std::size_t>(row)].name;
    if (ShowMessage("アカウント「" + name + "」を削除しますか？保存したトークン（アプリパスワード）も削除します。",
                    MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    // The list is reloaded even after a failure, so it shows what the file now holds.
    auto removed = RemoveAccount(m_folder.announce(), name, m_store);
    if (!removed) ShowMessage(std::string(kAccountRemoveFailed) + "\n" + AccountSaveProblemJapanese(removed.error()));
    Reload();
    if (removed) ShowWrapped(*m_verdict, U("「" + name + "」を削除しました。"), 2);
    // Keeps the selection at the same position, limited to the last row; e.g. removing row 2 of
    // rows 0 to 2 selects min(2, 1) = 1. On an empty list, -1 only refreshes the buttons.
    Select(std::min(row, m_rows->GetItemCount() - 1));
}

void CAccountsDlg::CloseAsked() {
    // A test under way ends on its own (its exchange is bounded); the dialog goes then,
    // and meanwhile only hides, so the window never waits for the network.
    if (m_testing) {
        m_closeWhenTested = true;  // unless it is shown again meanwhile
        Hide();
        return;
    }
    Destroy();
}

}  // namespace corvalle
