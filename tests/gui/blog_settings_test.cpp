// 「ブログの設定」 in the real window: opened by a double click that leaves the run's
// queue as it was, a title and a site URL changed in place with the blog's feed and key
// carried over, refused input, 再検出 and the key checks against a loopback blog, a feed
// set or said to be none, a run that goes out as saved, the blog in flight left alone,
// and a new blog's feed found without the window waiting.
#include "window_fixture.h"

#include "announce_file.h"
#include "blog_file.h"
#include "codepage.h"
#include "indexnow_key.h"
#include "resources.h"
#include "run_log.h"
#include "server_list.h"
#include "support/announce_read.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"
#include "support/python_peer.h"
#include "private_display.h"
#include "x_input.h"

#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stopwatch.h>
#include <wx/settings.h>

#include <chrono>
#include <cstdlib>

namespace corvalle {
namespace {

using test::PythonPeer;

// Builds an announce entry from only the fields these tests vary. Feed, hubs and key default to
// empty, so Entry(FeedSource::None) stands for a blog with no feed and no key. The state and every
// other field keep AnnounceBlog's defaults.
AnnounceBlog Entry(FeedSource source, const std::string& feed = "", std::vector<std::string> hubs = {},
                   const std::string& key = "") {
    AnnounceBlog entry;
    entry.feedSource = source;
    entry.feed = feed;
    entry.hubs = std::move(hubs);
    entry.indexNowKey = key;
    return entry;
}

// Drives the blog settings dialog through the main window. The helpers write the blog and announce
// files before Open(), reach the dialog's controls by id, and send the button, radio and mouse
// events a user's input would raise, so the dialog's handlers run on the test's own thread.
class BlogSettingsDialogTest : public test::WindowTest {
protected:
    // The window's tool info is written before any test calls Open(), so each test starts from the
    // same file.
    void SetUp() override {
        WindowTest::SetUp();
        test::WriteToolInfo("設定のテスト", "about:blank");
    }
    // Writes the blog file from (url, title) pairs. Titles go from UTF-8 to CP932, as the list
    // holds them. Each Add is expected to return false, and the save to succeed.
    static void Blogs(std::initializer_list<std::pair<std::string, std::string>> blogs) {
        BlogList list;
        for (const auto& [url, title] : blogs) ASSERT_FALSE(list.Add(url, *Utf8ToCp932(title)));
        ASSERT_TRUE(list.Save(kBlogFileName));
    }
    // Replaces one site's entry through ChangeAnnounceFile. The callback returns true so the
    // change is written; tests call this once per site for several blogs.
    static void Store(const std::string& site, const AnnounceBlog& entry) {
        AnnounceFile announce;
        ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, announce, [&](AnnounceFile& a) {
            a.SetBlog(site, entry);
            return true;
        }));
    }
    // Reads the announce file again from disk, so the checks see what was saved rather than the
    // dialog's copy. A failed read is reported, and the AnnounceFile comes back as it was read.
    static AnnounceFile Stored() {
        AnnounceFile announce;
        EXPECT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce));
        return announce;
    }
    // Null while no settings dialog is open; the tests use this to see the dialog close.
    CBlogSettingsDlg* Dialog() { return dlg_->settings(); }
    // Finds a control of the open settings dialog by id. T defaults to wxWindow for checks such as
    // IsEnabled that any control has.
    template <typename T = wxWindow>
    T& In(int id) {
        return Ctrl<T>(*Dialog(), id);
    }
    // Typing into a field: the dialog hears of it as it does of keys.
    void Enter(int id, const std::string& text) { In<wxTextCtrl>(id).SetValue(wxString::FromUTF8(text)); }
    // Sends the click straight to the button's handler, so the dialog's reaction has run when
    // Press returns.
    void Press(int id) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(&In(id));
        In(id).GetEventHandler()->ProcessEvent(click);
    }
    // SetValue alone raises no event, so the wxEVT_RADIOBUTTON a chosen radio reports (int 1) is
    // sent after it, and the dialog updates its status and fields.
    void Choose(int id) {
        auto& radio = In<wxRadioButton>(id);
        radio.SetValue(true);
        wxCommandEvent chosen(wxEVT_RADIOBUTTON, id);
        chosen.SetEventObject(&radio);
        chosen.SetInt(1);
        radio.GetEventHandler()->ProcessEvent(chosen);
    }
    // A double click on a list item, as the list receives one: a press, then a double click.
    void DoubleClickItem(int index) {
        // Scans the list's client area pixel row by pixel row for the first row VirtualHitTest
        // maps to the item. It then sends a press and a double click at x 10, one pixel below that
        // row; for an item whose top row is y 0, both land at (10, 1). A scrolled-out item only
        // adds a failure.
        CBlogListBox* list = dlg_->list();
        for (int y = 0; y < list->GetClientSize().y; ++y) {
            if (list->VirtualHitTest(y) != index) continue;
            for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK}) {
                wxMouseEvent press(type);
                press.SetPosition(wxPoint(10, y + 1));
                press.SetEventObject(list);
                list->GetEventHandler()->ProcessEvent(press);
            }
            // The double click must leave a settings dialog open; this assert returns from the
            // helper only.
            ASSERT_TRUE(Dialog());
            return;
        }
        ADD_FAILURE() << "item " << index << " is not visible in the list";
    }
    // True only while a dialog is open and no look for a feed or key check is running, which is
    // what the waits after 再検出, 確認 and 保存 poll for.
    bool Idle() { return Dialog() && !Dialog()->busy(); }
    // Saves and waits for the dialog to close.
    void SaveAndClose() {
        // The dialog closes only after the save has gone through, so the wait is what shows that
        // the save was accepted.
        Press(IDC_BLOG_SAVE);
        ASSERT_TRUE(test::WaitFor([&] { return !Dialog(); }, "the dialog closed")) << "saved and closed";
    }
    // The feed status line as the dialog last set it.
    wxString Status() { return Dialog()->feedStatus(); }
    // Converts UTF-8 literals to wxString so Japanese text compares equal with the controls'
    // values.
    static wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8); }
};

