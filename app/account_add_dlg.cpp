/*
 * A dialog that gathers one Mastodon or Bluesky account and keeps it. The radio box picks the
 * kind, and ShowKind enables only that kind's fields. For Mastodon, Authorize registers an app
 * with the instance in the background and opens its authorize page. FetchToken then trades the
 * pasted code for a token and puts it in the secret field. AddAsked checks every field and saves
 * the account. m_busy is set while a request runs: it blocks all three actions and disables the
 * OAuth controls. m_app and m_appInstance remember the registration, so Authorize must come before
 * FetchToken.
 */
#include "account_add_dlg.h"

#include "account_edit.h"
#include "account_text.h"
#include "control_ids.h"
#include "keep_focus.h"
#include "message_box.h"
#include "text_fit.h"
#include "wx_text.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ctime>

namespace corvalle {

// The poster given to m_worker hands each function to CallAfter, so the completion lambdas below
// run on the event loop and may touch the controls.
CAccountAddDlg::CAccountAddDlg(wxWindow* parent, Folder folder, CredentialStore store, BrowserOpener openInBrowser)
    : wxDialog(parent, wxID_ANY, U(kAccountAddTitle)),
      m_folder(std::move(folder)),
      m_store(std::move(store)),
      m_open(std::move(openInBrowser)),
      m_worker([this](std::function<void()> f) { CallAfter(std::move(f)); }, 1) {
    // Takes the parent's font so the text matches the main window; without a parent the default
    // font stays.
    if (parent) SetFont(parent->GetFont());
    const int gap = FromDIP(6), border = FromDIP(8);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxArrayString kinds;
    kinds.push_back(U(AccountKindLabel(AccountKind::Mastodon)));
    kinds.push_back(U(AccountKindLabel(AccountKind::Bluesky)));
    // Index 0 is Mastodon and 1 is Bluesky, the order kind() and ChooseKind rely on.
    m_kind = new wxRadioBox(this, IDC_ACCOUNT_KIND, U("種類"), wxDefaultPosition, wxDefaultSize, kinds, 2,
                            wxRA_SPECIFY_COLS);
    sizer->Add(m_kind, 0, wxEXPAND | wxALL, border);

    auto* fields = new wxFlexGridSizer(2, gap, gap);
    fields->AddGrowableCol(1);
    // Adds a label and a 320-DIP text box to the two-column grid; column 1 grows, so the boxes
    // take any extra width. The boxes are found again by id through Field.
    auto field = [&](const char* label, int id, long style = 0, const wxString& value = wxString()) {
        fields->Add(new wxStaticText(this, wxID_ANY, U(label)), 0, wxALIGN_CENTER_VERTICAL);
        fields->Add(new wxTextCtrl(this, id, value, wxDefaultPosition, FromDIP(wxSize(320, -1)), style), 1, wxEXPAND);
    };
    field("名前", IDC_ACCOUNT_NAME);
    field("インスタンスURL", IDC_ACCOUNT_INSTANCE);
    field("ハンドル", IDC_ACCOUNT_HANDLE);
    // The PDS box starts filled with kDefaultPds, so a Bluesky user on the default host only gives
    // a handle.
    field("PDS", IDC_ACCOUNT_PDS, 0, U(std::string(kDefaultPds)));
    field("トークン／アプリパスワード", IDC_ACCOUNT_SECRET, wxTE_PASSWORD);
    sizer->Add(fields, 0, wxEXPAND | wxLEFT | wxRIGHT, border);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                U("名前はこのアカウントを呼ぶための名前です（半角英数字と . _ -）。\n"
                                  "Bluesky には設定の「アプリパスワード」で作ったパスワードを使います。")),
               0, wxALL, border);

    // Mastodon: a token through the instance's own page, instead of one pasted.
    auto* oauth = new wxBoxSizer(wxHORIZONTAL);
    oauth->Add(new wxButton(this, IDC_ACCOUNT_AUTHORIZE, U("ブラウザで認証")), 0, wxRIGHT, gap);
    oauth->Add(new wxStaticText(this, wxID_ANY, U("認証コード")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    oauth->Add(new wxTextCtrl(this, IDC_ACCOUNT_CODE), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    oauth->Add(new wxButton(this, IDC_ACCOUNT_TOKEN, U("トークンを取得")));
    sizer->Add(oauth, 0, wxEXPAND | wxLEFT | wxRIGHT, border);
    m_status = new wxStaticText(this, IDC_ACCOUNT_STATUS, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxST_NO_AUTORESIZE);
    // Statuses wrap (ShowWrapped) and are never cut; two lines' room from the start.
    m_status->SetMinSize(wxSize(FromDIP(40), GetCharHeight() * 2));
    sizer->Add(m_status, 0, wxEXPAND | wxALL, border);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* add = new wxButton(this, wxID_OK, U("追加"));
    add->SetDefault();
    buttons->Add(add, 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("キャンセル")));
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, border);
    // Sizes the dialog to the minimum its sizers need.
    SetSizerAndFit(sizer);
    // Escape cancels without saving.
    SetEscapeId(wxID_CANCEL);

    Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { ShowKind(); }, IDC_ACCOUNT_KIND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Authorize(); }, IDC_ACCOUNT_AUTHORIZE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FetchToken(); }, IDC_ACCOUNT_TOKEN);
    // The event is not skipped, so wxDialog's own OK handling does not end the dialog; it ends
    // only when AddAsked kept the account. After a refusal it stays open, with the focus where
    // AddAsked put it.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (AddAsked() && IsModal()) EndModal(wxID_OK);
    }, wxID_OK);
    // Applies the enabled state for the initial selection before the dialog is first shown.
    ShowKind();
    Field(IDC_ACCOUNT_NAME).SetFocus();
}

