// The 「SNS」 part of 「ブログの設定」: accounts attached and detached with a check, the
// template edited with its preview and lengths following, the save going through the
// same change as `blogs set --post-to/--post-template` (an attached account takes its
// baseline; a detached one keeps its records), and an account attached by real clicks.
#include "window_fixture.h"

#include "announce_file.h"
#include "announce_state.h"
#include "blog_file.h"
#include "codepage.h"
#include "post_settings_part.h"
#include "post_text.h"
#include "private_display.h"
#include "support/announce_read.h"
#include "support/cli.h"
#include "support/python_peer.h"
#include "support/run_process.h"
#include "x_input.h"

#include <wx/checklst.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

namespace corvalle {
namespace {

using Manager = test::PrivateDisplay::Manager;
using test::PythonPeer;

class BlogSettingsSnsTest : public test::WindowTest {
protected:
    // A blog on a loopback peer with two accounts set up and the items the last run knew
    // ("1" and "2"); made in the test's own process.
    void MakeBlog() {
        test::WriteToolInfo("SNSのテスト", "about:blank");
        peer_.emplace("announce_peer.py", std::vector<std::string>{});
        site_ = peer_->url("/blog/");
        BlogList list;
        ASSERT_FALSE(list.Add(site_, *Utf8ToCp932("日記A")));
        ASSERT_TRUE(list.Save(kBlogFileName));
        test::WriteFile(kAnnounceFileName, R"({"accounts": {
            "masto": {"kind": "mastodon", "instance": "https://m.example"},
            "sky": {"kind": "bluesky", "handle": "a.example", "pds": "https://bsky.social"}},
          "blogs": {")" + site_ + R"(": {"feed": ")" + peer_->url("/blog/feed.xml") + R"(", "feed_source": "found",
            "state": {"items": [{"id": "1", "link": "http://a.example/1"}, {"id": "2", "link": "http://a.example/2"}]}}}})");
    }
    // The items an account attached now takes: those the feed lists as it is read on
    // saving, but the one dated in the future (the known ones it no longer lists are gone).
    std::vector<std::string> Baseline() const {
        return {peer_->url("/blog/2026/12/first.html"), peer_->url("/blog/2026/12/second.html"),
                peer_->url("/other/page.html")};
    }
    CBlogSettingsDlg* Dialog() { return dlg_->settings(); }
    template <typename T = wxWindow>
    T& In(int id) {
        return Ctrl<T>(*Dialog(), id);
    }
    void OpenSettings() {
        dlg_->OnBlogSettings(0);
        ASSERT_TRUE(Dialog());
    }
    void Check(unsigned item, bool on) {
        auto& list = In<wxCheckListBox>(IDC_POST_ACCOUNTS);
        list.Check(item, on);
        wxCommandEvent toggled(wxEVT_CHECKLISTBOX, IDC_POST_ACCOUNTS);
        toggled.SetInt(static_cast<int>(item));
        toggled.SetEventObject(&list);
        list.GetEventHandler()->ProcessEvent(toggled);
    }
    void SaveAndClose() {
        wxCommandEvent click(wxEVT_BUTTON, IDC_BLOG_SAVE);
        In(IDC_BLOG_SAVE).GetEventHandler()->ProcessEvent(click);
        ASSERT_TRUE(test::WaitFor([&] { return !Dialog(); }, "the dialog closed")) << "saved and closed";
    }
    AnnounceBlog Stored() const {
        AnnounceFile announce;
        EXPECT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce));
        return announce.Blog(site_);
    }
    // The stored items `account` took, by id, sorted.
    static std::vector<std::string> TakenBy(const AnnounceBlog& entry, const TargetKey& account) {
        std::vector<std::string> ids;
        for (const StoredItem& item : AnnounceState::From(entry.state).items)
            if (item.taken.count(account.Stored())) ids.push_back(item.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    static std::string Counts(std::size_t mastodon, std::size_t bluesky) {
        return "Mastodon: " + std::to_string(mastodon) + " / 500 文字\nBluesky: " + std::to_string(bluesky) + " / 300 文字";
    }
    static wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8); }

    std::optional<PythonPeer> peer_;
    std::string site_;
};