// Blog 0 has a Set feed, a hub, a key and run state, so the test can show that a site URL change
// moves all of these to the new site.
TEST_F(BlogSettingsDialogTest, ATitleAndSiteUrlChangeInPlaceAndTheBlogKeepsItsFeedAndKey) {
    Blogs({{"http://a.example/", "日記A"}, {"http://b.example/", "B"}});
    AnnounceBlog a = Entry(FeedSource::Set, "http://a.example/feed", {"https://hub.example/"}, "kept-key-12345");
    // Run state with one item, compared after the move to show the state went with the entry.
    a.state = {{"items", {{{"id", "1"}}}}};
    Store("http://a.example/", a);
    ASSERT_TRUE(Open());
    // Item 1 is the run's queue. The double click on item 0 must move only the caret and the open
    // settings to 0.
    ClickItem(1);
    DoubleClickItem(0);
    EXPECT_EQ(Selection(), std::vector<int>{1}) << "the double click left the run's queue as it was";
    EXPECT_EQ(dlg_->caret(), 0);
    EXPECT_EQ(dlg_->settingsIndex(), 0);
    EXPECT_EQ(In<wxTextCtrl>(IDC_BLOG_TITLE).GetValue(), W("日記A"));
    EXPECT_EQ(In<wxTextCtrl>(IDC_BLOG_URL).GetValue(), "http://a.example/");
    EXPECT_TRUE(In<wxRadioButton>(IDC_FEED_SET).GetValue());
    EXPECT_EQ(In<wxTextCtrl>(IDC_FEED_URL).GetValue(), "http://a.example/feed");
    // A Set feed read from the stored entry shows the stored wording, not the new-feed one.
    EXPECT_EQ(Status(), W(kFeedSetStored));
    EXPECT_EQ(Dialog()->hubs(), std::vector<wxString>{"https://hub.example/"});
    EXPECT_EQ(In<wxTextCtrl>(IDC_KEY).GetValue(), "kept-key-12345");
    // Nothing has been typed yet, so Cancel here would close without asking.
    EXPECT_FALSE(Dialog()->modified());

    Enter(IDC_BLOG_TITLE, "新しい日記");
    Enter(IDC_BLOG_URL, "https://a.example/new/");
    // Another program adds a blog meanwhile; the edit still lands where the blog stands.
    ASSERT_EQ(test::RunCli({"blogs", "add", "http://c.example/", "C"}).status, 0);
    SaveAndClose();
    // The front message is streamed only when the list is not empty, that is, when the expectation
    // fails.
    EXPECT_TRUE(messages_.shown().empty()) << messages_.shown().front();
    ASSERT_EQ(dlg_->list()->GetCount(), 3u);
    EXPECT_EQ(dlg_->list()->GetString(0), W("新しい日記"));
    EXPECT_EQ(Selection(), std::vector<int>{1}) << "the selection stays on its record";
    BlogList disk;
    ASSERT_TRUE(disk.Load(kBlogFileName));
    ASSERT_EQ(disk.size(), 3u);
    EXPECT_EQ(disk.Url(0), "https://a.example/new/");
    EXPECT_EQ(disk.Title(0), *Utf8ToCp932("新しい日記"));
    EXPECT_EQ(disk.Url(2), "http://c.example/");

    const AnnounceFile announce = Stored();
    // The entry is keyed by site, so the new URL gets it all and the old key no longer exists.
    EXPECT_FALSE(announce.HasBlog("http://a.example/")) << "the old site's entry is gone";
    AnnounceBlog moved = announce.Blog("https://a.example/new/");
    EXPECT_EQ(moved.feed, "http://a.example/feed");
    EXPECT_EQ(moved.feedSource, FeedSource::Set);
    EXPECT_EQ(moved.hubs, a.hubs);
    EXPECT_EQ(moved.indexNowKey, "kept-key-12345");
    EXPECT_EQ(moved.state["items"], a.state["items"]);

    // The context menu's item opens the caret's blog.
    wxCommandEvent menu(wxEVT_MENU, IDM_SETTINGS);
    // The settings menu command sent to the main window opens the caret's blog, now record 0 under
    // its new title.
    dlg_->GetEventHandler()->ProcessEvent(menu);
    ASSERT_TRUE(Dialog());
    EXPECT_EQ(In<wxTextCtrl>(IDC_BLOG_TITLE).GetValue(), W("新しい日記"));
    // With no edit, Cancel closes at once: no message is shown.
    Press(wxID_CANCEL);
    EXPECT_TRUE(test::WaitFor([&] { return !Dialog(); }, "the dialog closed")) << "nothing changed: closed without a question";
    EXPECT_TRUE(messages_.shown().empty());
}

