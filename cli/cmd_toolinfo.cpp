/*
 * Implements the toolinfo subcommand. RunToolInfo parses the three value options and sends
 * "create" to Create or "show" to Show. Create converts each given text from UTF-8 to Shift_JIS,
 * builds the record with MakeToolInfo and writes its scrambled bytes atomically. Show loads the
 * file, prints its fields back in UTF-8 and then reports a start page that CheckStartPage rejects.
 * Each failure passes through Context::Fail, so the error line names the working folder.
 */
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

int Create(const Context& cx, const ParsedArgs& parsed) {
    // Slots match `names` by index: 0 title, 1 start page, 2 message. An option that was not given
    // stays empty.
    std::optional<std::string> fields[3];
    const char* names[3] = {"title", "start-page", "message"};
    for (int i = 0; i < 3; ++i) {
        auto value = parsed.Value(names[i]);
        if (!value) continue;
        // Conversion is checked inside the loop, before the required-options check. A bad
        // character in --message is therefore reported even when --title is missing.
        fields[i] = Utf8ToCp932(*value);
        if (!fields[i])
            return cx.Fail(2, std::string("toolinfo create: --") + names[i] + " holds a character Shift_JIS cannot represent");
    }
    if (!fields[0] || !fields[1]) return cx.Fail(2, "toolinfo create: --title and --start-page are required");
    auto made = MakeToolInfo(*fields[0], *fields[1], fields[2]);
    // MakeToolInfo yields either the record or the name of the field that does not fit, giving
    // e.g. "the title is too long".
    if (auto* field = std::get_if<std::string>(&made)) return cx.Fail(2, "toolinfo create: the " + *field + " is too long");
    // A write failure exits 1, unlike bad input, which exits 2.
    if (auto written = WriteFileAtomically(cx.folder().toolInfo(), ScrambledBytes(std::get<TOOLINFO>(made))); !written)
        return cx.Fail(1, "toolinfo create: " + FileFailureText(written.error()));
    return 0;
}

int Show(const Context& cx) {
    auto loaded = LoadToolInfo(cx.folder().toolInfo());
    if (!loaded) return cx.Fail(ExitStatusOf(loaded.error()), std::string(StartupProblemText(loaded.error())));
    const TOOLINFO& info = *loaded;
    std::cout << "title\t" << ShownSafely(Cp932ToUtf8(ToolInfoTitle(info))) << '\n'
              << "start page\t" << ShownSafely(Cp932ToUtf8(ToolInfoStartPage(info))) << '\n'
              << "message flag\t" << info.nMessageFlag << '\n'
              << "message\t" << ShownSafely(Cp932ToUtf8(ToolInfoMessage(info))) << '\n';
    // The fields are printed first, so a rejected start page is still shown before its failure
    // message and exit status.
    if (auto problem = CheckStartPage(info)) return cx.Fail(ExitStatusOf(*problem), std::string(StartupProblemText(*problem)));
    return 0;
}
}  // namespace

int RunToolInfo(const Context& cx, const Args& args) {
    int status = 0;
    // None of the three options has a short form, and each takes a value. A null result means
    // either a bad option (status 2) or --help (status 0).
    auto parsed = ParseOrFail(cx, "toolinfo", args,
                              {{"title", 0, true}, {"start-page", 0, true}, {"message", 0, true}}, kHelp, status);
    if (!parsed) return status;
    const Args& a = parsed->positional;
    if (a.size() == 1 && a[0] == "create") return Create(cx, *parsed);
    // "show" takes no options: giving any of the three falls through to the usage error.
    if (a.size() == 1 && a[0] == "show" && parsed->values.empty()) return Show(cx);
    std::cerr << kHelp;
    return cx.Fail(2, "toolinfo: unknown or incomplete arguments");
}

}  // namespace corvalle::cli
