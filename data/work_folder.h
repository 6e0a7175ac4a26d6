// Where the programs work. The window: the folder given, the current folder when it
// holds the tool information (a folder copied from Windows, say), or the per-user
// folder. The command line: the folder given with -C, the current folder when it holds
// the blog file, or the same per-user folder. Each program makes the per-user folder
// when it is missing and seeds the files it needs that are missing there, never
// writing over one; the window does the same in a folder given that holds no tool
// information yet.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// Why the folder cannot be worked in. Each program words it in its own language,
// naming WorkFolder::folder.
struct FolderProblem {
    enum class Kind {
        Missing,       // the folder named does not exist (or is no folder)
        CannotCreate,  // the per-user folder is missing and cannot be made
    };
    Kind kind;
    std::string detail;  // the system's reason, when it gave one
};

struct WorkFolder {
    std::filesystem::path folder;
    bool seeded = false;  // a file was seeded into the per-user folder just now
    std::optional<FolderProblem> problem;
};

// Reads an environment variable; null when unset.
using EnvLookup = std::function<const char*(const char*)>;

// The per-user folder: $XDG_DATA_HOME/corvalle, or ~/.local/share/corvalle when
// XDG_DATA_HOME is unset or not absolute.
std::filesystem::path PerUserFolder(const EnvLookup& env);

// The window's folder. `argument`: the FOLDER the user named, if any. `seedFolder` holds
// the distributor's "toolinfo.dat" and a starter "ping.txt", copied into the per-user
// folder when missing there, and into a named folder when it has no "toolinfo.dat"
// (a named folder holding one is used as it is).
WorkFolder ChooseWorkFolder(const std::optional<std::string>& argument, const std::filesystem::path& current,
                            const EnvLookup& env, const std::filesystem::path& seedFolder);

// The command line's folder. `argument`: the DIR of -C, if any. A per-user folder
// without "ping.txt" gets one holding `starterServers`.
WorkFolder ChooseCliFolder(const std::optional<std::string>& argument, const std::filesystem::path& current,
                           const EnvLookup& env, std::string_view starterServers);

}  // namespace corvalle