// Every refused input shows exactly one message, keeps the dialog open, and leaves both files byte
// for byte. A site URL without http is still accepted as it stands.
TEST_F(BlogSettingsDialogTest, RefusedInputIsSaidAndNothingIsStored) {
    // "u0" is a stored site URL that is not http, so that blog has no announce entry.
    Blogs({{"http://a.example/", "A"}, {"u0", "Windows"}});
    Store("http://a.example/", Entry(FeedSource::Found, "http://a.example/feed"));
    ASSERT_TRUE(Open());
    // Snapshots compared after every refused save.
    const std::string blogFile = test::ReadFile(kBlogFileName), announceFile = test::ReadFile(kAnnounceFileName);
    struct Case {
        int field;
        std::string text;
        std::string said;
        // The Set radio is chosen first for the feed URL case, since the feed field is used only
        // then.
        int radio = 0;  // chosen first, when set
    } cases[] = {
        {IDC_BLOG_TITLE, "絵文字😀", "タイトルにShift_JISで表せない文字が含まれています。"},
        {IDC_BLOG_TITLE, "a\tb", std::string("タイトル") + kSettingsControlChar},
        {IDC_BLOG_URL, "blog.example", kSettingsUrlNotHttp},
        {IDC_BLOG_URL, "http://a.example/" + std::string(1010, 'u'), "サイトURLが長すぎます（1023バイトまで）。"},
        {IDC_FEED_URL, "ftp://a.example/feed", kSettingsFeedNotHttp, IDC_FEED_SET},
        {IDC_KEY, "short", kSettingsKeyBad},
        {IDC_KEY, "has space in it", kSettingsKeyBad},
        {IDC_KEY_LOCATION, "/key.txt", kSettingsKeyLocationNotHttp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case opens the dialog anew, because the Cancel at the end of the previous case
        // closed it.
        DoubleClickItem(0);
        if (c.radio) Choose(c.radio);
        Enter(c.field, c.text);
        // Cleared after typing, so only the message from 保存 is compared.
        messages_.clear();
        Press(IDC_BLOG_SAVE);
        EXPECT_EQ(messages_.shown(), std::vector<std::string>{c.said});
        ASSERT_TRUE(Dialog()) << "the dialog stays open to correct it";
        EXPECT_EQ(test::ReadFile(kBlogFileName), blogFile);
        EXPECT_EQ(test::ReadFile(kAnnounceFileName), announceFile);
        // The dialog's in-memory list keeps the old title too, not just the files.
        EXPECT_EQ(Cp932ToUtf8(dlg_->blogs().Title(0)), "A");
        Press(wxID_CANCEL);  // asks, and is answered Yes
        ASSERT_TRUE(test::WaitFor([&] { return !Dialog(); }, "the dialog closed"));
    }

    // A site URL stored before (made on Windows, say) may stay as it is while the title changes.
    messages_.clear();
    // Without an http site there is nothing to look for or publish a key at, so 再検出 and the
    // new-key button are disabled.
    DoubleClickItem(1);
    EXPECT_EQ(Status(), W(kFeedNoSite));
    EXPECT_FALSE(In(IDC_FEED_FIND).IsEnabled());
    EXPECT_FALSE(In(IDC_KEY_NEW).IsEnabled());
    Enter(IDC_BLOG_TITLE, "Windows 2");
    SaveAndClose();
    EXPECT_TRUE(messages_.shown().empty());
    BlogList disk;
    ASSERT_TRUE(disk.Load(kBlogFileName));
    EXPECT_EQ(disk.Url(1), "u0");
    EXPECT_EQ(disk.Title(1), "Windows 2");
    // The announce file is unchanged.
    EXPECT_EQ(test::ReadFile(kAnnounceFileName), announceFile) << "a blog without an http site has no entry";

    // A blog another program removed while its settings were open is not brought back.
    DoubleClickItem(0);
    // The CLI removes record 0 while its settings are open. FollowBlogFile reloads the list now,
    // and settingsIndex -1 shows the open settings are tied to no record.
    ASSERT_EQ(test::RunCli({"blogs", "remove", "0"}).status, 0);
    dlg_->FollowBlogFile();
    EXPECT_EQ(dlg_->settingsIndex(), -1);
    Enter(IDC_BLOG_TITLE, "A again");
    // Saving then refuses with kSettingsBlogGone, and the disk keeps only the "u0" blog.
    Press(IDC_BLOG_SAVE);
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{kSettingsBlogGone});
    ASSERT_TRUE(disk.Load(kBlogFileName));
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk.Url(0), "u0");
}

