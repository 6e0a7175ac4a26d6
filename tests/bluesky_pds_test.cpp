// Posting to the reference Bluesky PDS through Corvalle's client, read back as the network
// keeps it; and `accounts` against it.
#include "bluesky.h"
#include "bluesky_post.h"
#include "graphemes.h"
#include "post_keys.h"
#include "support/bluesky_pds.h"
#include "folder.h"
#include "run_log.h"
#include "server_list.h"
#include "support/cli.h"
#include "support/loopback_server.h"
#include "support/python_peer.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

namespace corvalle {
namespace {

using json = nlohmann::json;

// The PDS is started once for the whole suite and shared by every test through pds_.
class BlueskyPdsTest : public test::InWorkDir {
protected:
    static void SetUpTestSuite() {
        // Started only when a PDS folder is found; otherwise pds_ stays null and SetUp skips each
        // test.
        if (!test::BlueskyPds::Folder().empty()) pds_ = std::make_unique<test::BlueskyPds>();
    }
    static void TearDownTestSuite() { pds_.reset(); }
    void SetUp() override {
        if (!pds_) GTEST_SKIP() << "the reference Bluesky PDS is not there: " << CORVALLE_BLUESKY_PDS_DIR
                                << " has no start.sh (set CORVALLE_BLUESKY_PDS to its folder)";
        // A started server that reported a problem fails the test instead of skipping it.
        ASSERT_TRUE(pds_->problem().empty()) << pds_->problem();
    }

    // An XRPC call made directly, as another client of the PDS would.
    static json Xrpc(const std::string& method, const json& body, const std::string& token = "") {
        HttpRequest request;
        request.url = pds_->url() + "/xrpc/" + method;
        // A null body makes a GET and any other body a JSON POST.
        request.post = !body.is_null();
        if (request.post) request.body = body.dump();
        request.headerLines = {"Content-Type: application/json"};
        if (!token.empty()) request.headerLines.push_back("Authorization: Bearer " + token);
        request.limits.totalTimeoutSeconds = 60;
        ExchangeResult result = ExchangeInMemory(request);
        // Failures are recorded without stopping, so the reply is still parsed and returned to the
        // caller.
        EXPECT_TRUE(result.outcome.completed()) << result.outcome.message;
        EXPECT_EQ(result.outcome.status, 200) << method << ": " << result.body;
        // With exceptions turned off, a reply that is not JSON gives a discarded value instead of
        // throwing.
        return json::parse(result.body, nullptr, false);
    }

    // A new account on the PDS and an app password for it.
    struct Made {
        std::string handle, appPassword;
    };
    // Creates the account, then uses the accessJwt from that reply to ask for an app password; the
    // handle is the name plus ".test".
    static Made MakeAccount(const std::string& name) {
        const std::string handle = name + ".test";
        const json made = Xrpc("com.atproto.server.createAccount",
                               {{"handle", handle}, {"email", name + "@example.com"}, {"password", "hunter22-" + name}});
        const json app = Xrpc("com.atproto.server.createAppPassword", {{"name", "corvalle"}}, made.value("accessJwt", ""));
        return {handle, app.value("password", "")};
    }

    static json ListPosts(const std::string& did) {
        // A GET of every post record in the account's repository, as another client would see
        // them.
        return Xrpc("com.atproto.repo.listRecords?repo=" + did + "&collection=app.bsky.feed.post", nullptr);
    }

