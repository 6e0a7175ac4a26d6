// The run log's key and what it is for: made once, 0600, by whichever writer comes
// first; lines that hold masked URLs and the keyed hash of the whole one; and health
// that counts a server across lines written before masking and after.
#include "folder.h"
#include "log_key.h"
#include "run_log.h"
#include "server_health.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace corvalle {
namespace {

using test::ReadFile;
using test::WriteFile;

constexpr const char* kRanking = "https://ping.blogmura.com/xmlrpc/SECRETID/";
constexpr const char* kQuery = "http://rpc.example.com/RPC2?token=SECRETQ";

// Uses lstat, so a symlink reports its own mode rather than its target's; masking with 07777 drops
// the file-type bits so the result compares directly with 0600. If lstat fails, the failure is
// recorded and the zeroed stat gives mode 0.
mode_t ModeOf(const char* file) {
    struct stat info {};
    EXPECT_EQ(::lstat(file, &info), 0) << file;
    return info.st_mode & 07777;
}

// Every result carries HTTP 200 and fixed site and title; only the status and the detail ("Thanks"
// on Ok, "HTTP 500" otherwise) follow the status asked for.
PingResult Result(PingStatus status, const std::string& server) {
    return PingResult{status, server, "http://blog/", "t", 200, status == PingStatus::Ok ? "Thanks" : "HTTP 500"};
}

TEST(RunLogKeyTest, HashIsHmacSha256OfTheWholeUrl) {
    std::array<unsigned char, RunLogKey::kBytes> bytes{};
    // Key bytes 0, 1, 2 … up to kBytes-1, a key known in advance so the digest below can be
    // checked against another HMAC-SHA256.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    // Python: hmac.new(bytes(range(32)), url, hashlib.sha256).hexdigest()
    EXPECT_EQ(RunLogKey(bytes).Hash("https://ping.blogmura.com/xmlrpc/1234567/"),
              "1a05445d46cd0b540f17d37047380577d85b33c8ffc5892e0d0cbf4148437c44");
    // One bit of the first key byte flipped (0 becomes 1): the digest must change, so the key, not
    // only the URL, feeds the hash.
    bytes[0] ^= 1;
    EXPECT_NE(RunLogKey(bytes).Hash("https://ping.blogmura.com/xmlrpc/1234567/"),
              "1a05445d46cd0b540f17d37047380577d85b33c8ffc5892e0d0cbf4148437c44");
}

class RunLogKeyFileTest : public test::InWorkDir {};

TEST_F(RunLogKeyFileTest, MadeOnFirstNeedForItsOwnerAloneAndKept) {
    // Read on a missing file is a success holding no key: the outer result is set, the inner one
    // empty, and no file appears.
    auto read = LoadRunLogKey(kRunLogKeyFileName, KeyUse::Read);
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read) << "a reader makes no key";
    EXPECT_FALSE(std::filesystem::exists(kRunLogKeyFileName));

    ::umask(0);  // even then the key is not readable by others
    // With umask 0 a file made with default permissions would be readable by others, so 0600 here
    // means Create sets the mode itself.
    auto made = LoadRunLogKey(kRunLogKeyFileName, KeyUse::Create);
    ::umask(022);
    ASSERT_TRUE(made && *made);
    EXPECT_EQ(ModeOf(kRunLogKeyFileName), 0600u);
    const std::string text = ReadFile(kRunLogKeyFileName);
    // 65 bytes: 64 hex digits and a line feed, the same shape the refusal cases below vary.
    EXPECT_EQ(text.size(), 65u);
    auto again = LoadRunLogKey(kRunLogKeyFileName, KeyUse::Read);
    ASSERT_TRUE(again && *again);
    EXPECT_EQ((*again)->Hash(kRanking), (*made)->Hash(kRanking));
    // Reading the key neither rewrites nor reformats the file.
    EXPECT_EQ(ReadFile(kRunLogKeyFileName), text);
    // Only the key file is left in the folder, so whatever Create wrote on the way is gone.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename(), kRunLogKeyFileName) << "no temporary file is left";

    // A key someone opened up is narrowed before it is used, and stays the same key.
    ASSERT_EQ(::chmod(kRunLogKeyFileName, 0644), 0);
    // Create on an existing 0644 key narrows it to 0600 in place; the equal hash shows the bytes
    // were kept, not replaced by a new key.
    auto narrowed = LoadRunLogKey(kRunLogKeyFileName, KeyUse::Create);
    ASSERT_TRUE(narrowed && *narrowed);
    EXPECT_EQ(ModeOf(kRunLogKeyFileName), 0600u);
    EXPECT_EQ((*narrowed)->Hash(kRanking), (*made)->Hash(kRanking));
}