TEST_F(BlogSettingsDialogTest, RediscoverLooksAtTheSitePageOffTheWindowsThread) {
    // The peer serves a site page that names a feed and a hub. plain answers with a page that
    // names no feed, and refusing gives a URL whose connection is refused.
    PythonPeer peer("announce_peer.py", {});
    test::LoopbackServer plain;
    plain.Respond(test::LoopbackServer::Http(200, "<html><head><title>no feed</title></head></html>", "text/html"));
    test::RefusedPort refusing;
    const std::string gone = refusing.url("/");
    const std::string site = peer.url("/blog/");
    Blogs({{site, "Peer"}});
    // Stored as Set with another feed and an old hub, so a found result must replace both.
    Store(site, Entry(FeedSource::Set, "http://elsewhere.example/feed", {"https://old-hub.example/"}));
    ASSERT_TRUE(Open());
    DoubleClickItem(0);

    // A page that names no feed, and one that cannot be read, say so in words.
    const struct {
        std::string site, said;
    } failures[] = {{plain.url("/"), kFeedNotNamed}, {gone, kFeedPageFailed}};
    // Choosing the site page only promises a later look; nothing is fetched until 再検出.
    Choose(IDC_FEED_AUTO);
    EXPECT_EQ(Status(), W(kFeedLookLater));
    // While a look runs, saving is disabled. A failure's status starts with its reason, may carry
    // detail after it, and clears the hubs.
    for (const auto& f : failures) {
        Enter(IDC_BLOG_URL, f.site);
        Press(IDC_FEED_FIND);
        EXPECT_EQ(Status(), W(kFeedLooking));
        EXPECT_FALSE(In(IDC_BLOG_SAVE).IsEnabled()) << "saving waits for the look";
        ASSERT_TRUE(test::WaitFor([&] { return Idle(); }, "the dialog's look or check ended"));
        EXPECT_TRUE(Status().StartsWith(W(f.said))) << Status();
        EXPECT_TRUE(Dialog()->hubs().empty());
    }

    // The peer's real site: the look fills in the feed and hub and enables saving again. The saved
    // entry is Found, with self equal to the feed.
    Enter(IDC_BLOG_URL, site);
    Press(IDC_FEED_FIND);
    ASSERT_TRUE(test::WaitFor([&] { return Idle(); }, "the dialog's look or check ended"));
    EXPECT_EQ(Status(), W(kFeedFoundNow));
    EXPECT_EQ(In<wxTextCtrl>(IDC_FEED_URL).GetValue(), W(peer.url("/blog/feed.xml")));
    EXPECT_EQ(Dialog()->hubs(), std::vector<wxString>{W(peer.url("/hub"))});
    EXPECT_TRUE(In(IDC_BLOG_SAVE).IsEnabled());
    SaveAndClose();
    const AnnounceBlog found = Stored().Blog(site);
    EXPECT_EQ(found.feedSource, FeedSource::Found);
    EXPECT_EQ(found.feed, peer.url("/blog/feed.xml"));
    EXPECT_EQ(found.hubs, std::vector<std::string>{peer.url("/hub")});
    EXPECT_EQ(found.self, peer.url("/blog/feed.xml"));
}

