// A named pipe in the place of one of the working folder's files: every reader and
// writer of that file refuses it at once, says what stands there, and leaves it as it
// is. Opening a pipe the usual way waits for ever for its other end, so each operation
// runs on a thread of its own; one still waiting after a generous bound fails, and the
// test then opens the pipe's other end to let it go.
#include "atomic_file.h"
#include "folder.h"
#include "blog_file.h"
#include "response_capture.h"
#include "run_log.h"
#include "server_list.h"
#include "support/file_result.h"
#include "support/work_dir.h"
#include "toolinfo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>

namespace corvalle {
namespace {

namespace fs = std::filesystem;

struct Operation {
    const char* name;
    const char* file;
    bool namesThePipe;  // its message says a named pipe stands there
    std::function<std::optional<std::string>()> run;  // why it refused, or nothing
};

std::optional<std::string> Refusal(const std::string& error) {
    return error.empty() ? std::nullopt : std::optional<std::string>(error);
}

class NamedPipeTest : public test::InWorkDir {};

TEST_F(NamedPipeTest, EveryFileOfTheFolderRefusesANamedPipeAtOnce) {
    const Operation operations[] = {
        {"BlogList::Load", kBlogFileName, true, [] { BlogList list; return test::Why(list.Load(kBlogFileName)); }},
        {"UpdateBlogFile", kBlogFileName, true,
         [] {
             BlogList list;
             return test::Why(UpdateBlogFile(kBlogFileName, list, [](BlogList& l) { return !l.Add("http://a/", "a"); }));
         }},
        {"WriteFileAtomically", kBlogFileName, true, [] { return test::Why(WriteFileAtomically(kBlogFileName, "bytes")); }},
        {"LoadPingServers", kServerFileName, true,
         [] {
             std::vector<std::string> servers;
             return test::Why(LoadPingServers(servers, kServerFileName));
         }},
        {"LoadToolInfo", kToolInfoFileName, false,
         []() -> std::optional<std::string> {
             auto loaded = LoadToolInfo(kToolInfoFileName);
             if (!loaded) return std::string(StartupProblemText(loaded.error()));
             return std::nullopt;
         }},
        {"RunLogWriter", kRunLogFileName, true, [] { return RunLogWriter("cli", kRunLogFileName).error(); }},
        {"ReadLastRuns", kRunLogFileName, true,
         [] {
             auto read = ReadLastRuns(1, kRunLogFileName);
             return Refusal(read ? std::string() : FileFailureText(read.error()));
         }},
        {"CaptureResponse", kScratchFileName, true,
         [] {
             std::string result;
             HttpOutcome outcome = CaptureResponse(
                 kScratchFileName, [](const BodySink& sink) {
                     HttpOutcome answered;
                     answered.status = 200;
                     if (!sink("body")) answered = HttpOutcome::Failure(TransferError::SinkFailed, "refused", 200);
                     return answered;
                 },
                 result);
             return outcome ? std::nullopt : std::optional<std::string>(outcome.message);
         }},
    };
    // A writer let go by the other end's closing must not end the test with SIGPIPE.
    struct IgnoredSigpipe {
        void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
        ~IgnoredSigpipe() { std::signal(SIGPIPE, previous); }
    } ignored;
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        fs::remove(op.file);
        ASSERT_EQ(::mkfifo(op.file, 0600), 0);
        auto running = std::async(std::launch::async, op.run);
        if (running.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            const int end = ::open(op.file, O_RDWR | O_NONBLOCK | O_CLOEXEC);
            ::close(end);
            running.wait();
            FAIL() << "it waited for the pipe's other end";
        }
        const std::optional<std::string> refusal = running.get();
        ASSERT_TRUE(refusal) << "a named pipe is not taken for the file";
        if (op.namesThePipe) {
            EXPECT_NE(refusal->find("a named pipe"), std::string::npos) << *refusal;
        }
        EXPECT_TRUE(fs::is_fifo(op.file)) << "the pipe is left as it is";
        fs::remove(op.file);
    }
}

}  // namespace
}  // namespace corvalle
