// 「SNSアカウント」: accounts added by a pasted token and through the instance's OAuth page
// (against the in-test Mastodon instance), refused fields, the list, a test in the
// background, and removal after a question; and, under real input with and without a
// window manager, the dialog opened from the window's menu and an account added by typing.
#include "window_fixture.h"

#include "account_add_dlg.h"
#include "account_text.h"
#include "accounts_dlg.h"
#include "announce_file.h"
#include "http_client.h"
#include "private_display.h"
#include "secret_service.h"
#include "support/announce_read.h"
#include "support/python_peer.h"
#include "support/run_process.h"
#include "text_fit.h"
#include "x_input.h"

#include <unistd.h>

#include <wx/listctrl.h>
#include <wx/radiobox.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace corvalle {
namespace {

namespace fs = std::filesystem;
using Manager = test::PrivateDisplay::Manager;

std::string Instance(const test::PythonPeer& peer) { return "http://127.0.0.1:" + std::to_string(peer.port()); }

// What the user's browser shows for the authorize page, approved at once by the in-test
// instance: the code to paste.
std::string CodeOnPage(const wxString& url) {
    HttpRequest request;
    request.url = std::string(url.utf8_str());
    std::string page;
    Exchange(request, AppendTo(page));
    std::smatch found;
    return std::regex_search(page, found, std::regex("value='([^']+)'")) ? std::string(found[1]) : "no code in: " + page;
}

class AccountsDialogTest : public test::WindowTest {
protected:
    fs::path credentials_ = fs::current_path() / "config" / "corvalle" / "credentials";
    CredentialStore store_{CredentialPlaces{std::nullopt, false, credentials_}};
    std::vector<wxString> opened_;  // pages sent to the browser
    bool browser_ = true;  // whether a browser can be started
    BrowserOpener opener_ = [this](const wxString& url) {
        opened_.push_back(url);
        return browser_;
    };