TEST_F(BlogSettingsDialogTest, AKeyIsMadeCheckedAndPublishedAsTheDialogSays) {
    // The peer started with "--key-file wrong" is the place where the check below expects
    // kKeyWrong.
    PythonPeer good("announce_peer.py", {}), wrong("announce_peer.py", {"--key-file", "wrong"});
    const std::string site = good.url("/blog/");
    Blogs({{site, "Peer"}});
    // An entry with no key, so the key status starts at kKeyNone.
    Store(site, Entry(FeedSource::None));
    ASSERT_TRUE(Open());
    DoubleClickItem(0);
    EXPECT_EQ(Dialog()->keyStatus(), W(kKeyNone));

    // A new key must pass IsIndexNowKey. The default place is the site root plus the key plus
    // ".txt": for a key k, good.url("/k.txt"), which is shown as the location field's hint.
    Press(IDC_KEY_NEW);
    const std::string made(In<wxTextCtrl>(IDC_KEY).GetValue().utf8_str());
    EXPECT_TRUE(IsIndexNowKey(made)) << made;
    const std::string where = good.url("/" + made + ".txt");
    for (const std::string& words : {"ファイル名: " + made + ".txt", "中身: " + made, "場所: " + where})
        EXPECT_TRUE(Dialog()->publishText().Contains(W(words))) << Dialog()->publishText();
    EXPECT_EQ(In<wxTextCtrl>(IDC_KEY_LOCATION).GetHint(), W(where)) << "the default place is shown";

    // Not published yet; published; another key in the file; a place nobody answers at.
    test::RefusedPort refusing;
    const std::string nobody = refusing.url("/corvalle-test-key.txt");
    const struct {
        std::string key, location, said;
    } checks[] = {
        {made, "", std::string(kKeyMissing) + "（HTTP 404）"},
        {"corvalle-test-key", "", kKeyGood},
        {"corvalle-test-key", wrong.url("/corvalle-test-key.txt"), kKeyWrong},
        {"corvalle-test-key", nobody, kKeyUnreachable},
    };
    // Each check shows kKeyChecking at once, then waits for the check to end off the window's
    // thread. The result's status starts with the expected words.
    for (const auto& c : checks) {
        SCOPED_TRACE(c.key + " at " + c.location);
        Enter(IDC_KEY, c.key);
        Enter(IDC_KEY_LOCATION, c.location);
        Press(IDC_KEY_CHECK);
        EXPECT_EQ(Dialog()->keyStatus(), W(kKeyChecking));
        ASSERT_TRUE(test::WaitFor([&] { return Idle(); }, "the dialog's look or check ended"));
        EXPECT_TRUE(Dialog()->keyStatus().StartsWith(W(c.said))) << Dialog()->keyStatus();
    }
    EXPECT_EQ(good.CallsOf("keyfile", 1), std::vector<std::string>{"/corvalle-test-key.txt"});

    // An empty location is stored as empty, meaning the default place.
    Enter(IDC_KEY_LOCATION, "");
    SaveAndClose();
    AnnounceBlog saved = Stored().Blog(site);
    EXPECT_EQ(saved.indexNowKey, "corvalle-test-key");
    EXPECT_EQ(saved.indexNowKeyLocation, "") << "the default place";
    EXPECT_EQ(saved.feedSource, FeedSource::None) << "the feed stays as it was";

    // Taking the key away.
    DoubleClickItem(0);
    // Emptying the key field sets kKeyNone at once; the save stores an empty key.
    Enter(IDC_KEY, "");
    EXPECT_EQ(Dialog()->keyStatus(), W(kKeyNone));
    SaveAndClose();
    EXPECT_EQ(Stored().Blog(site).indexNowKey, "");
}

// No announce entry exists at first, so the status is kFeedUnknown until a feed source is chosen.
TEST_F(BlogSettingsDialogTest, AFeedIsSetAndReadForItsHubsThenSaidToBeNone) {
    PythonPeer peer("announce_peer.py", {});
    const std::string site = peer.url("/blog/"), feed = peer.url("/blog/feed.xml");
    Blogs({{site, "Peer"}});
    ASSERT_TRUE(Open());
    DoubleClickItem(0);
    EXPECT_EQ(Status(), W(kFeedUnknown));
    Choose(IDC_FEED_SET);
    EXPECT_TRUE(In<wxTextCtrl>(IDC_FEED_URL).IsEditable());

    // A feed that cannot be read is saved only when asked twice.
    Enter(IDC_FEED_URL, peer.url("/blog/missing.xml"));
    EXPECT_EQ(Status(), W(kFeedSetNew));
    Press(IDC_BLOG_SAVE);
    ASSERT_TRUE(test::WaitFor([&] { return Idle(); }, "the dialog's look or check ended"));
    EXPECT_TRUE(Status().StartsWith(W(kFeedUnreadable))) << Status();
    EXPECT_TRUE(Status().EndsWith(W(kFeedSaveAnyway))) << Status();
    test::ExpectShownWhole(In<wxStaticText>(IDC_FEED_STATUS), Status());
    EXPECT_FALSE(Stored().HasBlog(site)) << "nothing saved yet";

    // A readable feed saves with one press.
    Enter(IDC_FEED_URL, feed);
    SaveAndClose();
    AnnounceBlog saved = Stored().Blog(site);
    EXPECT_EQ(saved.feedSource, FeedSource::Set);
    EXPECT_EQ(saved.feed, feed);
    // The Set feed is read for its hubs and its self link.
    EXPECT_EQ(saved.hubs, std::vector<std::string>{peer.url("/hub")}) << "read for its hubs, as blogs set does";
    EXPECT_EQ(saved.self, feed);

    DoubleClickItem(0);
    EXPECT_EQ(Status(), W(kFeedSetStored));
    EXPECT_EQ(Dialog()->hubs(), std::vector<wxString>{W(peer.url("/hub"))});
    // Choosing none clears the hubs and disables the feed field; the saved entry has an empty feed
    // and no hubs.
    Choose(IDC_FEED_NONE);
    EXPECT_EQ(Status(), W(kFeedNoneStored));
    EXPECT_TRUE(Dialog()->hubs().empty());
    EXPECT_FALSE(In<wxTextCtrl>(IDC_FEED_URL).IsEnabled());
    SaveAndClose();
    saved = Stored().Blog(site);
    EXPECT_EQ(saved.feedSource, FeedSource::None);
    EXPECT_EQ(saved.feed, "");
    EXPECT_TRUE(saved.hubs.empty());

    // Back to the site page: unknown until a run (or 再検出) finds it.
    DoubleClickItem(0);
    // The site page again is saved as Unknown, without the discovery_tried state, so the next run
    // looks at once.
    Choose(IDC_FEED_AUTO);
    SaveAndClose();
    saved = Stored().Blog(site);
    EXPECT_EQ(saved.feedSource, FeedSource::Unknown);
    EXPECT_FALSE(saved.state.contains("discovery_tried")) << "the next run looks at once";
}

