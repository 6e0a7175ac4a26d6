#include "folder_run.h"

#include "server_list.h"

namespace corvalle {

std::variant<std::unique_ptr<FolderRun>, RunRefusal> FolderRun::Begin(const Folder& folder, const std::string& via,
                                                                      FolderRunOptions options) {
    // The folder itself is locked, which works where it cannot be written and does not
    // stand in the way of writers of the blog file.
    FileLock lock = LockPath(folder.root(), LockWait::DontBlock);
    if (lock.busy) return RunRefusal{RunRefusal::Reason::Busy, lock.error};
    if (!lock && !options.goOnUnlocked) return RunRefusal{RunRefusal::Reason::NoLock, lock.error};
    std::vector<std::string> urls;
    if (auto loaded = LoadPingServers(urls, folder.servers()); !loaded)
        return RunRefusal{RunRefusal::Reason::ServerFile, FileFailureText(loaded.error())};

    std::unique_ptr<FolderRun> run(new FolderRun);
    if (!lock) run->lockProblem_ = "no run lock: " + lock.error;
    run->lock_ = std::move(lock);
    run->servers_ = std::make_shared<const PingServers>(std::move(urls));
    if (options.dryRun) return run;
    // Only the holder of the lock rotates, so two runs never rotate at once.
    if (run->lock_) RotateRunLog(folder.runLog());
    run->log_ = std::make_shared<RunLogWriter>(via, folder.runLog());
    return run;
}

}  // namespace corvalle