    std::unique_ptr<CAccountAddDlg> AddDialog(AccountKind kind, const std::string& name, const std::string& place,
                                              const std::string& secret) {
        auto add = std::make_unique<CAccountAddDlg>(dlg_.get(), Folder("."), store_, opener_);
        add->ChooseKind(kind);
        Ctrl<wxTextCtrl>(*add, IDC_ACCOUNT_NAME).ChangeValue(wxString::FromUTF8(name));
        Ctrl<wxTextCtrl>(*add, kind == AccountKind::Mastodon ? IDC_ACCOUNT_INSTANCE : IDC_ACCOUNT_HANDLE)
            .ChangeValue(wxString::FromUTF8(place));
        Ctrl<wxTextCtrl>(*add, IDC_ACCOUNT_SECRET).ChangeValue(wxString::FromUTF8(secret));
        add->Show();
        return add;
    }
    static wxString Cell(const CAccountsDlg& accounts, long row, int column) {
        return accounts.rows()->GetItemText(row, column);
    }
};

TEST_F(AccountsDialogTest, AddsByTokenAndByTheBrowserTestsAndRemoves) {
    test::PythonPeer peer("mastodon_peer.py", {});
    test::WriteToolInfo("アカウントのテスト", "about:blank");
    ASSERT_TRUE(Open());
    auto* accounts = new CAccountsDlg(dlg_.get(), Folder("."), store_, opener_);
    accounts->Show();
    EXPECT_EQ(accounts->rows()->GetItemCount(), 0);
    EXPECT_TRUE(messages_.shown().empty()) << "no announce.json yet is no problem";
    EXPECT_FALSE(Ctrl<wxWindow>(*accounts, IDC_ACCOUNT_TEST).IsEnabled()) << "nothing is chosen to test";

    // Refused fields are said in Japanese, by the field, and keep the dialog's input.
    const struct {
        AccountKind kind;
        const char* name;
        std::string place;
        const char* secret;
        std::string said;
    } refused[] = {
        {AccountKind::Mastodon, "", Instance(peer), "t", AccountRefusalText(AccountField::Name)},
        {AccountKind::Mastodon, "-masto", Instance(peer), "t", AccountRefusalText(AccountField::Name)},
        {AccountKind::Mastodon, "masto", "mastodon.example", "t", AccountRefusalText(AccountField::Instance)},
        {AccountKind::Mastodon, "masto", Instance(peer), "two words", kAccountSecretNotPlain},
        {AccountKind::Mastodon, "masto", Instance(peer), "", kAccountSecretNotPlain},
        {AccountKind::Bluesky, "sky", "not a handle", "pw", AccountRefusalText(AccountField::Handle)},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.name) + " " + r.place + " " + r.secret);
        auto add = AddDialog(r.kind, r.name, r.place, r.secret);
        messages_.clear();
        EXPECT_FALSE(add->AddAsked());
        EXPECT_EQ(messages_.shown(), std::vector<std::string>{r.said});
        EXPECT_FALSE(fs::exists(kAnnounceFileName));
    }

    // A pasted token: kept in the credentials file, never in announce.json.
    auto add = AddDialog(AccountKind::Mastodon, "masto", Instance(peer) + "/", "test-token");
    EXPECT_EQ(Ctrl<wxTextCtrl>(*add, IDC_ACCOUNT_SECRET).GetWindowStyle() & wxTE_PASSWORD, wxTE_PASSWORD);
    EXPECT_FALSE(Ctrl<wxWindow>(*add, IDC_ACCOUNT_HANDLE).IsEnabled()) << "Bluesky's fields wait for Bluesky";
    ASSERT_TRUE(add->AddAsked());
    EXPECT_EQ(add->added()->instance, Instance(peer));
    EXPECT_EQ(test::ReadFile(kAnnounceFileName).find("test-token"), std::string::npos);
    EXPECT_NE(test::ReadFile(credentials_).find("test-token"), std::string::npos);
    accounts->Reload("masto");
    ASSERT_EQ(accounts->rows()->GetItemCount(), 1);
    EXPECT_EQ(Cell(*accounts, 0, 0), "masto");
    EXPECT_EQ(Cell(*accounts, 0, 1), "Mastodon");
    EXPECT_EQ(Cell(*accounts, 0, 2), Instance(peer));
    EXPECT_EQ(Cell(*accounts, 0, 3), wxString::FromUTF8("ファイル"));
    for (int column = 0; column < 4; ++column)
        EXPECT_FALSE(CellCutsText(*accounts->rows(), column, Cell(*accounts, 0, column))) << column;

    // The same name again asks first; No keeps the account as it was.
    add = AddDialog(AccountKind::Mastodon, "masto", "https://other.example", "t2");
    messages_.clear();
    messages_.AnswerNext(MsgAnswer::No);
    EXPECT_FALSE(add->AddAsked());
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{kAccountReplace});
    EXPECT_EQ(store_.Get("masto", CredentialSlot::Secret).value_or("?"), "test-token");

    // 「ブラウザで認証」: the app is registered, the page opened, the pasted code exchanged.
    add = AddDialog(AccountKind::Mastodon, "oauth", Instance(peer), "");
    add->Authorize();
    EXPECT_TRUE(add->busy());
    EXPECT_FALSE(Ctrl<wxWindow>(*add, IDC_ACCOUNT_AUTHORIZE).IsEnabled());
    ASSERT_TRUE(test::WaitFor([&] { return !add->busy(); }, "the app was registered"));
    ASSERT_EQ(opened_.size(), 1u) << add->status();
    EXPECT_TRUE(opened_[0].StartsWith(wxString::FromUTF8(Instance(peer) + "/oauth/authorize?response_type=code&")));
    EXPECT_EQ(peer.CallsOf("apps", 1), std::vector<std::string>{"200\tCorvalle\twrite:statuses read:accounts"});
    Ctrl<wxTextCtrl>(*add, IDC_ACCOUNT_CODE).ChangeValue(wxString::FromUTF8(" " + CodeOnPage(opened_[0]) + "\n"));
    add->FetchToken();
    ASSERT_TRUE(test::WaitFor([&] { return !add->busy(); }, "the code was exchanged"));
    EXPECT_EQ(Ctrl<wxTextCtrl>(*add, IDC_ACCOUNT_SECRET).GetValue(), "test-token") << add->status();
    ASSERT_TRUE(add->AddAsked());
    // A used code is refused, and said so in Japanese.
    add = AddDialog(AccountKind::Mastodon, "again", Instance(peer), "");
    add->Authorize();
    ASSERT_TRUE(test::WaitFor([&] { return !add->busy(); }, "the app was registered again"));
    Ctrl<wxTextCtrl>(*add, IDC_ACCOUNT_CODE).ChangeValue("code-1");
    add->FetchToken();
    ASSERT_TRUE(test::WaitFor([&] { return !add->busy(); }, "the used code was refused"));
    EXPECT_TRUE(Ctrl<wxTextCtrl>(*add, IDC_ACCOUNT_SECRET).IsEmpty());
    EXPECT_TRUE(add->status().StartsWith(wxString::FromUTF8("トークンを取得できませんでした: HTTP 400"))) << add->status();
    test::ExpectShownWhole(Ctrl<wxStaticText>(*add, IDC_ACCOUNT_STATUS), add->status());
    // Without a browser to start, the page's address is put where it can be pasted.
    browser_ = false;
    add->Authorize();  // the app registered with this instance serves again
    EXPECT_FALSE(add->busy());
    EXPECT_EQ(peer.CallsOf("apps", 3, 1).size(), 2u) << "no second registration";
    EXPECT_EQ(wxString::FromUTF8(test::ReadSelection("clipboard")), opened_.back());
    EXPECT_TRUE(add->status().StartsWith(wxString::FromUTF8("ブラウザを開けませんでした。"))) << add->status();
    test::ExpectShownWhole(Ctrl<wxStaticText>(*add, IDC_ACCOUNT_STATUS), add->status());
    add.reset();

    // テスト runs in the background and says who the token belongs to, or why it failed.
    ASSERT_TRUE(AddDialog(AccountKind::Mastodon, "stale", Instance(peer), "old-token")->AddAsked());
    accounts->Reload();
    ASSERT_EQ(accounts->rows()->GetItemCount(), 3);
    const struct {
        int row;
        std::string said;
    } tests[] = {{0, "「masto」は使えます: @alice (http://127.0.0.1/@alice)"},
                 {2, "「stale」は使えません: HTTP 401: アカウントの認証が拒否されました。"}};
    for (const auto& t : tests) {
        accounts->Select(t.row);
        accounts->TestSelected();
        EXPECT_TRUE(accounts->testing());
        EXPECT_FALSE(Ctrl<wxWindow>(*accounts, IDC_ACCOUNT_REMOVE).IsEnabled()) << "not while it is tested";
        ASSERT_TRUE(test::WaitFor([&] { return !accounts->testing(); }, "the test ended"));
        EXPECT_TRUE(accounts->verdict().StartsWith(wxString::FromUTF8(t.said))) << accounts->verdict();
        test::ExpectShownWhole(Ctrl<wxStaticText>(*accounts, IDC_ACCOUNT_VERDICT), accounts->verdict());
    }
    EXPECT_EQ(accounts->verdict().Find("old-token"), wxNOT_FOUND);

    // 削除 asks; No keeps it, Yes forgets the account and its token.
    accounts->Select(0);
    messages_.clear();
    messages_.AnswerNext(MsgAnswer::No);
    accounts->RemoveSelected();
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_NE(messages_.shown()[0].find("「masto」を削除しますか"), std::string::npos);
    EXPECT_EQ(accounts->rows()->GetItemCount(), 3);
    messages_.AnswerNext(MsgAnswer::Yes);
    accounts->RemoveSelected();
    ASSERT_EQ(accounts->rows()->GetItemCount(), 2);
    EXPECT_EQ(Cell(*accounts, 0, 0), "oauth");
    EXPECT_FALSE(store_.Get("masto", CredentialSlot::Secret));
    AnnounceFile announce;
    ASSERT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce));
    EXPECT_FALSE(announce.Account("masto"));
    EXPECT_TRUE(announce.Account("stale"));
    accounts->Destroy();
}