TEST_F(BlogSettingsDialogTest, ARunAfterTheEditAnnouncesWhatWasSaved) {
    // The ping server records XML-RPC calls. The peer serves the feed and also answers as WebSub
    // hub and IndexNow endpoint.
    PythonPeer server("ping_server.py", {"ok"}), peer("announce_peer.py", {});
    const std::string site = peer.url("/blog/"), feed = peer.url("/blog/feed.xml");
    Blogs({{site, "古い題"}});
    Store(site, Entry(FeedSource::None));
    AnnounceFile announce;
    ASSERT_TRUE(ChangeAnnounceFile(kAnnounceFileName, announce, [&](AnnounceFile& a) {
        // The IndexNow setting points submissions at the peer.
        a.SetSetting("indexnow.endpoint", peer.url("/indexnow"));
        return true;
    }));
    test::WriteFile(kServerFileName, server.url("/RPC2") + "\r\n");
    ASSERT_TRUE(Open());
    DoubleClickItem(0);
    // & and <> must survive the XML-RPC request. The server's record shows the title as typed,
    // followed by the site, the site again, and the feed, tab-separated.
    Enter(IDC_BLOG_TITLE, "新しい題 & <日記>");
    Choose(IDC_FEED_SET);
    Enter(IDC_FEED_URL, feed);
    Enter(IDC_KEY, "corvalle-test-key");
    SaveAndClose();

    Click(IDC_PING);
    // The run is over once it is idle and at least two messages were shown, the later one its end
    // message.
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->run().idle() && messages_.shown().size() >= 2; }, "the run ended with its end message"));
    EXPECT_EQ(server.ReadCalls(1), std::vector<std::string>{"extendedPing\t新しい題 & <日記>\t" + site + "\t" + site +
                                                            "\t" + feed});
    EXPECT_EQ(peer.CallsOf("hub", 1), std::vector<std::string>{"hub.mode=publish&hub.url=http%3A%2F%2F127.0.0.1%3A" +
                                                               std::to_string(peer.port()) + "%2Fblog%2Ffeed.xml"});
    const std::vector<std::string> submitted = peer.CallsOf("indexnow", 1);
    ASSERT_EQ(submitted.size(), 1u);
    // The submitted JSON carries the key saved in the dialog.
    EXPECT_NE(submitted[0].find("\"key\":\"corvalle-test-key\""), std::string::npos) << submitted[0];
}

TEST_F(BlogSettingsDialogTest, TheBlogBeingSentIsLeftAloneAndOneWaitingInTheQueueMayChange) {
    // The silent server takes the request and never answers, so the run stays in its first tick,
    // sending blog A.
    test::LoopbackServer silent;
    silent.SetMode(test::LoopbackServer::Mode::Silent);
    Blogs({{"http://a.example/", "A"}, {"http://b.example/", "B"}});
    Store("http://a.example/", Entry(FeedSource::None));
    Store("http://b.example/", Entry(FeedSource::None));
    test::WriteFile(kServerFileName, silent.url("/RPC2") + "\r\n");
    ASSERT_TRUE(Open());
    Click(IDC_PING);
    ASSERT_TRUE(test::WaitFor([&] { return silent.requestCount() >= 1; }, "the silent server got the first blog"));
    ASSERT_TRUE(dlg_->run().inTick());
    const std::string blogFile = test::ReadFile(kBlogFileName);

    // A is the blog in flight: the double click leaves the queue as it was, and the save is
    // refused with kSettingsBlogInFlight.
    DoubleClickItem(0);
    EXPECT_EQ(Selection(), (std::vector<int>{0, 1})) << "the queue is as it was";
    Enter(IDC_BLOG_TITLE, "A2");
    messages_.clear();
    Press(IDC_BLOG_SAVE);
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{kSettingsBlogInFlight});
    ASSERT_TRUE(Dialog()) << "kept open, to save once the blog has gone out";
    EXPECT_EQ(test::ReadFile(kBlogFileName), blogFile);

    // Another blog's settings are not open while these hold a change.
    DoubleClickItem(1);
    EXPECT_EQ(dlg_->settingsIndex(), 0);
    // Cancel asks because of the edit, and the answer closes the dialog.
    Press(wxID_CANCEL);
    ASSERT_TRUE(test::WaitFor([&] { return !Dialog(); }, "the dialog closed"));
    // B only waits in the queue, so its edit saves during the tick. The list shows it, the queue
    // keeps both blogs, and the tick goes on.
    DoubleClickItem(1);
    Enter(IDC_BLOG_TITLE, "B2");
    SaveAndClose();
    EXPECT_EQ(dlg_->list()->GetString(1), "B2");
    EXPECT_EQ(Selection(), (std::vector<int>{0, 1})) << "the changed blog keeps its place in the queue";
    EXPECT_TRUE(dlg_->run().inTick());
}

