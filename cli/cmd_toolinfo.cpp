#include "commands.h"

#include "atomic_file.h"
#include "codepage.h"
#include "toolinfo.h"

#include <iostream>
#include <optional>

namespace corvalle::cli {

namespace {
constexpr const char* kHelp =
    "Usage: corvalle-cli toolinfo create --title T --start-page URL [--message M]\n"
    "       corvalle-cli toolinfo show\n"
    "\n"
    "create writes toolinfo.dat in the current folder (2832 scrambled bytes): the window\n"
    "title, the start page shown in the browser pane and, with --message, a message shown\n"
    "at every start. Texts are UTF-8 and stored as Shift_JIS; the title may take 259\n"
    "bytes, the start page 255 and the message 2047.\n"
    "show prints the fields, or the window's start-up failure message on stderr with\n"
    "its exit status (1 or 255).\n";

int Create(const Args& args) {
    std::optional<std::string> title, startPage, message;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string value;
        if (!TakeValue(args, i, value)) return Fail(2, "toolinfo create: " + args[i] + " needs a value");
        std::optional<std::string> cp932 = Utf8ToCp932(value);
        const std::string& name = args[i - 1];
        if (!cp932) return Fail(2, "toolinfo create: " + name + " holds a character Shift_JIS cannot represent");
        if (name == "--title") title = cp932;
        else if (name == "--start-page") startPage = cp932;
        else if (name == "--message") message = cp932;
        else return Fail(2, "toolinfo create: unknown argument '" + name + "'");
    }
    if (!title || !startPage) return Fail(2, "toolinfo create: --title and --start-page are required");
    auto made = MakeToolInfo(*title, *startPage, message);
    if (auto* field = std::get_if<std::string>(&made)) return Fail(2, "toolinfo create: the " + *field + " is too long");
    if (auto error = WriteFileAtomically(kToolInfoFileName, ScrambledBytes(std::get<TOOLINFO>(made))))
        return Fail(1, "toolinfo create: " + *error);
    return 0;
}

int Show() {
    auto loaded = LoadToolInfo();
    if (auto* failure = std::get_if<StartupFailure>(&loaded)) {
        std::cerr << failure->message << '\n';
        return failure->exitStatus;
    }
    const TOOLINFO& info = std::get<TOOLINFO>(loaded);
    std::cout << "title\t" << Cp932ToUtf8(ToolInfoTitle(info)) << '\n'
              << "start page\t" << Cp932ToUtf8(ToolInfoStartPage(info)) << '\n'
              << "message flag\t" << info.nMessageFlag << '\n'
              << "message\t" << Cp932ToUtf8(ToolInfoMessage(info)) << '\n';
    if (auto failure = CheckStartPage(info)) {
        std::cerr << failure->message << '\n';
        return failure->exitStatus;
    }
    return 0;
}
}  // namespace

int RunToolInfo(const Args& args) {
    if (WantsHelp(args)) {
        std::cout << kHelp;
        return 0;
    }
    if (!args.empty() && args[0] == "create") return Create(args);
    if (args.size() == 1 && args[0] == "show") return Show();
    std::cerr << kHelp;
    return Fail(2, "toolinfo: unknown or incomplete arguments");
}

}  // namespace corvalle::cli
