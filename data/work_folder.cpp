#include "work_folder.h"

#include "blog_list.h"
#include "server_list.h"
#include "toolinfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace corvalle {

namespace fs = std::filesystem;

namespace {

// The folder named on the command line, which must be there.
WorkFolder Named(const std::string& argument, const fs::path& current) {
    std::error_code ec;
    fs::path folder = fs::absolute(current / argument, ec);
    if (!fs::is_directory(folder, ec)) return {folder, false, FolderProblem{FolderProblem::Kind::Missing, ""}};
    return {folder, false, std::nullopt};
}

// The per-user folder, made (for its owner alone) when missing.
WorkFolder PerUser(const EnvLookup& env) {
    const fs::path folder = PerUserFolder(env);
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return {folder, false, std::nullopt};
    if (!fs::create_directories(folder, ec) && ec)
        return {folder, false, FolderProblem{FolderProblem::Kind::CannotCreate, ec.message()}};
    fs::permissions(folder, fs::perms::owner_all, ec);
    return {folder, false, std::nullopt};
}

// Makes `file` with `bytes` when nothing of that name is there; true when it did.
bool SeedWhenMissing(const fs::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;  // there already (or not makeable: the program says so when it reads it)
    bool whole = true;
    for (std::string_view rest = bytes; !rest.empty() && whole;) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        whole = n > 0;
        if (whole) rest.remove_prefix(static_cast<std::size_t>(n));
    }
    whole = ::fsync(fd) == 0 && whole;
    ::close(fd);
    if (!whole) ::unlink(file.c_str());
    return whole;
}

std::string Contents(const fs::path& file) {
    std::string bytes;
    if (FILE* in = std::fopen(file.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
        std::fclose(in);
    }
    return bytes;
}

}  // namespace

fs::path PerUserFolder(const EnvLookup& env) {
    const char* dataHome = env("XDG_DATA_HOME");
    if (dataHome && *dataHome && fs::path(dataHome).is_absolute()) return fs::path(dataHome) / "corvalle";
    const char* home = env("HOME");
    return fs::path(home && *home ? home : "/") / ".local" / "share" / "corvalle";
}

namespace {

// Copies each of the window's starter files that `work` lacks from `seedFolder`.
void SeedWindowFiles(WorkFolder& work, const fs::path& seedFolder) {
    std::error_code ec;
    for (const char* name : {kToolInfoFileName, kServerFileName}) {
        if (fs::exists(work.folder / name, ec) || !fs::exists(seedFolder / name, ec)) continue;
        work.seeded = SeedWhenMissing(work.folder / name, Contents(seedFolder / name)) || work.seeded;
    }
}

}  // namespace

WorkFolder ChooseWorkFolder(const std::optional<std::string>& argument, const fs::path& current, const EnvLookup& env,
                            const fs::path& seedFolder) {
    std::error_code ec;
    if (argument) {
        WorkFolder named = Named(*argument, current);
        // A folder of the user's own that the window has never worked in (a new one, or
        // one the command line made) gets the starter files; one holding toolinfo.dat,
        // as every folder made on Windows does, is left exactly as it is.
        if (!named.problem && !fs::exists(named.folder / kToolInfoFileName, ec)) SeedWindowFiles(named, seedFolder);
        return named;
    }
    if (fs::exists(current / kToolInfoFileName, ec)) return {current, false, std::nullopt};
    WorkFolder work = PerUser(env);
    if (work.problem) return work;
    SeedWindowFiles(work, seedFolder);
    return work;
}

WorkFolder ChooseCliFolder(const std::optional<std::string>& argument, const fs::path& current, const EnvLookup& env,
                           std::string_view starterServers) {
    if (argument) return Named(*argument, current);
    std::error_code ec;
    if (fs::exists(current / kBlogFileName, ec)) return {current, false, std::nullopt};
    WorkFolder work = PerUser(env);
    if (work.problem) return work;
    if (!fs::exists(work.folder / kServerFileName, ec))
        work.seeded = SeedWhenMissing(work.folder / kServerFileName, starterServers);
    return work;
}

}  // namespace corvalle