TEST_F(BlogSettingsDialogTest, ANewBlogsFeedIsFoundWithoutTheWindowWaiting) {
    // The site page is held until the dialog has been seen without the feed.
    PythonPeer peer("announce_peer.py", {"--hold", "page"});
    const std::string site = peer.url("/blog/");
    ASSERT_TRUE(Open());
    Type(IDC_URL, W(site));
    Type(IDC_TITLE, "Peer");
    Click(IDC_ADD);
    // Adding a blog starts the look for its feed and returns before the look ends.
    EXPECT_TRUE(dlg_->lookingForFeeds()) << "the add returned before the look ended";
    DoubleClickItem(0);
    EXPECT_EQ(Status(), W(kFeedUnknown));
    // Once the look ends, the open dialog switches to what was stored and shows the found hub, and
    // the announce file has a Found entry.
    test::ReleaseHeld(peer);
    ASSERT_TRUE(test::WaitFor([&] { return !dlg_->lookingForFeeds(); }, "the look for the new blog's feed ended"));
    EXPECT_EQ(Status(), W(kFeedFoundStored)) << "the open dialog shows what was found";
    EXPECT_EQ(Dialog()->hubs(), std::vector<wxString>{W(peer.url("/hub"))});
    const AnnounceBlog found = Stored().Blog(site);
    EXPECT_EQ(found.feedSource, FeedSource::Found);
    EXPECT_EQ(found.feed, peer.url("/blog/feed.xml"));
    EXPECT_EQ(found.hubs, std::vector<std::string>{peer.url("/hub")});
    // No edit, so Cancel closes without a question.
    Press(wxID_CANCEL);

    // A site that never answers does not hold the window when it closes.
    test::LoopbackServer silent;
    silent.SetMode(test::LoopbackServer::Mode::Silent);
    Type(IDC_URL, W(silent.url("/")));
    Type(IDC_TITLE, "Silent");
    Click(IDC_ADD);
    // The look for the silent site is running, so closing the main window must not wait for it.
    ASSERT_TRUE(silent.WaitForRequests(1, 10)) << "the look goes on off the window's thread";
    const auto start = std::chrono::steady_clock::now();
    Click(IDC_CLOSE);
    EXPECT_TRUE(test::WaitFor([&] { return dlg_->closed(); }, "the window closed"));
    // The raw pointer is kept so its deletion can be waited for after the owner is reset.
    CMainDlg* window = dlg_.get();
    dlg_.reset();
    test::WaitUntilDeleted(window, "the closed window");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "well before the look's minute";
    // The cut-short look leaves no entry for the silent site.
    EXPECT_FALSE(Stored().HasBlog(silent.url("/"))) << "a look cut short records nothing";
}

using Manager = test::PrivateDisplay::Manager;

// Runs with real X input, with and without a window manager. When InOwnProcess returns false, the
// test body returns at once.
class BlogSettingsInputTest : public BlogSettingsDialogTest, public testing::WithParamInterface<Manager> {
protected:
    // The middle of a list item on the screen.
    wxPoint ItemOnScreen(int index) {
        // Screen point of an item: its first row, 30 pixels in and half a character height down.
        // After a failure it returns (0, 0).
        CBlogListBox* list = dlg_->list();
        for (int y = 0; y < list->GetClientSize().y; ++y)
            if (list->VirtualHitTest(y) == index) return list->ClientToScreen(wxPoint(30, y + list->GetCharHeight() / 2));
        ADD_FAILURE() << "item " << index << " is not visible";
        return {};
    }
};

