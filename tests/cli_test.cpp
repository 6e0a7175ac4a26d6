// The command-line companion, run as a user runs it, in a fresh working folder.
#include "announce_file.h"
#include "blog_list.h"
#include "response_capture.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/refused_port.h"
#include "support/python_peer.h"
#include "support/run_process.h"
#include "support/work_dir.h"
#include "toolinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <future>

namespace corvalle {
namespace {

using test::ReadFile;
using test::WriteFile;

class CliTest : public test::InWorkDir {
protected:
    test::ProcessResult Cli(const std::vector<std::string>& args) { return test::RunCli(args); }
};

TEST_F(CliTest, HelpExplainsEveryCommand) {
    auto help = Cli({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"send", "ping", "blogs", "servers", "toolinfo", "collect"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    for (const char* command : {"send", "ping", "blogs", "servers", "toolinfo", "collect"}) {
        auto sub = Cli({command, "--help"});
        EXPECT_EQ(sub.status, 0) << command;
        EXPECT_NE(sub.out.find("Usage: corvalle-cli"), std::string::npos) << command;
    }
    auto unknown = Cli({"frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown command"), std::string::npos);
}

TEST_F(CliTest, BlogsAddListAndRemove) {
    ASSERT_EQ(Cli({"blogs", "add", "http://a.example/?x=1&y=2", "日本のブログ"}).status, 0);
    ASSERT_EQ(Cli({"blogs", "add", "http://b.example/", "B"}).status, 0);
    EXPECT_EQ(ReadFile(kBlogFileName).size(), 2u * 2112);
    auto list = Cli({"blogs"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "0\thttp://a.example/?x=1&y=2\t日本のブログ\n1\thttp://b.example/\tB\n");
    EXPECT_EQ(ReadFile(kBlogFileName).substr(1024, 12), "\x93\xFA\x96\x7B\x82\xCC\x83\x75\x83\x8D\x83\x4F")
        << "stored as Shift_JIS";

    ASSERT_EQ(Cli({"blogs", "remove", "0"}).status, 0);
    EXPECT_EQ(Cli({"blogs"}).out, "0\thttp://b.example/\tB\n");
}

TEST_F(CliTest, RefusedInputLeavesTheFileUntouched) {
    ASSERT_EQ(Cli({"blogs", "add", "http://a/", "A"}).status, 0);
    const std::string before = ReadFile(kBlogFileName);
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"blogs", "add", "http://a/", "😀"}, 1},
        {{"blogs", "add", std::string(1024, 'u'), "t"}, 1},
        {{"blogs", "remove", "1"}, 1},
        {{"blogs", "remove", "--", "-1"}, 1},
        {{"blogs", "remove", "-1"}, 2},
        {{"blogs", "add", "http://a/", "tab\there"}, 1},
        {{"blogs", "add", "http://a/", "line\nfeed"}, 1},
        {{"blogs", "add", "http://a/\r", "cr"}, 1},
        {{"blogs", "add", "http://a/\x1F", "the last C0 control byte"}, 1},
        {{"blogs", "add", "http://a/", "DEL\x7F"}, 1},
        {{"blogs", "remove", "x"}, 1},
        {{"blogs", "add", "only-url"}, 2},
    };
    for (const Case& c : cases) {
        auto r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_FALSE(r.err.empty());
        if (c.status == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
            EXPECT_EQ(r.err.rfind("corvalle-cli: ", 0), 0u);
        }
        EXPECT_EQ(ReadFile(kBlogFileName), before);
    }
}

TEST_F(CliTest, ListsWindowsMadeBlogFile) {
    std::string record(2112, '\xCC');
    std::memcpy(record.data(), "http://w/\0", 10);
    std::memcpy(record.data() + 1024, "\x83\x65\x83\x58\x83\x67\0", 7);
    WriteFile(kBlogFileName, record + std::string(100, '\x01'));
    EXPECT_EQ(Cli({"blogs"}).out, "0\thttp://w/\tテスト\n");
}

TEST_F(CliTest, ServersPrintsTheLoadedEntries) {
    WriteFile("ping.txt", "http://a/RPC2\r\nshort\r\n\r\n      \nhttp://a/RPC2\n");
    auto r = Cli({"servers"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "http://a/RPC2\nhttp://a/RPC2\n");
}

TEST_F(CliTest, ServersAddTakesUrlsAndRankingSitesAndKeepsTheListsOtherLines) {
    // Made on Windows: a byte-order mark, Shift_JIS, CR LF; and a short line the list skips.
    const std::string windows = "\xEF\xBB\xBFhttp://rpc.example/\x83\x73\x83\x93\r\nshort\r\nhttp://b.example/RPC2\r\n";
    const std::string kept = "http://rpc.example/\x83\x73\x83\x93\r\nhttp://b.example/RPC2\r\n";
    struct Case {
        std::vector<std::string> args;
        std::string added;  // after the lines kept, CR LF each
        std::string note;   // on stderr
    } cases[] = {
        {{"http://c.example/RPC2"}, "http://c.example/RPC2\r\n", ""},
        {{"http://c.example/", " https://d.example:8443/x?y=1 ", "http://rpc.example/ピン/2"},
         "http://c.example/\r\nhttps://d.example:8443/x?y=1\r\nhttp://rpc.example/\x83\x73\x83\x93/2\r\n", ""},
        {{"--preset", "blogmura", "--id", "1234567"}, "https://ping.blogmura.com/xmlrpc/1234567/\r\n", ""},
        {{"--preset=with2", "--id=9876", "--key=aBc-9_z"}, "https://blog.with2.net/ping.php/9876/aBc-9_z\r\n", ""},
        {{"--preset", "fc2"}, "https://ping.fc2.com/\r\n", ""},
        {{"http://b.example/RPC2", "http://e.example/"}, "http://e.example/\r\n",
         "servers add: already in ping.txt: http://b.example/RPC2"},
        {{"http://b.example/RPC2"}, "", "servers add: already in ping.txt: http://b.example/RPC2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        WriteFile(kServerFileName, windows);
        std::vector<std::string> args = {"servers", "add"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = Cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.note.empty() ? "" : test::CliError(c.note));
        EXPECT_EQ(ReadFile(kServerFileName), c.added.empty() ? windows : kept + c.added)
            << "untouched when nothing is added";
    }
    // What it added is what the window and a run read.
    WriteFile(kServerFileName, windows);
    ASSERT_EQ(Cli({"servers", "add", "--preset", "blogmura", "--id", "42"}).status, 0);
    EXPECT_EQ(Cli({"servers"}).out, "http://rpc.example/ピン\nhttp://b.example/RPC2\nhttps://ping.blogmura.com/…\n")
        << "listed with the member id masked";
    EXPECT_NE(ReadFile(kServerFileName).find("https://ping.blogmura.com/xmlrpc/42/\r\n"), std::string::npos);
}

TEST_F(CliTest, ServersAddRefusesWhatItCannotStoreWithExit2) {
    const std::string before = "http://a.example/RPC2\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "servers add: give one or more URLs, or --preset"},
        {{"ftp://files.example/"}, "servers add: 'ftp://files.example/' is not an http:// or https:// URL with a host (without blanks or control characters)"},
        {{"http://ok.example/", "rpc.example/RPC2"}, "servers add: 'rpc.example/RPC2' is not an http:// or https:// URL with a host (without blanks or control characters)"},
        {{"http://a b/"}, "servers add: 'http://a b/' is not an http:// or https:// URL with a host (without blanks or control characters)"},
        {{"http://x.example/\nhttp://y.example/"}, "servers add: 'http://x.example/\\x0ahttp://y.example/' is not an http:// or https:// URL with a host (without blanks or control characters)"},
        {{"http://x.example/😀"}, "servers add: 'http://x.example/😀' holds a character Shift_JIS cannot represent"},
        {{"http://x.example/" + std::string(1010, 'p')}, "servers add: 'http://x.example/" + std::string(1010, 'p') + "' is longer than 1023 bytes in Shift_JIS"},
        {{"http://x.example/", "http://x.example/"}, "servers add: 'http://x.example/' is given twice"},
        {{"--preset", "blogmura"}, "servers add: --preset blogmura needs --id"},
        {{"--preset", "blogmura", "--id", ""}, "servers add: --preset blogmura needs --id"},
        {{"--preset", "blogmura", "--id", "12/34"}, "servers add: --id may hold only letters, digits and - . _ ~ (and not dots alone)"},
        {{"--preset", "blogmura", "--id", ".."}, "servers add: --id may hold only letters, digits and - . _ ~ (and not dots alone)"},
        {{"--preset", "blogmura", "--id", "1", "--key", "k"}, "servers add: --preset blogmura takes no --key"},
        {{"--preset", "with2", "--id", "1"}, "servers add: --preset with2 needs --key"},
        {{"--preset", "with2", "--id", "1", "--key", "a?b"}, "servers add: --key may hold only letters, digits and - . _ ~ (and not dots alone)"},
        {{"--preset", "fc2", "--id", "1"}, "servers add: --preset fc2 takes no --id"},
        {{"--preset", "ranking"}, "servers add: unknown preset 'ranking' (blogmura, with2 or fc2)"},
        {{"--preset", "fc2", "http://x.example/"}, "servers add: give URLs or --preset, not both"},
        {{"--id", "1", "http://x.example/"}, "servers add: --id and --key go with --preset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WriteFile(kServerFileName, before);
        std::vector<std::string> args = {"servers", "add"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = Cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, test::CliError(c.message));
        EXPECT_EQ(ReadFile(kServerFileName), before) << "refused input leaves the file untouched";
    }
    auto unknown = Cli({"servers", "add", "--health"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(Cli({"servers", "list"}).status, 2);
    auto help = Cli({"servers", "add", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--preset blogmura|with2|fc2"), std::string::npos);

    // A ping.txt that cannot be read is never written over: exit 1.
    std::filesystem::remove(kServerFileName);
    std::filesystem::create_directory(kServerFileName);
    auto folder = Cli({"servers", "add", "http://x.example/"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_TRUE(std::filesystem::is_directory(kServerFileName));
}

TEST_F(CliTest, ToolInfoCreateAndShow) {
    auto missing = Cli({"toolinfo", "show"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, test::CliError("toolinfo.dat is missing or cannot be opened"));

    ASSERT_EQ(Cli({"toolinfo", "create", "--title", "ブログ更新", "--start-page", "http://s.example/", "--message", "ようこそ"}).status, 0);
    std::string file = ReadFile(kToolInfoFileName);
    ASSERT_EQ(file.size(), 2832u);
    EXPECT_EQ(file.substr(0, 264), std::string(264, '\xA0')) << "reserved bytes are zero before scrambling";
    auto shown = Cli({"toolinfo", "show"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, "title\tブログ更新\nstart page\thttp://s.example/\nmessage flag\t1\nmessage\tようこそ\n");

    EXPECT_EQ(Cli({"toolinfo", "create", "--title", std::string(260, 't'), "--start-page", "u"}).status, 2);
    EXPECT_EQ(Cli({"toolinfo", "create", "--title", "t", "--start-page", std::string(256, 'u')}).status, 2);
    EXPECT_EQ(Cli({"toolinfo", "create", "--title", "t"}).status, 2);
    EXPECT_EQ(ReadFile(kToolInfoFileName), file) << "refused input leaves the file";

    WriteFile(kToolInfoFileName, file.substr(0, 2831));
    auto shortFile = Cli({"toolinfo", "show"});
    EXPECT_EQ(shortFile.status, 1);
    EXPECT_EQ(shortFile.err, test::CliError("toolinfo.dat is damaged: shorter than 2832 bytes"));

    WriteFile(kToolInfoFileName, std::string(2832, '\xA0'));
    auto empty = Cli({"toolinfo", "show"});
    EXPECT_EQ(empty.status, 255);
    EXPECT_EQ(empty.err, test::CliError("toolinfo.dat names no start page"));
}

TEST_F(CliTest, SendPrintsTheServersAnswer) {
    test::PythonPeer peer("ping_server.py", {"ok"});
    auto r = Cli({"send", "--server", peer.url("/RPC2"), "--site", "http://blog.example/", "--title", "日本 blog"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Thanks for the ping."), std::string::npos);
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(peer.ReadCalls(1).at(0), "%E6%97%A5%E6%9C%AC+blog\thttp://blog.example/");
}

TEST_F(CliTest, SendFailuresAndBadInput) {
    test::RefusedPort refusing;
    std::string url = refusing.url("/");
    auto refused = Cli({"send", "--server", url, "--site", "s", "--title", "t"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "\n");
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1);

    EXPECT_EQ(Cli({"send", "--server", url, "--site", "s", "--title", "😀"}).status, 2);
    EXPECT_EQ(Cli({"send", "--server", url}).status, 2);
}

TEST_F(CliTest, CollectWalksPagesWhileTheyAreNewer) {
    test::LoopbackServer server;
    auto page = [](const std::string& date, const std::string& link) {
        return test::LoopbackServer::Http(200, "<rss><dc:date>" + date + "</dc:date><item><link>" + link + "</link></item></rss>");
    };
    server.QueueResponse(page("2008-05-03", "http://first/"));
    server.QueueResponse(page("2008-05-02", "http://second/"));
    server.QueueResponse(page("2008-05-01", "http://third/"));
    server.QueueResponse(page("2008-04-01", "http://old/"));
    auto r = Cli({"collect", server.url("/search?q=a&start=0"), "--since", "2008-04-15", "--pages", "5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "http://first/\nhttp://second/\nhttp://third/\n");
    EXPECT_EQ(r.err, "first date: 2008-05-03\n");
    EXPECT_EQ(server.requestCount(), 4u);

    auto onlyFirst = Cli({"collect", server.url("/x")});
    EXPECT_EQ(onlyFirst.status, 0);
    EXPECT_EQ(server.requestCount(), 5u) << "--pages defaults to 0";

    auto badScheme = Cli({"collect", "ftp://127.0.0.1/x"});
    EXPECT_NE(badScheme.err.find("OpenURL Error"), std::string::npos);
    EXPECT_EQ(Cli({"collect", "http://x/", "--pages", "many"}).status, 2);
}

TEST_F(CliTest, ConcurrentAddsFromManyProcessesAllLand) {
    ASSERT_EQ(Cli({"blogs", "add", "http://first/", "first"}).status, 0);
    std::vector<std::future<test::ProcessResult>> adds;
    for (int i = 0; i < 12; ++i)
        adds.push_back(std::async(std::launch::async, [this, i] {
            return Cli({"blogs", "add", "http://b" + std::to_string(i) + "/", "t" + std::to_string(i)});
        }));
    for (auto& add : adds) EXPECT_EQ(add.get().status, 0);
    BlogList stored;
    ASSERT_TRUE(stored.Load(kBlogFileName));
    ASSERT_EQ(stored.size(), 13u);
    EXPECT_EQ(stored.Url(0), "http://first/");
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_TRUE(entry.path().filename() == kBlogFileName || entry.path().filename() == kAnnounceFileName)
            << entry.path() << ": no temp file is left";
}

}  // namespace
}  // namespace corvalle
