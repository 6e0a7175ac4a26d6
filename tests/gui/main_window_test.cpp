// The main window under a real display: start-up, the blog list, the wait setting,
// the interval prompts, the About box and the three ways to close.
#include "window_fixture.h"

#include "announce_file.h"

#include "about_dlg.h"
#include "codepage.h"
#include "blog_list.h"
#include "ping_run.h"
#include "resources.h"
#include "server_list.h"
#include "startup_text.h"
#include "support/announce_read.h"
#include "support/cli.h"
#include "support/python_peer.h"
#include "support/run_process.h"
#include "syscalls.h"
#include "toolinfo.h"

#include <cerrno>

#include <wx/modalhook.h>
#include <wx/utils.h>
#include <wx/webview.h>

namespace corvalle {
namespace {

using test::ReadFile;
using test::WriteToolInfo;

// Fixture for the main window. Each test starts with a tool info file naming a title and the start
// page "about:blank", so Open() succeeds unless a test changes that file.
class MainWindowTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WriteToolInfo("テストの窓", "about:blank");
    }
    // Writes the blog file before Open(). Titles are stored in CP932, so each title literal must
    // be one that Utf8ToCp932 can encode. A failed ASSERT here only leaves this helper; the
    // calling test goes on.
    void AddBlogs(std::initializer_list<std::pair<const char*, const char*>> blogs) {
        BlogList list;
        for (auto [url, title] : blogs) list.Add(url, *Utf8ToCp932(title));
        ASSERT_TRUE(list.Save(kBlogFileName));
    }
};

// Every case breaks start-up in a different way. Each expects its messages, an exit status, a
// hidden window and no blog file.
TEST_F(MainWindowTest, StartUpFailuresEndBeforeTheWindowShows) {
    const std::string message = "ようこそ";
    struct Case {
        std::function<void()> prepare;
        std::vector<std::string> shown;
        // Process exit status the window reports: 1 when the tool info file is missing or broken,
        // 255 when the start page is empty.
        int status;
    } cases[] = {
        {[] { std::filesystem::remove(kToolInfoFileName); }, {kToolInfoMissing}, 1},
        {[] { test::WriteFile(kToolInfoFileName, std::string(2831, '\xA0')); }, {kToolInfoBroken}, 1},
        {[] { test::WriteFile(kToolInfoFileName, std::string(2832, '\xA0')); }, {kStartPageEmpty}, 255},
        {[&] { WriteToolInfo("t", "", &message); }, {message, kStartPageEmpty}, 255},
    };
    // Expected suffix naming the current folder, where the tool info file was looked for.
    const std::string folderLine = "\n\nフォルダ: " + std::filesystem::current_path().string();
    // The cases share one folder, in order: the first deletes the tool info file, and the later
    // ones write their own. The 2831-byte file is one byte shorter than the 2832-byte one, and
    // only the shorter counts as broken.
    for (Case& c : cases) {
        c.prepare();
        // Cleared per case, so each comparison sees only that Open()'s messages.
        messages_.clear();
        EXPECT_FALSE(Open());
        // Only the last message carries the folder. In the fourth case the start message is shown
        // unchanged, then kStartPageEmpty with the folder line.
        c.shown.back() += folderLine;  // the failure names the folder it looked in
        EXPECT_EQ(messages_.shown(), c.shown);
        EXPECT_EQ(dlg_->exitStatus(), c.status);
        EXPECT_FALSE(dlg_->IsShown());
        EXPECT_FALSE(std::filesystem::exists(kBlogFileName)) << "the blog file is not written";
    }
}