TEST_P(BlogSettingsInputTest, ADoubleClickOpensItSaveWritesItAndEnterStillPressesPing) {
    // A run of this case in another process: nothing to do here.
    if (!test::InOwnProcess(GetParam())) return;
    Blogs({{"http://a.example/", "A"}, {"http://b.example/", "B"}});
    Store("http://a.example/", Entry(FeedSource::None));
    Store("http://b.example/", Entry(FeedSource::None));
    test::WriteFile(kServerFileName, "http://127.0.0.1:9/RPC2\r\n");
    ASSERT_TRUE(Open());
    const wxPoint second = ItemOnScreen(1), first = ItemOnScreen(0);
    // The next press is no double click with this one: it is farther away than a double
    // click may move.
    ASSERT_GT(std::abs(second.y - first.y), wxSystemSettings::GetMetric(wxSYS_DCLICK_Y, dlg_.get()));
    // A real click on item 1 makes the queue {1} before the double click on item 0.
    test::ClickAt(*dlg_, second);
    ASSERT_TRUE(test::WaitFor([&] { return Selection() == std::vector<int>{1}; }, "the click selected item 1"));

    ASSERT_TRUE(test::FocusOn(*dlg_));
    // Moves the pointer to item 0 and clicks twice 60 ms apart. The timeout bounds a move that
    // never syncs.
    test::Shell("timeout 10 xdotool mousemove --sync " + std::to_string(first.x) + " " + std::to_string(first.y) +
                    "; xdotool click --repeat 2 --delay 60 1",
                test::OwnDisplay());
    // The double click must show the dialog on screen without changing the queue.
    ASSERT_TRUE(test::WaitFor([&] { return Dialog() && test::Viewable(*Dialog()); },
                              "the double click on item 0 showed its settings"));
    EXPECT_EQ(Selection(), std::vector<int>{1}) << "the queue is as it was";
    EXPECT_EQ(dlg_->settingsIndex(), 0);

    test::ClickOn(In(IDC_BLOG_TITLE));
    // Ctrl+A selects the whole title, so typed text replaces it.
    test::PressKey(*Dialog(), "ctrl+a");
    test::TypeText(*Dialog(), "Edited");
    ASSERT_TRUE(test::WaitFor([&] { return In<wxTextCtrl>(IDC_BLOG_TITLE).GetValue() == "Edited"; }, "the title field held the typed text"));
    // A real click on 保存: the disk has the new title 0, title 1 unchanged, and the queue stays on
    // item 1.
    test::ClickOn(In(IDC_BLOG_SAVE));
    ASSERT_TRUE(test::WaitFor([&] { return !Dialog(); }, "the dialog closed")) << "保存 took the click";
    BlogList disk;
    ASSERT_TRUE(disk.Load(kBlogFileName));
    EXPECT_EQ(disk.Title(0), "Edited");
    EXPECT_EQ(disk.Title(1), "B");
    EXPECT_EQ(dlg_->list()->GetString(0), "Edited");
    EXPECT_EQ(Selection(), std::vector<int>{1});

    // Enter in the main window still presses its default button, Ping.
    messages_.clear();
    // Answering No to the start question keeps the run from starting. A click on the status
    // control puts the focus away from the buttons before Return.
    messages_.AnswerNext(MsgAnswer::No);
    test::ClickOn(*Ctl(IDC_STATUS));
    test::PressKey(*dlg_, "Return");
    ASSERT_TRUE(test::WaitFor([&] { return !messages_.shown().empty(); }, "a message box showed")) << "Enter pressed nothing";
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{run_text::kConfirmStart});
    EXPECT_EQ(dlg_->GetDefaultItem(), Ctl(IDC_PING));
}

// A button that is busy while its work runs (確認 here) loses the keyboard focus when it
// is disabled; the dialog must keep one, or GTK delivers no keys to it and Esc is lost.
TEST_P(BlogSettingsInputTest, EscStillClosesItAfterAButtonWasBusy) {
    // The site refuses connections, so 確認 ends quickly with a failure. With the key already
    // stored, closing asks nothing.
    if (!test::InOwnProcess(GetParam())) return;
    test::RefusedPort refusing;
    const std::string site = refusing.url("/blog/");
    Blogs({{site, "A"}});
    Store(site, Entry(FeedSource::None, "", {}, "corvalle-test-key"));  // stored: nothing to ask about on closing
    ASSERT_TRUE(Open());
    DoubleClickItem(0);
    ASSERT_TRUE(test::WaitFor([&] { return Dialog() && test::Viewable(*Dialog()); }, "the settings showed on the screen"));

    // The dialog is busy while the check runs; the wait ends once the status has left
    // kKeyChecking.
    test::ClickOn(In(IDC_KEY_CHECK));
    ASSERT_TRUE(test::WaitFor([&] { return Idle() && Dialog()->keyStatus() != W(kKeyChecking); }, "the key check ended"));
    // Whatever had the focus went disabled while the check ran: a control of the dialog
    // holds it again.
    test::WaitFor(
        [&] {
            // The focus counts when its top-level parent is the settings dialog. The result of
            // this wait is not asserted; the Esc check below decides.
            const wxWindow* focus = wxWindow::FindFocus();
            return focus && wxGetTopLevelParent(const_cast<wxWindow*>(focus)) == Dialog();
        },
        "a control of the dialog held the focus after 確認");
    // Esc closes the dialog alone: no message, and the main window stays shown.
    test::PressKey(*Dialog(), "Escape");
    ASSERT_TRUE(test::WaitFor([&] { return !Dialog(); }, "the dialog closed")) << "Esc after 確認 closed nothing";
    EXPECT_TRUE(messages_.shown().empty());
    EXPECT_TRUE(dlg_->IsShown()) << "only the dialog closes";
}

// Each case runs once per manager, named NoManager and Openbox.
INSTANTIATE_TEST_SUITE_P(WindowManagers, BlogSettingsInputTest, testing::Values(Manager::None, Manager::Openbox),
                         [](const testing::TestParamInfo<Manager>& p) {
                             return p.param == Manager::None ? std::string("NoManager") : std::string("Openbox");
                         });

}  // namespace
}  // namespace corvalle
