// The list keeps its queue whatever the file holds: the selection, the caret and the
// run's next blog belong to records, not to site URLs, through another program's changes,
// the window's own saves and 中止; and the window's lifetime outlasts its sends.
#include "window_fixture.h"

#include "blog_list.h"
#include "ping_run.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/no_feeds.h"
#include "support/run_process.h"

#include <wx/stopwatch.h>

namespace corvalle {
namespace {

class BlogIdentityTest : public test::WindowTest {
protected:
    test::LoopbackServer silent_;

    void SetUp() override {
        WindowTest::SetUp();
        test::WriteToolInfo("Identity", "about:blank");
        silent_.SetMode(test::LoopbackServer::Mode::Silent);
        test::WriteFile(kServerFileName, silent_.url("/RPC2") + "\n");
    }
    static void Cli(const std::vector<std::string>& args) {
        ASSERT_EQ(test::RunCli(args, 10).status, 0);
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (unsigned i = 0; i < dlg_->list()->GetCount(); ++i) titles.push_back(dlg_->list()->GetString(i).ToStdString());
        return titles;
    }
    std::vector<std::string> StoredTitles() {
        BlogList stored;
        EXPECT_TRUE(stored.Load(kBlogFileName));
        std::vector<std::string> titles;
        for (std::size_t i = 0; i < stored.size(); ++i) titles.push_back(stored.Title(i));
        return titles;
    }
};

TEST_F(BlogIdentityTest, RecordsSharingASiteUrlKeepTheirSelectionAndCaret) {
    BlogList list;
    for (auto [url, title] : {std::pair{"http://same/", "A"}, {"http://same/", "B"}, {"", "X"}, {"", "Y"},
                              {"http://dup/", "D"}, {"http://dup/", "D"}})
        list.Add(url, title);
    ASSERT_TRUE(list.Save(kBlogFileName));
    ASSERT_TRUE(Open());
    ClickItem(3);  // Y
    ClickItem(5);  // the second D
    ClickItem(1);  // B, with the caret
    ASSERT_EQ(Selection(), (std::vector<int>{1, 3, 5}));

    Cli({"blogs", "add", "http://new/", "N"});
    dlg_->FollowBlogFile();
    EXPECT_EQ(Selection(), (std::vector<int>{1, 3, 5})) << "an added blog moves nothing";
    EXPECT_EQ(dlg_->caret(), 1);

    Cli({"blogs", "remove", "0"});  // A goes; every record after it moves up one
    dlg_->FollowBlogFile();
    ASSERT_EQ(Titles(), (std::vector<std::string>{"B", "X", "Y", "D", "D", "N"}));
    EXPECT_EQ(Selection(), (std::vector<int>{0, 2, 4})) << "Y, not X; the second D, not the first";
    EXPECT_EQ(dlg_->caret(), 0);

    // A run sends B (the first selected); 中止 while it is in flight keeps everything.
    Click(IDC_PING);
    ASSERT_TRUE(test::WaitFor([&] { return silent_.requestCount() == 1; }, "the server got the first blog"));
    messages_.AnswerNext(MsgAnswer::Yes);
    Click(IDC_PING);
    ASSERT_TRUE(test::WaitFor([&] { return !dlg_->run().sending(); }, "the cancelled send ended"));
    dlg_->FollowBlogFile();
    EXPECT_EQ(Selection(), (std::vector<int>{0, 2, 4})) << "the window's own saves are not another program's change";
    EXPECT_EQ(dlg_->caret(), 0);

    Click(IDC_DELETE);  // removes the framed item: B
    EXPECT_EQ(StoredTitles(), (std::vector<std::string>{"X", "Y", "D", "D", "N"}));
    EXPECT_EQ(Selection(), (std::vector<int>{1, 3}));
}

TEST_F(BlogIdentityTest, AnotherProgramsChangeDuringARunMovesTheRunsNextBlogWithItsRecord) {
    test::LoopbackServer answering;
    test::WriteFile(kServerFileName, answering.url("/RPC2") + "\n");
    BlogList list;
    // Each blog a site URL of its own: a run sends an empty or repeated one to nobody.
    for (const char* title : {"P", "Q", "R"}) list.Add(std::string("http://") + title + ".example/", title);
    ASSERT_TRUE(list.Save(kBlogFileName));
    test::WriteNoFeeds({"http://P.example/", "http://Q.example/", "http://R.example/"});
    ASSERT_TRUE(Open());
    ClickItem(1);
    ClickItem(2);
    ToggleWait();  // a long wait after the first blog
    Click(IDC_PING);
    ASSERT_TRUE(test::WaitFor([&] { return answering.requestCount() == 1; }, "the server got the first blog"));
    ASSERT_TRUE(test::WaitFor([&] { return Selection() == std::vector<int>{2}; }, "the sent blog left the selection")) << "Q sent, R next";

    Cli({"blogs", "remove", "0"});  // P goes: R is now item 1
    dlg_->FollowBlogFile();
    ASSERT_EQ(Titles(), (std::vector<std::string>{"Q", "R"}));
    EXPECT_EQ(Selection(), std::vector<int>{1});
    EXPECT_EQ(dlg_->run().m_nCurrent, 1) << "the next tick sends R, not whatever took its old place";
}

TEST_F(BlogIdentityTest, TheWindowDestroyedDuringASendLeavesNothingBehind) {
    BlogList list;
    list.Add("http://blog/", "Blog");
    ASSERT_TRUE(list.Save(kBlogFileName));
    ASSERT_TRUE(Open());
    Click(IDC_PING);
    ASSERT_TRUE(test::WaitFor([&] { return silent_.requestCount() == 1; }, "the server got the first blog"));
    ASSERT_TRUE(dlg_->run().inTick());
    wxStopWatch watch;
    dlg_.reset();  // destroyed, not closed: the sends are cancelled and waited for first
    EXPECT_LT(watch.Time(), 15000) << "well within the send's 30 s time-out";
    test::RunQueuedEvents();  // what the cancelled send left behind, if anything, runs now
}

}  // namespace
}  // namespace corvalle