// A normal start: the title comes from the tool info file, and the blogs come in the stored order.
TEST_F(MainWindowTest, AfterStartUp) {
    const std::string message = "今日もよろしく";
    WriteToolInfo("ブログ更新ツール", "about:blank", &message);
    AddBlogs({{"http://a.example/", "日本のブログ"}, {"http://b.example/", "B"}});
    test::WriteFile(kServerFileName, "http://rpc.example/RPC2\r\nhttp://rpc.example/RPC2\r\n");
    ASSERT_TRUE(Open());
    // Only the start message is shown, so the doubled server line produces no prompt at start-up.
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{message});
    EXPECT_EQ(dlg_->GetTitle(), wxString::FromUTF8("ブログ更新ツール"));
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_INTERVAL)->GetValue(), "60");
    EXPECT_FALSE(Ctl(IDC_INTERVAL)->IsEnabled());
    EXPECT_FALSE(Ctl<wxCheckBox>(IDC_WAIT)->GetValue());
    EXPECT_FALSE(Ctl(IDC_DELETE)->IsEnabled());
    EXPECT_TRUE(Ctl<wxTextCtrl>(IDC_STATUS)->GetValue().empty());
    EXPECT_TRUE(Ctl<wxTextCtrl>(IDC_STATUS)->HasFlag(wxTE_READONLY));
    // The browser records the start page as its last URL before the view itself exists.
    EXPECT_EQ(dlg_->browser().lastUrl(), "about:blank");
    // The controls show at once; the web view follows once the window has been painted.
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->browser().view() != nullptr; }, "the web view was made"));
    EXPECT_EQ(dlg_->browser().view()->GetParent(), dlg_->FindWindow("IDC_BROWSER_container"));
    // The view must be sized to the container's client area, not just placed in it.
    EXPECT_EQ(dlg_->browser().view()->GetSize(), dlg_->FindWindow("IDC_BROWSER_container")->GetClientSize()) << "it fills the pane";
    ASSERT_EQ(dlg_->list()->GetCount(), 2u);
    EXPECT_EQ(dlg_->list()->GetString(0), wxString::FromUTF8("日本のブログ"));
    // Multiple-selection style: a click toggles one item instead of replacing the selection.
    EXPECT_TRUE(dlg_->list()->HasFlag(wxLB_MULTIPLE));

    struct Control {
        int id;
        const char* text;
    } controls[] = {{IDC_DELETE, "削除"}, {IDC_ADD, "送信元追加"}, {IDC_WAIT, "ブログ毎に時間を置く"}, {IDC_PING, "Ping送信開始"},
                    {IDC_VER, "Ver"},  {IDC_CLOSE, "終了"}};
    for (const Control& c : controls) {
        ASSERT_TRUE(Ctl(c.id)) << c.id;
        EXPECT_EQ(Ctl(c.id)->GetLabel(), wxString::FromUTF8(c.text)) << c.id;
    }
    for (int id : {IDC_LIST, IDC_URL, IDC_TITLE, IDC_STATUS, IDC_INTERVAL}) EXPECT_TRUE(Ctl(id)) << id;
    // Enter in the dialog presses Ping送信開始.
    EXPECT_EQ(dlg_->GetDefaultItem(), Ctl(IDC_PING));
    // Compared in dialog units, so the check holds at any font size.
    EXPECT_EQ(dlg_->GetClientSize(), dlg_->ConvertDialogToPixels(wxSize(270, 308)));
}

// The news-only box is written to the announce file as soon as it is toggled. The wait box and the
// interval are not kept, so a new window shows them unchecked and at 60.
TEST_F(MainWindowTest, NewsOnlyIsKeptAcrossAStartWhileTheWaitStartsAfresh) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(Ctl(IDC_NEWS_ONLY)->GetLabel(), wxString::FromUTF8("新着があるときだけ送信"));
    EXPECT_FALSE(Ctl<wxCheckBox>(IDC_NEWS_ONLY)->GetValue());
    Toggle(IDC_NEWS_ONLY);
    ToggleWait();
    Type(IDC_INTERVAL, "5");
    // Read while the window is still open, which shows the setting was saved at the toggle, not at
    // close.
    AnnounceFile announce;
    ASSERT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce));
    EXPECT_TRUE(announce.Settings().windowNewsOnly);

    // The first window is destroyed before the second opens, so the second reads only what was
    // written.
    dlg_.reset();
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Ctl<wxCheckBox>(IDC_NEWS_ONLY)->GetValue());
    EXPECT_FALSE(Ctl<wxCheckBox>(IDC_WAIT)->GetValue());
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_INTERVAL)->GetValue(), "60");
    // Toggling back off is written again at once.
    Toggle(IDC_NEWS_ONLY);
    ASSERT_TRUE(test::ReadAnnounce(kAnnounceFileName, announce));
    EXPECT_FALSE(announce.Settings().windowNewsOnly);
}