TEST_F(BlogSettingsSnsTest, TwoAccountsAttachedWithATemplateThenOneDetached) {
    MakeBlog();
    ASSERT_TRUE(Open());
    OpenSettings();
    auto& list = In<wxCheckListBox>(IDC_POST_ACCOUNTS);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetString(0), W("masto（Mastodon）"));
    EXPECT_EQ(list.GetString(1), W("sky（Bluesky）"));
    EXPECT_FALSE(list.IsChecked(0) || list.IsChecked(1));
    EXPECT_EQ(In<wxTextCtrl>(IDC_POST_TEMPLATE).GetValue(), "{title} {link}");
    // The sample is the blog's title and site URL; Mastodon counts the URL as 23.
    EXPECT_EQ(Dialog()->postPreview(), W("日記A " + site_));
    EXPECT_EQ(Dialog()->postCounts(), W(Counts(3 + 1 + 23, 3 + 1 + site_.size())));
    EXPECT_FALSE(Dialog()->modified());

    Check(0, true);
    Check(1, true);
    EXPECT_TRUE(Dialog()->modified());
    In<wxTextCtrl>(IDC_POST_TEMPLATE).SetValue(W("【{blog}】{title} {summary} {link}"));
    EXPECT_EQ(Dialog()->postPreview(), W("【日記A】日記A 記事の要約 " + site_));
    EXPECT_EQ(Dialog()->postCounts(), W(Counts(15 + 23, 15 + site_.size())));
    // The title follows the field as typed.
    In<wxTextCtrl>(IDC_BLOG_TITLE).SetValue(W("日記"));
    EXPECT_EQ(Dialog()->postPreview(), W("【日記】日記 記事の要約 " + site_));
    SaveAndClose();
    EXPECT_TRUE(messages_.shown().empty()) << messages_.shown().front();

    AnnounceBlog entry = Stored();
    EXPECT_EQ(entry.postTo, (std::vector<std::string>{"masto", "sky"}));
    EXPECT_EQ(entry.postTemplate, "【{blog}】{title} {summary} {link}");
    const std::vector<std::string> all = Baseline();
    EXPECT_EQ(TakenBy(entry, MastodonTarget("masto")), all) << "the feed as read on saving is its baseline";
    EXPECT_EQ(TakenBy(entry, BlueskyTarget("sky")), all);
    EXPECT_EQ(entry.feed, peer_->url("/blog/feed.xml")) << "the feed part is as it was";

    // Detached: the account's records stay; the default template is stored as none.
    OpenSettings();
    EXPECT_TRUE(In<wxCheckListBox>(IDC_POST_ACCOUNTS).IsChecked(0));
    EXPECT_TRUE(In<wxCheckListBox>(IDC_POST_ACCOUNTS).IsChecked(1));
    EXPECT_FALSE(Dialog()->modified());
    Check(0, false);
    In<wxTextCtrl>(IDC_POST_TEMPLATE).SetValue("{title} {link}");
    SaveAndClose();
    entry = Stored();
    EXPECT_EQ(entry.postTo, std::vector<std::string>{"sky"});
    EXPECT_EQ(entry.postTemplate, "");
    EXPECT_EQ(TakenBy(entry, MastodonTarget("masto")), all) << "detaching keeps what was recorded";
    const test::ProcessResult shown = test::RunCli({"blogs", "show", "0"});
    EXPECT_NE(shown.out.find("post_to\tsky\n"), std::string::npos) << shown.out;
}