TEST_F(RunLogKeyFileTest, WritersStartingAtOnceAgreeOnOneKey) {
    // A thread whose load failed leaves its hash empty; the size check below then catches the case
    // where every hash is empty and so equal.
    std::vector<std::string> hashes(8);
    std::vector<std::thread> writers;
    for (std::string& hash : hashes)
        writers.emplace_back([&hash] {
            // All eight threads race to create the missing file; only one key may win, and the
            // others must read it rather than write their own.
            auto key = LoadRunLogKey(kRunLogKeyFileName, KeyUse::Create);
            if (key && *key) hash = (*key)->Hash(kQuery);
        });
    for (std::thread& t : writers) t.join();
    for (const std::string& hash : hashes) EXPECT_EQ(hash, hashes.front());
    EXPECT_EQ(hashes.front().size(), 64u);
}

TEST_F(RunLogKeyFileTest, WhatIsNoKeyIsRefusedAndLeftAsItIs) {
    struct Case {
        const char* what;
        std::function<void()> make;
        FileProblem problem;
    } cases[] = {
        {"a folder", [] { std::filesystem::create_directory(kRunLogKeyFileName); }, FileProblem::NotAFile},
        {"a symlink", [] { WriteFile("elsewhere", std::string(64, 'a') + "\n");
                           // The link leads to a well-formed key and is still refused: the key
                           // path itself must be a regular file, never followed.
                           std::filesystem::create_symlink("elsewhere", kRunLogKeyFileName); }, FileProblem::NotAFile},
        {"a dangling symlink", [] { std::filesystem::create_symlink("nowhere", kRunLogKeyFileName); }, FileProblem::NotAFile},
        {"a short key", [] { WriteFile(kRunLogKeyFileName, "abcd\n"); }, FileProblem::NotValid},
        {"an empty file", [] { WriteFile(kRunLogKeyFileName, ""); }, FileProblem::NotValid},
        {"not hex", [] { WriteFile(kRunLogKeyFileName, std::string(64, 'g') + "\n"); }, FileProblem::NotValid},
        {"a longer file", [] { WriteFile(kRunLogKeyFileName, std::string(64, 'a') + "\nmore"); }, FileProblem::NotValid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all clears a folder, link or file left by the case before; the link target is
        // removed separately because removing a link leaves its target.
        std::filesystem::remove_all(kRunLogKeyFileName);
        std::filesystem::remove("elsewhere");
        c.make();
        // is_regular_file follows links, so for the symlink case this is the target's text; for a
        // folder or dangling link it stays empty.
        const std::string before = std::filesystem::is_regular_file(kRunLogKeyFileName) ? ReadFile(kRunLogKeyFileName) : "";
        // Read and Create must refuse alike with the same problem; Create must not replace what it
        // found.
        for (KeyUse use : {KeyUse::Read, KeyUse::Create}) {
            auto key = LoadRunLogKey(kRunLogKeyFileName, use);
            ASSERT_FALSE(key);
            EXPECT_EQ(key.error().problem, c.problem);
        }
        // Links and folders pass by still being there; a regular file must keep its exact bytes.
        EXPECT_TRUE(std::filesystem::is_symlink(kRunLogKeyFileName) || std::filesystem::is_directory(kRunLogKeyFileName) ||
                    ReadFile(kRunLogKeyFileName) == before);
    }
}

class MaskedRunLogTest : public test::InWorkDir {};

// Lines hold masked URLs and the hash of the whole one; health finds the server by it,
// and by the whole URL on a line written before masking.
TEST_F(MaskedRunLogTest, LinesHoldNoSecretAndHealthStillCountsEachServer) {
    // Written before masking: whole URLs, no hash.
    const std::string old =
        RunLogLine(RunLogEntry{"2026-01-01T00:00:00Z", "old1", "cli", Result(PingStatus::Ok, kRanking), {}}) + "\n" +
        RunLogLine(RunLogEntry{"2026-01-01T00:00:00Z", "old1", "cli", Result(PingStatus::Ok, kQuery), {}}) + "\n";
    // Two lines in the older form: whole URLs and an empty hash.
    WriteFile(kRunLogFileName, old);
    // Same scheme, host and path prefix as kRanking, differing only in the segment that is masked,
    // so both mask to the same text.
    const std::string other = "https://ping.blogmura.com/xmlrpc/OTHERID/";
    // Each run opens a new writer given the key path; the first creates the key. Per run: kRanking
    // fails, kQuery fails except in the third run, other succeeds.
    for (int run = 0; run < 3; ++run) {
        RunLogWriter log("cli", kRunLogFileName, kRunLogKeyFileName);
        EXPECT_TRUE(log.Append(Result(PingStatus::Error, kRanking)));
        EXPECT_TRUE(log.Append(Result(run == 2 ? PingStatus::Ok : PingStatus::Error, kQuery)));
        EXPECT_TRUE(log.Append(Result(PingStatus::Ok, other)));
        EXPECT_FALSE(log.error());
    }
    EXPECT_EQ(ModeOf(kRunLogKeyFileName), 0600u);
    const std::string text = ReadFile(kRunLogFileName);
    // The file still starts with the old lines untouched: writers only append.
    ASSERT_EQ(text.rfind(old, 0), 0u);
    // Only the new lines are searched for the hidden parts, since the old ones hold whole URLs by
    // design.
    const std::string written = text.substr(old.size());
    for (const char* secret : {"SECRETID", "SECRETQ", "OTHERID"})
        EXPECT_EQ(written.find(secret), std::string::npos) << secret << " in\n" << written;
    // A path-style URL keeps its scheme and host, then "/…".
    EXPECT_NE(written.find("\"server\":\"https://ping.blogmura.com/…\""), std::string::npos) << written;
    // A query URL keeps its path up to the "?", then "…".
    EXPECT_NE(written.find("\"server\":\"http://rpc.example.com/RPC2?…\""), std::string::npos) << written;

    auto key = LoadRunLogKey(kRunLogKeyFileName, KeyUse::Read);
    ASSERT_TRUE(key && *key);
    const std::vector<RunLogEntry> entries = ReadLastRuns(100, kRunLogFileName).value();
    // 2 old lines + 3 runs × 3 lines = 11, all within the 100 runs asked for.
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries.back().serverHash, (*key)->Hash(other));
    // The first entry is an old line, written with no hash.
    EXPECT_TRUE(entries.front().serverHash.empty());

    // With the key, masked lines are matched by the hash of each whole URL and old lines by the
    // URL itself.
    const std::vector<ServerHealth> health = HealthOfServers({kRanking, kQuery, other}, entries, &**key);
    EXPECT_EQ(health[0].lastOk, "2026-01-01T00:00:00Z") << "the old line counts for its server";
    // One old success, then three failures: runsNotOk counts the failing runs after the latest
    // success.
    EXPECT_EQ(health[0].runsNotOk, 3);
    // If lines were matched by masked URL, other's three successes would count for kRanking;
    // matching by hash keeps them apart.
    EXPECT_TRUE(health[0].dead()) << "two ranking sites' lines share a masked URL but not a hash";
    // kQuery failed twice and then succeeded in the last run, so the count after its latest
    // success is 0.
    EXPECT_EQ(health[1].runsNotOk, 0);
    EXPECT_EQ(health[2].runsNotOk, 0);
    // MaskedResult gives the masked server to show, whichever form the last result holds.
    EXPECT_EQ(MaskedResult(health[0].last).server, "https://ping.blogmura.com/…");

    // Without the key only whole URLs count: the old lines, never a masked one.
    const std::vector<ServerHealth> keyless = HealthOfServers({kRanking, other}, entries);
    // Without the key no masked line can be matched, so only the old success counts and there are
    // no failures after it.
    EXPECT_EQ(keyless[0].runsNotOk, 0);
    EXPECT_EQ(keyless[0].lastOk, "2026-01-01T00:00:00Z");
    // other appears only on masked lines, so without the key it has no success at all.
    EXPECT_FALSE(keyless[1].lastOk);
}

TEST_F(MaskedRunLogTest, WithoutAUsableKeyLinesAreStillWrittenMaskedAndTheProblemIsTold) {
    // A folder where the key should be makes the key unusable.
    std::filesystem::create_directory(kRunLogKeyFileName);
    RunLogWriter log("window", kRunLogFileName, kRunLogKeyFileName);
    // The line is still appended; the problem is reported through error(), which names the key
    // path.
    EXPECT_TRUE(log.Append(Result(PingStatus::Ok, kRanking)));
    ASSERT_TRUE(log.error());
    EXPECT_NE(log.error()->find(kRunLogKeyFileName), std::string::npos) << *log.error();
    const std::string text = ReadFile(kRunLogFileName);
    EXPECT_EQ(text.find("SECRETID"), std::string::npos) << text;
    // With no key there is no hash, so the field is left out rather than written empty.
    EXPECT_EQ(text.find("server_hash"), std::string::npos) << text;
    EXPECT_NE(text.find("https://ping.blogmura.com/…"), std::string::npos) << text;
}

}  // namespace
}  // namespace corvalle