TEST_F(MainWindowTest, EveryFileIsInTheWindowsFolderAndTheCurrentOneIsLeftAlone) {
    // The window never moves into its folder: given a relative one, it reads and writes
    // every file there, through a whole run, and nothing in the current folder.
    test::PythonPeer server("ping_server.py", {"ok"});
    const std::filesystem::path work = "work";
    std::filesystem::create_directory(work);
    // Moving the tool info file into "work" leaves it as the only entry in the current folder. A
    // start that looked in the current folder would fail.
    std::filesystem::rename(kToolInfoFileName, work / kToolInfoFileName);
    test::WriteFile(work / kServerFileName, server.url("/RPC2") + "\n");
    ASSERT_TRUE(Open(Folder(work)));
    Type(IDC_URL, "http://blog.example/");
    Type(IDC_TITLE, "B");
    Click(IDC_ADD);
    Click(IDC_PING);
    // The run is asynchronous; the test waits until it has gone idle before checking the server.
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->run().idle(); }, "the run ended"));
    // The blog added above is announced to the one server exactly once.
    EXPECT_EQ(server.ReadCalls(1).size(), 1u);
    Click(IDC_RESULTS);
    ASSERT_TRUE(dlg_->results());
    const auto& rows = dlg_->results()->report().rows;
    // The results window rebuilds its report from the run log in "work". Exactly one row names the
    // test server.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const ReportRow& row) { return row.server == server.url("/RPC2"); }), 1)
        << "the run's log, read from the folder";
    for (const char* name : {kBlogFileName, kRunLogFileName, kAnnounceFileName})
        EXPECT_TRUE(std::filesystem::exists(work / name)) << name;
    // Lists the current folder by file name; the only entry allowed is "work".
    std::vector<std::filesystem::path> here;
    for (const auto& entry : std::filesystem::directory_iterator(".")) here.push_back(entry.path().filename());
    EXPECT_EQ(here, std::vector<std::filesystem::path>{work}) << "nothing else in the current folder";
}

TEST_F(MainWindowTest, ClicksToggleItemsAndEnableDelete) {
    AddBlogs({{"u0", "A"}, {"u1", "B"}, {"u2", "C"}});
    ASSERT_TRUE(Open());
    ClickItem(0);
    EXPECT_EQ(Selection(), std::vector<int>{0});
    EXPECT_TRUE(Ctl(IDC_DELETE)->IsEnabled());
    ClickItem(2);
    EXPECT_EQ(Selection(), (std::vector<int>{0, 2}));
    ClickItem(0);
    EXPECT_EQ(Selection(), std::vector<int>{2});
    // The caret follows the last click even when that click deselects the item.
    EXPECT_EQ(dlg_->caret(), 0);
}

TEST_F(MainWindowTest, AddAppendsEmptiesTheEditsAndWritesTheFile) {
    ASSERT_TRUE(Open());
    Type(IDC_URL, "http://new.example/?a=1&b=2");
    Type(IDC_TITLE, wxString::FromUTF8("新しいブログ"));
    Click(IDC_ADD);
    ASSERT_EQ(dlg_->list()->GetCount(), 1u);
    EXPECT_EQ(dlg_->list()->GetString(0), wxString::FromUTF8("新しいブログ"));
    EXPECT_TRUE(Ctl<wxTextCtrl>(IDC_URL)->GetValue().empty());
    EXPECT_TRUE(Ctl<wxTextCtrl>(IDC_TITLE)->GetValue().empty());
    std::string file = ReadFile(kBlogFileName);
    // One blog takes 2112 bytes. The URL starts at offset 0 and the title at offset 1024, each
    // ending at a NUL, which is where c_str() stops.
    ASSERT_EQ(file.size(), 2112u);
    EXPECT_EQ(std::string(file.c_str()), "http://new.example/?a=1&b=2");
    EXPECT_EQ(std::string(file.c_str() + 1024), *Utf8ToCp932("新しいブログ"));

    // Add cleared both fields, so this second click finds nothing to add.
    Click(IDC_ADD);  // both fields empty: refused, nothing stored
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{kAddNothing});
    EXPECT_EQ(dlg_->list()->GetCount(), 1u);
    EXPECT_EQ(ReadFile(kBlogFileName).size(), 2112u);
}