// With a real Secret Service (GNOME Keyring on a private session bus, as with-keyring.sh
// makes it): the token goes to the keyring and nowhere else, テスト reads it from there,
// and 削除 takes it out.
TEST_F(AccountsDialogTest, WithAKeyringTheTokenIsKeptThereOnly) {
    if (!std::getenv("CORVALLE_KEYRING_RUN")) {
        // Again, in a process on a session bus of its own that has a keyring.
        const testing::TestInfo& info = *testing::UnitTest::GetInstance()->current_test_info();
        const test::ProcessResult run = test::RunProcess(
            std::string(CORVALLE_TEST_SOURCE_DIR) + "/with-keyring.sh",
            {fs::read_symlink("/proc/self/exe").string(),
             std::string("--gtest_filter=") + info.test_suite_name() + "." + info.name()},
            120, {{"CORVALLE_KEYRING_RUN", "1"}});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        if (run.out.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << run.out;
        return;
    }
    if (!SecretServiceOffered(&std::getenv)) GTEST_SKIP() << "no Secret Service (gnome-keyring is not installed)";
    store_ = CredentialStore::FromEnvironment();
    ASSERT_EQ(store_.Writable(), CredentialSource::SecretService);
    test::PythonPeer peer("mastodon_peer.py", {});
    test::WriteToolInfo("キーリングのテスト", "about:blank");
    ASSERT_TRUE(Open());
    ASSERT_TRUE(AddDialog(AccountKind::Mastodon, "masto", Instance(peer), "test-token")->AddAsked());
    auto* accounts = new CAccountsDlg(dlg_.get(), Folder("."), store_, opener_);
    accounts->Show();
    ASSERT_EQ(accounts->rows()->GetItemCount(), 1);
    EXPECT_EQ(Cell(*accounts, 0, 3), wxString::FromUTF8("キーリング"));
    EXPECT_FALSE(fs::exists(store_.places().file)) << "a token went to the file although a keyring is there";
    EXPECT_EQ(test::ReadFile(kAnnounceFileName).find("test-token"), std::string::npos);

    accounts->Select(0);
    accounts->TestSelected();
    ASSERT_TRUE(test::WaitFor([&] { return !accounts->testing(); }, "the test ended"));
    EXPECT_TRUE(accounts->verdict().StartsWith(wxString::FromUTF8("「masto」は使えます"))) << accounts->verdict();
    messages_.AnswerNext(MsgAnswer::Yes);
    accounts->RemoveSelected();
    EXPECT_EQ(accounts->rows()->GetItemCount(), 0);
    auto gone = store_.Get("masto", CredentialSlot::Secret);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, CredentialError::NotFound);
    accounts->Destroy();
}