TEST_F(BlogSettingsSnsTest, ChangesAreAskedAboutAndRefusalsStoreNothing) {
    MakeBlog();
    ASSERT_TRUE(Open());
    const std::string before = test::ReadFile(kAnnounceFileName);
    // Each change alone makes キャンセル ask (answered No: the dialog stays).
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"an account checked", [&] { Check(1, true); }},
        {"the template edited", [&] { In<wxTextCtrl>(IDC_POST_TEMPLATE).SetValue("{link}"); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        OpenSettings();
        c.change();
        messages_.clear();
        messages_.AnswerNext(MsgAnswer::No);
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        In(wxID_CANCEL).GetEventHandler()->ProcessEvent(cancel);
        EXPECT_EQ(messages_.shown(), std::vector<std::string>{kSettingsUnsaved});
        ASSERT_TRUE(Dialog()) << "No keeps the dialog";
        Dialog()->Destroy();
        ASSERT_TRUE(test::WaitFor([&] { return !Dialog(); }, "the dialog closed"));
    }

    // An unknown placeholder is said in the preview and refused on saving.
    OpenSettings();
    In<wxTextCtrl>(IDC_POST_TEMPLATE).SetValue("{title} {url}");
    EXPECT_EQ(Dialog()->postPreview(), "");
    EXPECT_EQ(Dialog()->postCounts(), W(UnknownPlaceholderJapanese("{url}")));
    messages_.clear();
    wxCommandEvent save(wxEVT_BUTTON, IDC_BLOG_SAVE);
    In(IDC_BLOG_SAVE).GetEventHandler()->ProcessEvent(save);
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{UnknownPlaceholderJapanese("{url}")});
    ASSERT_TRUE(Dialog());
    EXPECT_EQ(test::ReadFile(kAnnounceFileName), before);

    // Text longer than Bluesky's 300: counted whole, and cut there only; text that does
    // not fit even without the title cannot be posted there.
    In<wxTextCtrl>(IDC_BLOG_TITLE).SetValue(W("日記日記日記日記日記日記日記日記日記日記"));
    const struct {
        std::size_t literal;
        std::string bluesky;
    } lengths[] = {
        {260, std::to_string(260 + 1 + 20 + 1 + site_.size()) + " / 300 文字（超える分は切って投稿します）"},
        {300, std::string(kPostTooLong)},
    };
    for (const auto& l : lengths) {
        std::string words;
        for (std::size_t i = 0; i < l.literal; ++i) words += "あ";
        In<wxTextCtrl>(IDC_POST_TEMPLATE).SetValue(W(words + " {title} {link}"));
        EXPECT_EQ(Dialog()->postCounts(), W("Mastodon: " + std::to_string(l.literal + 1 + 20 + 1 + 23) +
                                            " / 500 文字\nBluesky: " + l.bluesky));
    }
    In<wxTextCtrl>(IDC_BLOG_TITLE).SetValue(W("日記A"));

    // An account removed elsewhere while it was checked here is not attached.
    In<wxTextCtrl>(IDC_POST_TEMPLATE).SetValue("{title} {link}");
    Check(0, true);
    AnnounceFile announce;
    ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, announce, [](AnnounceFile& a) { return a.RemoveAccount("masto"); }));
    const std::string removed = test::ReadFile(kAnnounceFileName);
    messages_.clear();
    In(IDC_BLOG_SAVE).GetEventHandler()->ProcessEvent(save);
    // The feed is read first for the baseline, off the window's thread.
    ASSERT_TRUE(test::WaitFor([&] { return !messages_.shown().empty(); }, "the save was refused"));
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{std::string("「masto") + kSettingsAccountGone});
    ASSERT_TRUE(Dialog());
    EXPECT_EQ(test::ReadFile(kAnnounceFileName), removed);
    EXPECT_TRUE(Stored().postTo.empty());
}