// Add refuses what the blog settings dialog refuses. A refusal keeps the typed text and puts the
// focus on the field at fault.
TEST_F(MainWindowTest, AddChecksTheFieldsAsBlogSettingsDoes) {
    ASSERT_TRUE(Open());
    struct Case {
        const char* url;
        const char* title;
        const char* refusal;  // nullptr: added
        int focused;
    } cases[] = {
        {"127.0.0.1:8080/b2/", "B2", kSettingsUrlNotHttp, IDC_URL},
        {"ftp://files.example/", "FTP", kSettingsUrlNotHttp, IDC_URL},
        {"example.com", "", kSettingsUrlNotHttp, IDC_URL},
        {"", "", kAddNothing, IDC_URL},
        {"  ", "　", kAddNothing, IDC_URL},
        {"http://tab.example/\t", "Tab", "サイトURLにタブなどの制御文字は使えません。", IDC_URL},
        {"http://ok.example/", "Line\nfeed", "タイトルにタブなどの制御文字は使えません。", IDC_TITLE},
        {"", "URLのないブログ", nullptr, 0},
        {"https://secure.example/blog/", "", nullptr, 0},
        {"HTTP://UPPER.EXAMPLE/", "Upper", nullptr, 0},
    };
    // Counts the accepted cases, so the list size can be checked after every case.
    unsigned added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " / " + c.title);
        messages_.clear();
        Type(IDC_URL, wxString::FromUTF8(c.url));
        Type(IDC_TITLE, wxString::FromUTF8(c.title));
        Click(IDC_ADD);
        if (c.refusal) {
            EXPECT_EQ(messages_.shown(), std::vector<std::string>{c.refusal});
            EXPECT_EQ(Ctl<wxTextCtrl>(IDC_URL)->GetValue(), wxString::FromUTF8(c.url)) << "the typed text stays";
            EXPECT_EQ(wxWindow::FindFocus(), Ctl(c.focused));
        } else {
            ++added;
            EXPECT_TRUE(Ctl<wxTextCtrl>(IDC_URL)->GetValue().empty());
        }
        EXPECT_EQ(dlg_->list()->GetCount(), added);
    }
    // Three cases are accepted: an empty URL with a title, an https URL and an upper-case HTTP
    // URL. Only the first two are checked by position.
    BlogList stored;
    ASSERT_TRUE(stored.Load(kBlogFileName));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored.Url(0), "");
    EXPECT_EQ(stored.Url(1), "https://secure.example/blog/");
}

// The emoji has no CP932 form, so the title is refused and the blog file is never created.
TEST_F(MainWindowTest, AddRefusesWhatCannotBeStored) {
    ASSERT_TRUE(Open());
    Type(IDC_URL, "http://x/");
    Type(IDC_TITLE, wxString::FromUTF8("絵文字😀"));
    Click(IDC_ADD);
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_NE(messages_.shown()[0].find("タイトル"), std::string::npos);
    EXPECT_EQ(dlg_->list()->GetCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(kBlogFileName));
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_TITLE)->GetValue(), wxString::FromUTF8("絵文字😀")) << "the typed text stays";

    // A URL of 1024 characters is refused with a message naming the URL field.
    Type(IDC_URL, wxString(1024, 'u'));
    Type(IDC_TITLE, "t");
    Click(IDC_ADD);
    EXPECT_NE(messages_.shown().back().find("サイトURL"), std::string::npos);
    EXPECT_EQ(dlg_->list()->GetCount(), 0u);
}