CAccountAddDlg::~CAccountAddDlg() = default;

wxTextCtrl& CAccountAddDlg::Field(int id) const { return Ctrl<wxTextCtrl>(*this, id); }

AccountKind CAccountAddDlg::kind() const {
    // Any selection other than 1 counts as Mastodon.
    return m_kind->GetSelection() == 1 ? AccountKind::Bluesky : AccountKind::Mastodon;
}

void CAccountAddDlg::ChooseKind(AccountKind chosen) {
    m_kind->SetSelection(chosen == AccountKind::Bluesky ? 1 : 0);
    ShowKind();
}

void CAccountAddDlg::ShowKind() {
    // The focused window is taken before anything is disabled and handed to
    // KeepFocusAfterDisabling afterwards.
    wxWindow* const focus = FindFocus();
    const bool mastodon = kind() == AccountKind::Mastodon;
    Field(IDC_ACCOUNT_INSTANCE).Enable(mastodon);
    Field(IDC_ACCOUNT_HANDLE).Enable(!mastodon);
    Field(IDC_ACCOUNT_PDS).Enable(!mastodon);
    // The OAuth controls work only for Mastodon and never while a request runs. The name and
    // secret fields stay enabled for both kinds.
    for (int id : {IDC_ACCOUNT_AUTHORIZE, IDC_ACCOUNT_CODE, IDC_ACCOUNT_TOKEN})
        Ctrl<wxWindow>(*this, id).Enable(mastodon && !m_busy);
    KeepFocusAfterDisabling(focus);
}

void CAccountAddDlg::SetBusy(bool busy) {
    m_busy = busy;
    // Rerunning ShowKind applies the new busy state to the OAuth controls.
    ShowKind();
}

void CAccountAddDlg::Say(const std::string& text) { ShowWrapped(*m_status, U(text), 2); }

wxString CAccountAddDlg::status() const { return m_status->GetLabel(); }

bool CAccountAddDlg::AddAsked() {
    // Nothing is saved while a registration or token request is running.
    if (m_busy) return false;
    AccountInput input;
    input.kind = kind();
    input.name = ToUtf8(Field(IDC_ACCOUNT_NAME).GetValue());
    input.instance = ToUtf8(Field(IDC_ACCOUNT_INSTANCE).GetValue());
    input.handle = ToUtf8(Field(IDC_ACCOUNT_HANDLE).GetValue());
    input.pds = ToUtf8(Field(IDC_ACCOUNT_PDS).GetValue());
    // On refusal, the error names the first field that is wrong.
    const auto account = CheckAccountInput(input);
    if (!account) {
        ShowMessage(AccountRefusalText(account.error().field));
        // The table is indexed by the AccountField's integer value, so it assumes the enumerators
        // run 0 to 3 in the order Name, Instance, Handle, Pds.
        static constexpr int kFieldIds[] = {IDC_ACCOUNT_NAME, IDC_ACCOUNT_INSTANCE, IDC_ACCOUNT_HANDLE, IDC_ACCOUNT_PDS};
        Field(kFieldIds[static_cast<int>(account.error().field)]).SetFocus();
        return false;
    }
    const std::string secret = ToUtf8(Field(IDC_ACCOUNT_SECRET).GetValue());
    if (!IsPlainSecret(secret)) {
        ShowMessage(kAccountSecretNotPlain);
        Field(IDC_ACCOUNT_SECRET).SetFocus();
        return false;
    }
    // The question is asked only when announce.json can be read and already holds this name;
    // answering No keeps the dialog open. If the file cannot be read, there is no question and
    // SaveAccount reports any problem.
    if (auto announce = AnnounceFile::Read(m_folder.announce()); announce && announce->Account(account->name) &&
        ShowMessage(kAccountReplace, MsgButtons::YesNo) != MsgAnswer::Yes) {
        Field(IDC_ACCOUNT_NAME).SetFocus();
        return false;
    }
    // The account goes to announce.json and the secret to m_store; on failure the message joins
    // the general text and the specific reason.
    auto saved = SaveAccount(m_folder.announce(), *account, secret, m_store);
    if (!saved) {
        ShowMessage(std::string(kAccountSaveFailed) + "\n" + AccountSaveProblemJapanese(saved.error()));
        return false;
    }
    // The caller reads the kept account through added() after the modal loop ends.
    m_added = *account;
    return true;
}