    // Created in SetUpTestSuite and reset in TearDownTestSuite.
    static inline std::unique_ptr<test::BlueskyPds> pds_;
};

// Repeats a unit n times: Times("ab", 3) is "ababab".
std::string Times(std::string_view unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
}

// A 1x1 PNG.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
                       "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae" "B`\x82",
                       70);

TEST_F(BlueskyPdsTest, APostWithACutJapaneseTitleALinkFacetAndACardIsKeptAsSent) {
    const Made made = MakeAccount("alice");
    const BlueskyClient client(pds_->url(), RunTimeLimit{});
    const std::time_t now = std::time(nullptr);
    auto session = client.CreateSession(made.handle, made.appPassword, now);
    ASSERT_TRUE(session) << ApiFailureText(session.error());

    const std::string link = "https://blog.example.jp/entry/2026/05/01/%E6%97%A5%E8%A8%98";
    // Four people joined by zero-width joiners: many code points but one grapheme.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    // Each unit is 6 graphemes (4 characters, the family, and か with a combining mark), so 60
    // units make 360, past the 300 a post allows, and ComposePost has to cut.
    const std::string title = Times("かな漢字" + family + "か\u3099", 60);  // 360 graphemes
    auto post = ComposePost(kDefaultPostTemplate, {title, link, "", ""}, BlueskyLength());
    ASSERT_TRUE(post);
    ASSERT_TRUE(post->cut);

    // The page has both a title element and og:title; the card must take og:title, as the embed
    // check further down expects.
    const std::string page = "<html><head><title>別の題</title><meta property='og:title' content='日記の題'>"
                             "<meta property='og:description' content='今日のこと'>"
                             "<meta property='og:image' content='/img/a.png'></head><body></body></html>";
    const LinkCard card = ReadLinkCard(page, link, "utf-8");
    // The relative og:image path is resolved against the link's host.
    EXPECT_EQ(card.image, "https://blog.example.jp/img/a.png");
    auto thumb = client.UploadBlob(*session, kPng, "image/png", now);
    ASSERT_TRUE(thumb) << ApiFailureText(thumb.error());

    const json record = PostRecord(*post, link, "2026-05-01T12:00:00.000Z", ExternalEmbed{link, card, *thumb}, {"ja"});
    // The key is derived from the account name, the item id and the time, and the PDS accepts it
    // only as a TID.
    const std::string rkey = RecordKey("sky", "tag:blog.example.jp,2026:1", now);
    ASSERT_TRUE(IsTid(rkey)) << rkey;
    auto created = client.CreateRecord(*session, kPostCollection, rkey, record, now);
    ASSERT_TRUE(created) << ApiFailureText(created.error());
    EXPECT_EQ(created->validationStatus, "valid");

    const json listed = ListPosts(session->did);
    ASSERT_EQ(listed["records"].size(), 1u) << listed.dump();
    const json& value = listed["records"][0]["value"];
    EXPECT_EQ(listed["records"][0]["uri"], created->uri);
    EXPECT_EQ(value["text"], post->text);
    EXPECT_LE(CountGraphemes(value["text"].get<std::string>()), 300u);
    const json& index = value["facets"][0]["index"];
    const std::string text = value["text"];
    // Facet offsets count UTF-8 bytes, and std::string::substr also works on bytes, so they must
    // select exactly the link.
    const std::size_t start = index["byteStart"], end = index["byteEnd"];
    EXPECT_EQ(text.substr(start, end - start), link);
    EXPECT_EQ(value["facets"][0]["features"][0]["$type"], "app.bsky.richtext.facet#link");
    EXPECT_EQ(value["facets"][0]["features"][0]["uri"], link);
    EXPECT_EQ(value["embed"]["$type"], "app.bsky.embed.external");
    EXPECT_EQ(value["embed"]["external"]["uri"], link);
    EXPECT_EQ(value["embed"]["external"]["title"], "日記の題");
    EXPECT_EQ(value["embed"]["external"]["description"], "今日のこと");
    EXPECT_EQ(value["embed"]["external"]["thumb"]["mimeType"], "image/png");
}

// A create whose answer was lost is tried again under the same key: the PDS refuses the
// second, and getRecord shows the first is there, so nothing is posted twice.
TEST_F(BlueskyPdsTest, ARetryUnderTheSameKeyNeverPostsTwice) {
    const Made made = MakeAccount("bob");
    const BlueskyClient client(pds_->url(), RunTimeLimit{});
    const std::time_t now = std::time(nullptr);
    auto session = client.CreateSession(made.handle, made.appPassword, now);
    ASSERT_TRUE(session);
    const std::string rkey = RecordKey("sky", "item-1", now);
    // A retry has to reach the same record, so the same inputs must give the same key, while
    // another account gives another.
    EXPECT_EQ(rkey, RecordKey("sky", "item-1", now)) << "the key must not change between tries";
    EXPECT_NE(rkey, RecordKey("other", "item-1", now));

    // GetRecord succeeds with an empty value when no record has the key yet.
    auto before = client.GetRecord(session->did, kPostCollection, rkey, now);
    ASSERT_TRUE(before) << ApiFailureText(before.error());
    EXPECT_FALSE(before->has_value());

    auto post = ComposePost(kDefaultPostTemplate, {"一度だけ", "https://blog.example/1", "", ""}, BlueskyLength());
    const json record = PostRecord(*post, "https://blog.example/1", "2026-05-01T12:00:00.000Z", std::nullopt, {});
    ASSERT_TRUE(client.CreateRecord(*session, kPostCollection, rkey, record, now));
    auto again = client.CreateRecord(*session, kPostCollection, rkey, record, now);
    // The PDS refuses a second create under a key already taken, so a retry cannot make a second
    // post.
    EXPECT_FALSE(again) << "a second create under one key was taken";

    auto after = client.GetRecord(session->did, kPostCollection, rkey, now);
    ASSERT_TRUE(after);
    ASSERT_TRUE(after->has_value());
    EXPECT_EQ((**after)["value"]["text"], post->text);
    EXPECT_EQ(ListPosts(session->did)["records"].size(), 1u);
}

TEST_F(BlueskyPdsTest, ARefreshedSessionReplacesTheOldAndAWrongPasswordIsUnauthorized) {
    const Made made = MakeAccount("carol");
    const BlueskyClient client(pds_->url(), RunTimeLimit{});
    const std::time_t now = std::time(nullptr);
    auto session = client.CreateSession(made.handle, made.appPassword, now);
    ASSERT_TRUE(session);
    auto refreshed = client.RefreshSession(*session, now);
    ASSERT_TRUE(refreshed) << ApiFailureText(refreshed.error());
    EXPECT_EQ(refreshed->did, session->did);
    // A refresh keeps the account but hands out a new refresh token, and the session must survive
    // ToText and FromText.
    EXPECT_NE(refreshed->refreshJwt, session->refreshJwt);
    EXPECT_EQ(BlueskySession::FromText(refreshed->ToText())->refreshJwt, refreshed->refreshJwt);

    auto wrong = client.CreateSession(made.handle, "wrong-pass-word", now);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, FailureCode::Unauthorized);
    // A wrong password is not transient, so it is not something to retry.
    EXPECT_FALSE(IsTransient(wrong.error()));
}