TEST_F(MainWindowTest, DeleteRemovesTheCaretItem) {
    AddBlogs({{"u0", "X"}, {"u1", "Y"}, {"u2", "X"}});
    ASSERT_TRUE(Open());
    // Before any click the caret is item 0.
    dlg_->OnSelChangeList();
    Click(IDC_DELETE);
    EXPECT_EQ(dlg_->blogs().Url(0), "u1");
    EXPECT_TRUE(Selection().empty()) << "removing an item selects no other";
    // Clicked twice: deselected, but the caret is on it.
    ClickItem(1);
    ClickItem(1);
    EXPECT_TRUE(Selection().empty());
    Click(IDC_DELETE);
    ASSERT_EQ(dlg_->blogs().size(), 1u);
    EXPECT_EQ(dlg_->blogs().Url(0), "u1");
    EXPECT_EQ(dlg_->list()->GetString(0), "Y");
    // One record left, so the file is 2112 bytes.
    EXPECT_EQ(ReadFile(kBlogFileName).size(), 2112u);

    Click(IDC_DELETE);
    EXPECT_EQ(dlg_->list()->GetCount(), 0u);
    EXPECT_TRUE(Ctl(IDC_DELETE)->IsEnabled()) << "the button stays enabled";
    // A Delete on an empty list only rewrites the empty file, which stays 0 bytes.
    Click(IDC_DELETE);  // an empty list: nothing changes
    EXPECT_EQ(ReadFile(kBlogFileName).size(), 0u);
}

// The wait box enables the interval edit, and the toggle transfers both controls into m_bWait and
// m_nInterval.
TEST_F(MainWindowTest, WaitCheckEnablesTheIntervalEdit) {
    ASSERT_TRUE(Open());
    Type(IDC_INTERVAL, "5");
    ToggleWait();
    EXPECT_TRUE(Ctl(IDC_INTERVAL)->IsEnabled());
    EXPECT_EQ(dlg_->m_bWait, 1);
    EXPECT_EQ(dlg_->m_nInterval, 5);
    ToggleWait();
    EXPECT_FALSE(Ctl(IDC_INTERVAL)->IsEnabled());
    // Disabling the edit keeps its text.
    EXPECT_EQ(Ctl<wxTextCtrl>(IDC_INTERVAL)->GetValue(), "5");
}

// UpdateData(true) fails on any prompt. An out-of-range number is still stored (0, 301). Text that
// isn't a number leaves the previous value, so "abc" keeps 301 and the overflowing "99999999999"
// keeps 1. Surrounding spaces are trimmed, so " 12 " gives 12.
TEST_F(MainWindowTest, IntervalPrompts) {
    ASSERT_TRUE(Open());
    struct Case {
        const char* text;
        const char* prompt;
        int stored;
    } cases[] = {{"0", kIntervalOutOfRange, 0},   {"301", kIntervalOutOfRange, 301}, {"abc", kIntervalNotANumber, 301},
                 {"", kIntervalNotANumber, 301},   {" 12 ", nullptr, 12},              {"300", nullptr, 300},
                 {"1", nullptr, 1},                {"99999999999", kIntervalNotANumber, 1}};
    for (const Case& c : cases) {
        messages_.clear();
        Type(IDC_INTERVAL, c.text);
        EXPECT_EQ(dlg_->UpdateData(true), c.prompt == nullptr) << c.text;
        if (c.prompt)
            EXPECT_EQ(messages_.shown(), std::vector<std::string>{c.prompt}) << c.text;
        else
            EXPECT_TRUE(messages_.shown().empty()) << c.text;
        EXPECT_EQ(dlg_->m_nInterval, c.stored) << c.text;
    }
    // The range message must name both bounds, 1 and 300.
    EXPECT_NE(std::string(kIntervalOutOfRange).find("1"), std::string::npos);
    EXPECT_NE(std::string(kIntervalOutOfRange).find("300"), std::string::npos);

    // A handler that reads the controls prompts and then carries on.
    messages_.clear();
    // Toggling the wait reads the controls. The out-of-range 0 prompts once, but the toggle still
    // enables the edit.
    Type(IDC_INTERVAL, "0");
    ToggleWait();
    EXPECT_EQ(messages_.shown(), std::vector<std::string>{kIntervalOutOfRange});
    EXPECT_TRUE(Ctl(IDC_INTERVAL)->IsEnabled());
}

