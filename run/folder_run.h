// One ping run in the working folder, for the window and the command line alike: it
// holds the folder's run lock from its start to its end (waits included), rotates the
// run log under that lock, reads "ping.txt" anew and opens the run log.
// A dry run opens no log, so it leaves the folder exactly as it found it.
#pragma once

#include "blog_sender.h"
#include "file_lock.h"
#include "run_log.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace corvalle {

struct RunRefusal {
    enum class Reason {
        Busy,        // another run holds the folder
        NoLock,      // the folder cannot be locked
        ServerFile,  // "ping.txt" is there but cannot be read
    };
    Reason reason;
    std::string message;  // the cause, for the caller's own words
};

struct FolderRunOptions {
    bool dryRun = false;  // no log opened or rotated: log() is null
    // A folder that cannot be locked is not refused: the run goes on unlocked (and
    // rotates no log), and lockProblem() says why.
    bool goOnUnlocked = false;
};

class FolderRun {
public:
    // Starts a run in `folder`; `via` is "window" or "cli". Nothing waits: a folder
    // where another run goes on is refused at once.
    static std::variant<std::unique_ptr<FolderRun>, RunRefusal> Begin(const Folder& folder, const std::string& via,
                                                                      FolderRunOptions options = {});

    // Shared, so that sends still in flight when the run ends can finish their lines.
    const std::shared_ptr<const PingServers>& servers() const { return servers_; }
    const std::shared_ptr<RunLogWriter>& log() const { return log_; }
    // Why the run holds no lock, when it went on without one.
    const std::optional<std::string>& lockProblem() const { return lockProblem_; }

private:
    FolderRun() = default;

    FileLock lock_;
    std::shared_ptr<const PingServers> servers_;
    std::shared_ptr<RunLogWriter> log_;
    std::optional<std::string> lockProblem_;
};

}  // namespace corvalle
