// 「アカウントの追加」: a Mastodon or Bluesky account for 「SNSアカウント」. The user gives its
// kind, name and place and pastes its token or app password (masked); for Mastodon,
// 「ブラウザで認証」 gets a token through the instance's OAuth page instead. 追加 checks the
// fields as `corvalle-cli accounts add` does and keeps the account the same way: the
// account in "announce.json", the secret in the credential store only.
#pragma once

#include "credential_store.h"
#include "folder.h"
#include "mastodon_oauth.h"
#include "social_account.h"
#include "tick_sender.h"

#include <wx/dialog.h>

#include <functional>
#include <optional>
#include <string>

class wxRadioBox;
class wxStaticText;
class wxTextCtrl;

namespace corvalle {

inline constexpr const char* kAccountAddTitle = "アカウントの追加";
inline constexpr const char* kAccountNoInstance = "先に「インスタンスURL」を入力してください。";
inline constexpr const char* kAccountNoCode = "ブラウザに表示された認証コードを貼り付けてください。";
inline constexpr const char* kAccountSaveFailed = "アカウントを保存できませんでした。";
inline constexpr const char* kAccountReplace = "同じ名前のアカウントがあります。置き換えますか？";
// The name the app is registered under on the instance: the user sees it when approving.
inline constexpr const char* kOAuthClientName = "Corvalle";

// Opens a page in the user's browser (wxLaunchDefaultBrowser; tests record the URL);
// false when no browser could be started.
using BrowserOpener = std::function<bool(const wxString& url)>;

class CAccountAddDlg : public wxDialog {
public:
    CAccountAddDlg(wxWindow* parent, Folder folder, CredentialStore store, BrowserOpener openInBrowser);
    ~CAccountAddDlg() override;

    // 追加: checks the fields, asks before replacing an account of the same name, and
    // keeps the account. True when kept (the modal dialog then ends with wxID_OK);
    // otherwise it has said why and the focus is on the field to correct.
    bool AddAsked();
    // 「ブラウザで認証」: registers the app with the instance in the background, then opens
    // its authorize page in the browser.
    void Authorize();
    // 「トークンを取得」: exchanges the pasted code for a token in the background and puts
    // the token in the secret field.
    void FetchToken();

    AccountKind kind() const;
    void ChooseKind(AccountKind kind);
    const std::optional<SocialAccount>& added() const { return m_added; }
    bool busy() const { return m_busy; }
    wxString status() const;

private:
    void ShowKind();  // enables the fields of the chosen kind
    // Opens the authorize page; without a browser, puts its address on the clipboard.
    void OpenAuthorizePage();
    void SetBusy(bool busy);
    void Say(const std::string& text);
    wxTextCtrl& Field(int id) const;

    Folder m_folder;
    CredentialStore m_store;
    BrowserOpener m_open;
    wxRadioBox* m_kind = nullptr;
    wxStaticText* m_status = nullptr;
    std::optional<MastodonApp> m_app;  // registered with m_appInstance
    std::string m_appInstance;
    std::optional<SocialAccount> m_added;
    bool m_busy = false;
    ThreadTickSender m_worker;  // last: its work ends before the controls it reports to go
};

}  // namespace corvalle