// Each way to close saves the blog file.
TEST_F(MainWindowTest, CloseBoxEscAndQuitAllSave) {
    const std::vector<std::function<void(CMainDlg&)>> ways = {
        [](CMainDlg& dlg) { dlg.Close(); },
        [](CMainDlg& dlg) {
            wxKeyEvent esc(wxEVT_CHAR_HOOK);
            esc.m_keyCode = WXK_ESCAPE;
            esc.SetEventObject(&dlg);
            dlg.GetEventHandler()->ProcessEvent(esc);
        },
        [](CMainDlg& dlg) {
            // A button event with id 2, delivered to the close button's own handler.
            wxCommandEvent click(wxEVT_BUTTON, 2);
            dlg.FindWindow(IDC_CLOSE)->GetEventHandler()->ProcessEvent(click);
        },
    };
    for (std::size_t i = 0; i < ways.size(); ++i) {
        AddBlogs({{"u", "t"}});
        // The file is removed before Open(), so finding it afterwards shows the close wrote it.
        // With no blogs loaded it is written empty.
        std::filesystem::remove(kBlogFileName);
        ASSERT_TRUE(Open());
        ASSERT_FALSE(std::filesystem::exists(kBlogFileName));
        ways[i](*dlg_);
        EXPECT_TRUE(dlg_->closed()) << "way " << i;
        EXPECT_TRUE(std::filesystem::exists(kBlogFileName)) << "way " << i;
        EXPECT_EQ(ReadFile(kBlogFileName).size(), 0u);
    }
}

TEST_F(MainWindowTest, FailedSaveIsToldAndTheOldFileKept) {
    AddBlogs({{"u", "t"}});
    ASSERT_TRUE(Open());
    const std::string before = ReadFile(kBlogFileName);
    // Makes rename fail with EIO. The save reports the failure, and the previous file survives
    // unchanged.
    sys::ScopedFailure failure(sys::Call::Rename, EIO);
    Click(IDC_CLOSE);
    ASSERT_EQ(messages_.shown().size(), 1u);
    // rfind(x, 0) == 0 tests that the message starts with kSaveFailed, which is followed by
    // detail.
    EXPECT_EQ(messages_.shown()[0].rfind(kSaveFailed, 0), 0u);
    EXPECT_EQ(ReadFile(kBlogFileName), before);
}

TEST_F(MainWindowTest, AnUnreadableBlogFileIsToldAndNeverSavedOver) {
    // A directory stands where the blog file should be, so reading it fails at start-up.
    std::filesystem::create_directory(kBlogFileName);
    ASSERT_TRUE(Open());
    ASSERT_FALSE(messages_.shown().empty());
    EXPECT_EQ(messages_.shown()[0].rfind(kBlogFileUnreadable, 0), 0u);
    EXPECT_EQ(dlg_->list()->GetCount(), 0u);
    messages_.clear();
    Click(IDC_CLOSE);
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.shown()[0].rfind(kSaveFailed, 0), 0u);
    // The save on close fails too and is reported, and the directory is left in place.
    EXPECT_TRUE(std::filesystem::is_directory(kBlogFileName));
}

// Another process changes the blog file while the window is open. FollowBlogFile() reloads it, and
// the selection and caret stay with blog B, now at index 0.
TEST_F(MainWindowTest, BlogsAnotherProgramAddsAreShownAndSurviveTheWindowsSaves) {
    AddBlogs({{"http://a/", "A"}, {"http://b/", "B"}});
    ASSERT_TRUE(Open());
    ClickItem(1);  // B selected, and the caret on it
    auto cli = [](std::vector<std::string> args) { return test::RunCli(args).status; };
    ASSERT_EQ(cli({"blogs", "add", "http://c/", "C"}), 0);
    ASSERT_EQ(cli({"blogs", "remove", "0"}), 0);
    dlg_->FollowBlogFile();
    ASSERT_EQ(dlg_->list()->GetCount(), 2u);
    EXPECT_EQ(dlg_->list()->GetString(0), "B");
    EXPECT_EQ(dlg_->list()->GetString(1), "C");
    EXPECT_EQ(Selection(), std::vector<int>{0}) << "the selection follows its blog";
    EXPECT_EQ(dlg_->caret(), 0);

    // A change the window has not seen yet when it saves is kept too.
    ASSERT_EQ(cli({"blogs", "add", "http://d/", "D"}), 0);
    Type(IDC_URL, "http://e/");
    Type(IDC_TITLE, "E");
    Click(IDC_ADD);
    Click(IDC_CLOSE);
    BlogList stored;
    ASSERT_TRUE(stored.Load(kBlogFileName));
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < stored.size(); ++i) urls.push_back(stored.Url(i));
    EXPECT_EQ(urls, (std::vector<std::string>{"http://b/", "http://c/", "http://d/", "http://e/"}));
}