// A run after the dialog attached an account posts a new item there once, and nothing
// of the baseline.
TEST_F(BlogSettingsSnsTest, ARunPostsANewItemOnceToTheAccountAttachedHere) {
    const std::string token = "secret-token-5f1c";
    PythonPeer instance("mastodon_peer.py", {"--token", token});
    PythonPeer server("ping_server.py", {"ok"});
    MakeBlog();
    test::WriteFile(kServerFileName, server.url("/RPC2") + "\r\n");
    // Without a session bus, the secret goes to the file in the test's own HOME.
    auto cli = [](std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"-C", std::filesystem::current_path().string()});
        return test::RunProcessWithInput(CORVALLE_CLI_PATH, args, input, 60,
                                         {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", ""}});
    };
    const test::ProcessResult added =
        cli({"accounts", "add", "mastodon", "toot", "--instance", "http://127.0.0.1:" + std::to_string(instance.port())},
            token + "\n");
    ASSERT_EQ(added.status, 0) << added.err;

    ASSERT_TRUE(Open());
    OpenSettings();
    auto& list = In<wxCheckListBox>(IDC_POST_ACCOUNTS);
    const int toot = list.FindString(W("toot（Mastodon）"));
    ASSERT_NE(toot, wxNOT_FOUND);
    Check(static_cast<unsigned>(toot), true);
    SaveAndClose();

    test::PublishEntry(*peer_, "/blog/2026/12/third.html", std::time(nullptr) - 60);
    for (int run = 0; run < 2; ++run) {
        const test::ProcessResult ran = cli({"ping", "--changed", "--wait", "0"});
        EXPECT_EQ(ran.status, 0) << ran.err;
    }
    const std::vector<std::string> posted = instance.CallsOf("status", 2, 1);
    ASSERT_EQ(posted.size(), 1u) << "posted once, and nothing of the baseline";
    EXPECT_NE(posted[0].find(peer_->url("/blog/2026/12/third.html")), std::string::npos) << posted[0];
}

// 「SNS」 with real input: a click on an account's check box, then one on 保存.
class BlogSettingsSnsInputTest : public BlogSettingsSnsTest, public testing::WithParamInterface<Manager> {};

TEST_P(BlogSettingsSnsInputTest, AClickAttachesAnAccountAndSaveStoresIt) {
    if (!test::InOwnProcess(GetParam())) return;
    MakeBlog();
    ASSERT_TRUE(Open());
    OpenSettings();
    ASSERT_TRUE(test::WaitFor([&] { return test::Viewable(*Dialog()); }, "the settings showed on the screen"));
    // Where the window manager put the dialog is known once it holds the focus.
    ASSERT_TRUE(test::FocusOn(*Dialog()));
    auto& list = In<wxCheckListBox>(IDC_POST_ACCOUNTS);
    // The check box is at the start of the row of "sky".
    int top = -1, bottom = -1;
    for (int y = 0; y < list.GetClientSize().y; ++y)
        if (list.HitTest(wxPoint(list.GetClientSize().x / 2, y)) == 1) {
            if (top < 0) top = y;
            bottom = y;
        }
    ASSERT_GE(top, 0) << "the second account's row is visible";
    const int middle = (top + bottom) / 2;
    test::ClickAt(list, list.ClientToScreen(wxPoint((bottom - top) / 2 + 2, middle)));
    ASSERT_TRUE(test::WaitFor([&] { return list.IsChecked(1); }, "the click checked sky"));
    EXPECT_FALSE(list.IsChecked(0));
    EXPECT_TRUE(Dialog()->modified());
    test::ClickOn(In(IDC_BLOG_SAVE));
    ASSERT_TRUE(test::WaitFor([&] { return !Dialog(); }, "the dialog closed")) << "保存 took the click";
    EXPECT_TRUE(messages_.shown().empty());
    const AnnounceBlog entry = Stored();
    EXPECT_EQ(entry.postTo, std::vector<std::string>{"sky"});
    EXPECT_EQ(TakenBy(entry, BlueskyTarget("sky")), Baseline());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, BlogSettingsSnsInputTest, testing::Values(Manager::None, Manager::Openbox),
                         [](const testing::TestParamInfo<Manager>& p) {
                             return p.param == Manager::None ? std::string("NoManager") : std::string("Openbox");
                         });

}  // namespace
}  // namespace corvalle
