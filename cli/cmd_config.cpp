/*
 * Reads and writes the announcement settings in announce.json. With no argument it prints every
 * key of kSettingKeys as KEY=VALUE; with one it prints that key's value; with two it checks the
 * text through SettingFromText and stores it. Writing goes through ChangeAnnounceFile with a
 * callback that changes only that one setting, and reading goes through AnnounceFile::Read. Usage
 * and value errors exit 2 and file failures exit 1.
 */
#include "commands.h"

#include "announce_file.h"

#include <iostream>

namespace corvalle::cli {

namespace {
constexpr const char* kHelp =
    "Usage: corvalle-cli config                 print every setting as KEY=VALUE\n"
    "       corvalle-cli config KEY             print the value of KEY\n"
    "       corvalle-cli config KEY VALUE       set KEY to VALUE\n"
    "\n"
    "The announcement settings of announce.json in the working folder:\n"
    "  indexnow.endpoint   where IndexNow submissions go: an absolute http(s) URL\n"
    "                      (default https://api.indexnow.org/indexnow)\n"
    "  ping.extended       true or false: try weblogUpdates.extendedPing first (default true)\n"
    "  ping.min-interval   minutes before a target is announced to again, 0 to 1440\n"
    "                      (default 15)\n"
    "  window.news-only    true or false: the window announces only news (its check box\n"
    "                      「新着があるときだけ送信」; default false)\n"
    "An unknown key or a value of the wrong kind exits 2; a file that cannot be read\n"
    "exits 1 and is left as it is.\n";
}

int RunConfig(const Context& cx, const Args& args) {
    int status = 0;
    // The value may begin with '-' (a negative number is refused as a value, not as an option).
    auto parsed = ParseOrFail(cx, "config", args, {}, kHelp, status, OptionPlacement::BeforeFirst);
    if (!parsed) return status;
    const Args& a = parsed->positional;
    if (a.size() > 2) {
        std::cerr << kHelp;
        return cx.Fail(2, "config: too many arguments");
    }
    // The value is converted and checked before the file is opened, so a refused value exits 2 and
    // never touches announce.json.
    if (a.size() == 2) {
        SettingValue value = SettingFromText(a[0], a[1]);
        if (!value) return cx.Fail(2, "config: " + value.message);
        AnnounceFile announce;
        auto written = ChangeAnnounceFile(cx.folder().announce(), announce, [&](AnnounceFile& file) {
            file.SetSetting(a[0], value.value);
            return true;
        });
        if (!written) return cx.Fail(1, "config: " + written.error().message);
        return 0;
    }
    // An unknown key is refused before the file is read, so it exits 2 even when announce.json
    // cannot be read.
    if (a.size() == 1 && !IsSettingKey(a[0])) return cx.Fail(2, "config: there is no setting " + a[0]);
    auto loaded = AnnounceFile::Read(cx.folder().announce());
    if (!loaded) return cx.Fail(1, "config: " + loaded.error().message);
    AnnounceFile announce = std::move(*loaded);
    if (a.size() == 1) {
        std::cout << SettingText(announce.Setting(a[0])) << '\n';
        return 0;
    }
    // The listing follows the order of kSettingKeys, not the order of the keys in the file, and it
    // prints a value for every key.
    for (std::string_view key : kSettingKeys) std::cout << key << '=' << SettingText(announce.Setting(key)) << '\n';
    return 0;
}

}  // namespace corvalle::cli