void CAccountAddDlg::Authorize() {
    if (m_busy || kind() != AccountKind::Mastodon) return;
    const std::string typed = ToUtf8(Field(IDC_ACCOUNT_INSTANCE).GetValue());
    // An empty field and a malformed URL get different messages.
    if (typed.empty() || ServerUrlProblem(typed)) {
        ShowMessage(typed.empty() ? kAccountNoInstance : AccountRefusalText(AccountField::Instance));
        Field(IDC_ACCOUNT_INSTANCE).SetFocus();
        return;
    }
    // The trimmed URL is the key the cached registration is compared against, here and in
    // FetchToken.
    const std::string instance = TrimmedServerUrl(typed);
    // An app registered with this instance before serves again: the page is only reopened.
    if (m_app && m_appInstance == instance) {
        OpenAuthorizePage();
        return;
    }
    Say("インスタンスにアプリを登録しています…");
    SetBusy(true);
    using Registered = tl::expected<MastodonApp, Failure>;
    // The work lambda captures only the instance by value, so the background thread touches no
    // dialog member.
    m_worker.RunFor<Registered>(
        [instance](const std::atomic<bool>* cancel) {
            return MastodonOAuth(instance, RunTimeLimit{}).RegisterApp(kOAuthClientName, "", std::time(nullptr), cancel);
        },
        [this, instance](Registered app) {
            // Busy is cleared first, so the buttons come back whether or not registration
            // succeeded.
            SetBusy(false);
            if (!app) {
                Say("アプリを登録できませんでした: " + NetworkFailureJapanese(app.error()));
                return;
            }
            // Keeps the registration, so another press only reopens the page, and FetchToken can
            // check it matches the instance field.
            m_app = *app;
            m_appInstance = instance;
            OpenAuthorizePage();
            Field(IDC_ACCOUNT_CODE).SetFocus();
        });
}

void CAccountAddDlg::OpenAuthorizePage() {
    // Both callers make sure m_app is set before this runs.
    const wxString url = U(MastodonOAuth(m_appInstance, RunTimeLimit{}).AuthorizeUrl(*m_app));
    // An empty opener counts the same as a browser that could not be started.
    if (m_open && m_open(url)) {
        Say("ブラウザで Corvalle を承認し、表示された認証コードを貼り付けて「トークンを取得」を押してください。");
        return;
    }
    // A desktop without a browser it can start: the page's address goes where the user
    // can paste it (the clipboard and the primary selection).
    for (bool primary : {false, true}) {
        wxTheClipboard->UsePrimarySelection(primary);
        wxClipboardLocker lock;
        if (!!lock) wxTheClipboard->SetData(new wxTextDataObject(url));
    }
    // Switches back to the ordinary clipboard, so later clipboard use is not sent to the primary
    // selection.
    wxTheClipboard->UsePrimarySelection(false);
    Say("ブラウザを開けませんでした。認証ページのURLをクリップボードにコピーしました。ブラウザに貼り付けて開き、"
        "Corvalle を承認して、表示された認証コードを貼り付けてください。");
}

void CAccountAddDlg::FetchToken() {
    if (m_busy) return;
    // If the instance field was edited after registration, the code is refused until Authorize
    // registers again for the new instance.
    if (!m_app || m_appInstance != TrimmedServerUrl(ToUtf8(Field(IDC_ACCOUNT_INSTANCE).GetValue()))) {
        Say("先に「ブラウザで認証」を押してください。");
        return;
    }
    // Trims the pasted code on both sides.
    const std::string code = ToUtf8(Field(IDC_ACCOUNT_CODE).GetValue().Trim().Trim(false));
    if (code.empty()) {
        ShowMessage(kAccountNoCode);
        Field(IDC_ACCOUNT_CODE).SetFocus();
        return;
    }
    Say("トークンを取得しています…");
    SetBusy(true);
    using Token = tl::expected<std::string, Failure>;
    m_worker.RunFor<Token>(
        [instance = m_appInstance, app = *m_app, code](const std::atomic<bool>* cancel) {
            return MastodonOAuth(instance, RunTimeLimit{}).ExchangeCode(app, code, std::time(nullptr), cancel);
        },
        [this](Token token) {
            SetBusy(false);
            if (!token) {
                Say("トークンを取得できませんでした: " + NetworkFailureJapanese(token.error()));
                return;
            }
            // ChangeValue sets the text without sending a text-change event.
            Field(IDC_ACCOUNT_SECRET).ChangeValue(U(*token));
            Field(IDC_ACCOUNT_CODE).Clear();
            Say("トークンを取得しました。「追加」で保存します。");
            // The focus moves to 追加, so Enter saves the account with its new token.
            Ctrl<wxWindow>(*this, wxID_OK).SetFocus();
        });
}

}  // namespace corvalle
