#include "work_folder.h"

#include "server_list.h"
#include "toolinfo.h"

namespace corvalle {

namespace fs = std::filesystem;

fs::path PerUserFolder(const EnvLookup& env) {
    const char* dataHome = env("XDG_DATA_HOME");
    if (dataHome && *dataHome && fs::path(dataHome).is_absolute()) return fs::path(dataHome) / "corvalle";
    const char* home = env("HOME");
    return fs::path(home && *home ? home : "/") / ".local" / "share" / "corvalle";
}

WorkFolder ChooseWorkFolder(const std::optional<std::string>& argument, const fs::path& current, const EnvLookup& env,
                            const fs::path& seedFolder) {
    std::error_code ec;
    if (argument) {
        fs::path folder = fs::absolute(current / *argument, ec);
        if (!fs::is_directory(folder, ec)) return {folder, false, "フォルダが見つかりません: " + folder.string()};
        return {folder, false, std::nullopt};
    }
    if (fs::exists(current / kToolInfoFileName, ec)) return {current, false, std::nullopt};

    const fs::path folder = PerUserFolder(env);
    if (fs::is_directory(folder, ec)) return {folder, false, std::nullopt};
    if (!fs::create_directories(folder, ec) && ec)
        return {folder, false, "フォルダを作れません: " + folder.string() + ": " + ec.message()};
    fs::permissions(folder, fs::perms::owner_all, ec);
    for (const char* name : {kToolInfoFileName, kServerFileName}) {
        fs::copy_file(seedFolder / name, folder / name, fs::copy_options::skip_existing, ec);
        if (!ec) fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    return {folder, true, std::nullopt};
}

}  // namespace corvalle
