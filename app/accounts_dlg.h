// 「SNSアカウント」: the Mastodon and Bluesky accounts blogs may post to, as
// "announce.json" keeps them, with where each one's secret is found. 追加 asks for a new
// one (「アカウントの追加」), テスト proves the chosen one's credential in the background,
// 削除 asks, then forgets the account and its secret. The same core as
// `corvalle-cli accounts` does the work.
#pragma once

#include "account_add_dlg.h"
#include "credential_store.h"
#include "folder.h"
#include "social_account.h"
#include "tick_sender.h"

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxListCtrl;
class wxStaticText;

namespace corvalle {

inline constexpr const char* kAccountsTitle = "SNSアカウント";
inline constexpr const char* kAccountsMenuText = "SNSアカウント(&N)...";
inline constexpr const char* kAccountsUnreadable = "announce.json を読み込めません。アカウントを表示できません。";
inline constexpr const char* kAccountRemoveFailed = "アカウントを削除できませんでした。";

class CAccountsDlg : public wxDialog {
public:
    CAccountsDlg(wxWindow* parent, Folder folder, CredentialStore store, BrowserOpener openInBrowser);
    ~CAccountsDlg() override;

    // Reads the accounts from "announce.json" again and selects the one named, if any.
    void Reload(const std::string& select = {});
    void AddAsked();     // 追加: 「アカウントの追加」, modal
    void TestSelected();  // テスト
    void RemoveSelected();  // 削除, after a question
    void Select(int row);

    const std::vector<SocialAccount>& accounts() const { return m_accounts; }
    wxListCtrl* rows() const { return m_rows; }
    wxString verdict() const;
    bool testing() const { return m_testing; }

private:
    int Selected() const;
    void OnSelected();
    void CloseAsked();

    Folder m_folder;
    CredentialStore m_store;
    BrowserOpener m_open;
    std::vector<SocialAccount> m_accounts;
    wxListCtrl* m_rows = nullptr;
    wxStaticText* m_verdict = nullptr;
    bool m_testing = false;
    bool m_closeWhenTested = false;
    ThreadTickSender m_worker;  // last: its work ends before the controls it reports to go
};

}  // namespace corvalle