TEST_F(MainWindowTest, LinksThatAskForANewWindowOpenInTheUsersBrowser) {
    ASSERT_TRUE(Open());
    std::vector<wxString> opened;
    // Records the URLs handed to the user's browser instead of launching one.
    CWebBrowser2::SetExternalOpener([&](const wxString& url) { opened.push_back(url); });
    ASSERT_TRUE(test::WaitFor([&] { return dlg_->browser().view() != nullptr; }, "the web view was made"));
    wxWebView* view = dlg_->browser().view();
    wxWebViewEvent ask(wxEVT_WEBVIEW_NEWWINDOW, view->GetId(), "https://example.com/news", "_blank");
    ask.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(ask);
    // Put back before the checks, so a failed expectation can't leave later tests calling a lambda
    // that captured the destroyed vector.
    CWebBrowser2::SetExternalOpener([](const wxString& url) { wxLaunchDefaultBrowser(url); });
    EXPECT_EQ(opened, std::vector<wxString>{"https://example.com/news"});
    EXPECT_EQ(dlg_->browser().lastUrl(), "about:blank") << "the pane itself stays on its page";
}

// Records each modal dialog's title and answers wxID_OK without showing the dialog, so no dialog
// blocks the test.
class RecordingHook : public wxModalDialogHook {
public:
    std::vector<wxString> titles;
    int Enter(wxDialog* dialog) override {
        titles.push_back(dialog->GetTitle());
        return wxID_OK;  // answered without being shown
    }
    void Exit(wxDialog*) override {}
};

TEST_F(MainWindowTest, VerAndTheMenuItemOpenTheSameAboutBox) {
    ASSERT_TRUE(Open());
    RecordingHook hook;
    hook.Register();
    Click(IDC_VER);
    dlg_->OnSysCommand(IDM_ABOUTBOX);
    // The low four bits are masked off, so this still opens the About box. Four opens are
    // expected: the button, two system commands and the menu event. 0xF060 opens none.
    dlg_->OnSysCommand(IDM_ABOUTBOX | 0x3);  // the low four bits are ignored
    wxCommandEvent menu(wxEVT_MENU, IDM_ABOUTBOX);
    dlg_->GetEventHandler()->ProcessEvent(menu);
    dlg_->OnSysCommand(0xF060);  // another system command: no About box
    hook.Unregister();
    EXPECT_EQ(hook.titles, std::vector<wxString>(4, wxString::FromUTF8("ﾊﾞｰｼﾞｮﾝ情報")));

    // Built directly, without ShowModal, to check its size and controls.
    CAboutDlg about(dlg_.get());
    EXPECT_EQ(about.GetClientSize(), about.ConvertDialogToPixels(wxSize(235, 55)));
    // The OK button has id 1.
    ASSERT_TRUE(about.FindWindow(1));
    EXPECT_EQ(about.FindWindow(1)->GetLabel(), "OK");
    EXPECT_NE(about.FindWindow("about_product")->GetLabel().Find("1.01"), wxNOT_FOUND);
    EXPECT_EQ(wxString::FromUTF8(kAboutMenuText), wxString::FromUTF8("Corvalle のﾊﾞｰｼﾞｮﾝ情報(&A)..."));
}

}  // namespace
}  // namespace corvalle