class AccountsMenuTest : public AccountsDialogTest, public testing::WithParamInterface<Manager> {};

// The real menu and real keys: 「SNSアカウント」 from the window's context menu, 追加, and
// the account typed into 「アカウントの追加」 field by field, its token pasted as typing.
TEST_P(AccountsMenuTest, OpensFromTheMenuAndAddsAnAccountByPastedToken) {
    // No session bus: the secret goes to the credentials file under this test's config.
    if (!test::InOwnProcess(GetParam(), {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", ""}})) return;
    ::setenv("XDG_CONFIG_HOME", (fs::current_path() / "config").c_str(), 1);
    const std::string token = "Pasted-Token_0123456789";
    test::PythonPeer peer("mastodon_peer.py", {"--token", token});
    test::WriteToolInfo("メニューのテスト", "about:blank");
    ASSERT_TRUE(Open());
    ASSERT_TRUE(test::WaitFor([&] { return test::Viewable(*dlg_); }, "the window showed on the screen"));

    // The menu runs a loop of its own: its key comes from the background, while the menu
    // (the new override-redirect window) shows, again should the menu stay.
    const std::string pid = std::to_string(::getpid());
    const std::string windows = "xdotool search --onlyvisible --pid " + pid + " | tr '\\n' ' '";
    auto picked = test::InBackgroundWithStatus(
        "viewable() { xwininfo -id $1 2>/dev/null | grep -q IsViewable; }; before=\" $(" + windows +
        ") \"; for i in $(seq 600); do for w in $(" + windows + "); do case \"$before\" in *\" $w \"*) continue ;; esac; "
        "xwininfo -id $w 2>/dev/null | grep -q 'Override Redirect State: yes' && viewable $w || continue; "
        "xdotool key n; for j in $(seq 50); do viewable $w || exit 0; sleep 0.1; done; done; sleep 0.1; done; exit 1");
    test::ClickAt(*dlg_, dlg_->ClientToScreen(wxPoint(4, dlg_->GetClientSize().y / 3)), 3);
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->accounts() && test::Viewable(*dlg_->accounts()); },
                              "「SNSアカウント」 opened from the menu's key N"));
    EXPECT_TRUE(test::WaitFor([&] { return picked() == 0; }, "the menu took its key"));
    CAccountsDlg& accounts = *dlg_->accounts();
    EXPECT_EQ(accounts.GetTitle(), wxString::FromUTF8(kAccountsTitle));

    // 「アカウントの追加」 is modal: it is typed into from the background once it has the focus.
    auto typed = test::InBackgroundWithStatus(
        test::FocusFunction() + "for i in $(seq 600); do for w in $(xdotool search --onlyvisible --pid " + pid +
        "); do if [ \"$(xdotool getwindowname $w)\" = '" + kAccountAddTitle + "' ]; then "
        "corvalle_focus $w && xdotool type --delay 20 masto && xdotool key Tab && "
        "xdotool type --delay 20 '" + Instance(peer) + "' && xdotool key Tab && xdotool type --delay 20 '" + token +
        "' && xdotool key Return && exit 0; exit 1; fi; done; sleep 0.1; done; exit 1");
    test::ClickOn(Ctrl<wxWindow>(accounts, IDC_ACCOUNT_ADD));
    ASSERT_TRUE(test::WaitFor([&] { return typed() >= 0 && accounts.rows()->GetItemCount() == 1; },
                              "the typed account was added", 3 * test::kWaitMs));
    EXPECT_EQ(typed(), 0) << "the dialog never showed or never held the focus";
    EXPECT_EQ(Cell(accounts, 0, 0), "masto");
    EXPECT_EQ(Cell(accounts, 0, 2), Instance(peer));
    const fs::path credentials = fs::current_path() / "config" / "corvalle" / "credentials";
    EXPECT_NE(test::ReadFile(credentials).find(token), std::string::npos);
    EXPECT_EQ(test::ReadFile(kAnnounceFileName).find(token), std::string::npos);

    // The new account is the chosen one: テスト proves the token it was given.
    test::ClickOn(Ctrl<wxWindow>(accounts, IDC_ACCOUNT_TEST));
    ASSERT_TRUE(test::WaitFor([&] { return accounts.verdict().Contains(wxString::FromUTF8("は使えます: @alice")); },
                              "テスト said the instance took the token"));
    EXPECT_EQ(accounts.verdict().Find(wxString::FromUTF8(token)), wxNOT_FOUND);

    // Esc closes only 「SNSアカウント」.
    test::PressKey(accounts, "Escape");
    ASSERT_TRUE(test::WaitFor([&] { return !dlg_->accounts(); }, "Esc closed 「SNSアカウント」"));
    EXPECT_TRUE(dlg_->IsShown());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, AccountsMenuTest, testing::Values(Manager::None, Manager::Openbox),
                         [](const testing::TestParamInfo<Manager>& p) {
                             return p.param == Manager::None ? std::string("NoManager") : std::string("Openbox");
                         });

}  // namespace
}  // namespace corvalle
