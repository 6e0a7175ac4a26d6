// Where the window works: the folder given, the current folder when it holds the tool
// information (a folder copied from Windows, say), or the per-user folder, made and
// seeded from the installed data folder on first start.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvalle {

struct WorkFolder {
    std::filesystem::path folder;
    bool seeded = false;        // the per-user folder was made just now
    std::optional<std::string> error;  // the folder cannot be used (UTF-8)
};

// Reads an environment variable; null when unset.
using EnvLookup = std::function<const char*(const char*)>;

// The per-user folder: $XDG_DATA_HOME/corvalle, or ~/.local/share/corvalle when
// XDG_DATA_HOME is unset or not absolute.
std::filesystem::path PerUserFolder(const EnvLookup& env);

// `argument`: the FOLDER the user named, if any. `seedFolder` holds the distributor's
// "toolinfo.dat" and a starter "ping.txt", copied into a per-user folder that is made
// now; an existing per-user folder is left as it is.
WorkFolder ChooseWorkFolder(const std::optional<std::string>& argument, const std::filesystem::path& current,
                            const EnvLookup& env, const std::filesystem::path& seedFolder);

}  // namespace corvalle