// `accounts add` takes the app password on standard input only; `accounts test` logs in
// once and then reuses the stored session; the password shows up nowhere but the store.
TEST_F(BlueskyPdsTest, AccountsAddAndTestKeepThePasswordOutOfEverythingElse) {
    const Made made = MakeAccount("dave");
    // Clearing these leaves the CLI no session bus; the account list further down then names the
    // file store.
    const test::Environment noBus = {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", ""}};
    const std::string folder = std::filesystem::current_path().string();
    auto cli = [&](std::vector<std::string> args, const std::string& input = "") {
        // Every call runs the CLI against the test's folder with a 120-second limit.
        args.insert(args.begin(), {"-C", folder});
        return test::RunProcessWithInput(CORVALLE_CLI_PATH, args, input, 120, noBus);
    };
    const test::ProcessResult added =
        cli({"accounts", "add", "bluesky", "sky", "--handle", made.handle, "--pds", pds_->url()}, made.appPassword + "\n");
    ASSERT_EQ(added.status, 0) << added.err;
    std::string seen = added.out + added.err;
    for (int i = 0; i < 2; ++i) {  // the second test refreshes the stored session
        const test::ProcessResult tested = cli({"accounts", "test", "sky"});
        ASSERT_EQ(tested.status, 0) << tested.err;
        EXPECT_NE(tested.out.find("ok\tsky\t@" + made.handle), std::string::npos) << tested.out;
        seen += tested.out + tested.err;
    }
    const test::ProcessResult listed = cli({"accounts", "list"});
    EXPECT_EQ(listed.out, "sky\tbluesky\t@" + made.handle + " " + pds_->url() + "\tfile\n");
    // Everything the CLI printed and announce.json are gathered to check that the password shows
    // up nowhere in them.
    seen += listed.out + listed.err + test::ReadFile("announce.json");
    EXPECT_EQ(seen.find(made.appPassword), std::string::npos) << "the app password was shown or kept in announce.json";

    // The only place the password should be is the credentials file under XDG_CONFIG_HOME.
    const std::filesystem::path credentials = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "corvalle/credentials";
    const json kept = json::parse(test::ReadFile(credentials));
    EXPECT_EQ(kept["accounts"]["sky"]["secret"], made.appPassword);
    EXPECT_TRUE(BlueskySession::FromText(kept["accounts"]["sky"]["session"].get<std::string>()));

    const test::ProcessResult wrong =
        cli({"accounts", "add", "bluesky", "bad", "--handle", made.handle, "--pds", pds_->url()}, "not-the-password\n");
    // Adding an account does not log in, so a wrong password is accepted here and only the test
    // command fails, with exit status 1.
    ASSERT_EQ(wrong.status, 0) << wrong.err;
    const test::ProcessResult refused = cli({"accounts", "test", "bad"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("accounts test"), std::string::npos) << refused.err;
}

// A blog posting to the account through a whole run: the new item only, with its link
// facet and its card, once; and when the answer to the create is lost (the record made,
// nothing recorded), the next run finds the post instead of making a second one.
TEST_F(BlueskyPdsTest, ARunPostsEachNewItemOnceWithItsCardAndALostAnswerIsNoSecondPost) {
    const Made made = MakeAccount("erin");
    const test::Environment noBus = {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", ""}};
    const std::string folder = std::filesystem::current_path().string();
    auto cli = [&](std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"-C", folder});
        return test::RunProcessWithInput(CORVALLE_CLI_PATH, args, input, 120, noBus);
    };
    test::LoopbackServer pings;
    // Every ping to this server gets an XML-RPC reply with flerror false.
    pings.RespondBody("<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>flerror"
                      "</name><value><boolean>0</boolean></value></member></struct></value></param></params>"
                      "</methodResponse>");
    test::WriteFile(kServerFileName, pings.url("/RPC2") + "\r\n");
    test::PythonPeer blog("announce_peer.py", {});
    ASSERT_EQ(cli({"blogs", "add", blog.url("/blog/"), "日記"}).status, 0);
    ASSERT_EQ(cli({"accounts", "add", "bluesky", "sky", "--handle", made.handle, "--pds", pds_->url()},
                  made.appPassword + "\n").status, 0);
    ASSERT_EQ(cli({"blogs", "set", "0", "--post-to", "sky", "--post-template", "{blog}: {title} {link}"}).status, 0);
    // The first run only takes note of the items already there, so it posts nothing.
    const test::ProcessResult baseline = cli({"ping", "--changed", "--wait", "0"});
    ASSERT_EQ(baseline.status, 0) << baseline.err;

    // One new item, published a minute before the next run.
    test::PublishEntry(blog, "/blog/2026/12/new.html", std::time(nullptr) - 60);
    const test::ProcessResult posted = cli({"ping", "--changed", "--wait", "0"});
    ASSERT_EQ(posted.status, 0) << posted.out << posted.err;
    EXPECT_EQ(posted.out.find("did not validate"), std::string::npos) << "validationStatus is not 'valid': " << posted.out;
    const std::string link = blog.url("/blog/2026/12/new.html");
    auto session = BlueskyClient(pds_->url(), RunTimeLimit{}).CreateSession(made.handle, made.appPassword, std::time(nullptr));
    ASSERT_TRUE(session);
    json listed = ListPosts(session->did);
    ASSERT_EQ(listed["records"].size(), 1u) << "the baseline was posted: " << listed.dump();
    const json& value = listed["records"][0]["value"];
    const std::string text = value["text"];
    // The text follows the template, with the blog's title, the page's title and the link.
    EXPECT_EQ(text, "日記: Post new.html " + link);
    const std::size_t start = value["facets"][0]["index"]["byteStart"], end = value["facets"][0]["index"]["byteEnd"];
    EXPECT_EQ(text.substr(start, end - start), link);
    EXPECT_EQ(value["facets"][0]["features"][0]["uri"], link);
    EXPECT_EQ(value["embed"]["external"]["uri"], link);
    EXPECT_EQ(value["embed"]["external"]["title"], "Post new.html");
    EXPECT_EQ(value["embed"]["external"]["description"], "What new.html says");
    EXPECT_EQ(value["embed"]["external"]["thumb"]["mimeType"], "image/png");
    const std::string uri = listed["records"][0]["uri"];
    // The record key is the last path segment of the record's URI.
    const std::string rkey = uri.substr(uri.rfind('/') + 1);
    const json got = Xrpc("com.atproto.repo.getRecord?repo=" + session->did + "&collection=app.bsky.feed.post&rkey=" + rkey,
                          nullptr);
    EXPECT_EQ(got["value"]["text"], text);
    // Only the last run's log lines are read, and the Bluesky result among them gives the post's
    // public URL.
    std::vector<RunLogEntry> lines = ReadLastRuns(1, kRunLogFileName).value();
    auto line = std::find_if(lines.begin(), lines.end(), [](const RunLogEntry& e) { return e.result.kind == TargetKind::Bluesky; });
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(line->result.detail, "https://bsky.app/profile/" + session->did + "/post/" + rkey);

    // A second run posts nothing.
    EXPECT_EQ(cli({"ping", "--changed", "--wait", "0", "--min-interval", "0"}).status, 0);
    EXPECT_EQ(ListPosts(session->did)["records"].size(), 1u);

    // The answer lost: announce.json as if the run had never heard the PDS took it.
    json announce = json::parse(test::ReadFile("announce.json"));
    // Removing the item's "bluesky sky" mark makes the record look as if the run never learned the
    // PDS took the post.
    for (auto& [site, entry] : announce["blogs"].items())
        for (json& item : entry["state"]["items"])
            if (item.value("link", "") == link) item["taken"].erase("bluesky sky");
    test::WriteFile("announce.json", announce.dump(2));
    const test::ProcessResult retried = cli({"ping", "--changed", "--wait", "0", "--min-interval", "0"});
    EXPECT_EQ(retried.status, 0) << retried.out << retried.err;
    // The retry uses the same record key, finds the post already there, and makes no second one.
    EXPECT_EQ(ListPosts(session->did)["records"].size(), 1u) << "a retry posted twice";
    lines = ReadLastRuns(1, kRunLogFileName).value();
    line = std::find_if(lines.begin(), lines.end(), [](const RunLogEntry& e) { return e.result.kind == TargetKind::Bluesky; });
    ASSERT_NE(line, lines.end());
    // Finding the existing post counts as success in the run log.
    EXPECT_EQ(line->result.status, PingStatus::Ok) << line->result.detail;

    // All output, announce.json and the run log are searched for the app password.
    const std::string everything = baseline.out + baseline.err + posted.out + posted.err + retried.out + retried.err +
                                   test::ReadFile("announce.json") + test::ReadFile(kRunLogFileName);
    EXPECT_EQ(everything.find(made.appPassword), std::string::npos) << "the app password leaked";
}

}  // namespace
}  // namespace corvalle
