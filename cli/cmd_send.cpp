/*
 * Sends a single weblogUpdates.ping built from command-line arguments. The UTF-8 site URL and
 * title are converted to Shift_JIS, and the title is further passed through EncodeTitle.
 * SendPingWithOutcome then exchanges them with the server through the folder's scratch file. The
 * answer is printed even when the exchange failed, and only after that is the failure reported
 * with exit 1.
 */
#include "commands.h"

#include "codepage.h"
#include "ping_request.h"
#include "title_encoding.h"

#include <iostream>

namespace corvalle::cli {

namespace {
constexpr const char* kHelp =
    "Usage: corvalle-cli send --server URL --site URL --title TEXT\n"
    "\n"
    "Sends one weblogUpdates.ping to one server, exactly as the window does, and prints\n"
    "the server's answer (line feeds removed) on stdout, with its other control\n"
    "characters shown as \\xNN and bytes that are not UTF-8 as U+FFFD. The site URL and\n"
    "the title are given in UTF-8 and sent as the window stores them (Shift_JIS). The\n"
    "answer passes, exactly, through the scratch file TempHtml.txt in the current folder,\n"
    "as in the window.\n"
    "\n"
    "Exit status: 0 when the exchange completed (whatever the server answered),\n"
    "1 when it failed (the reason on stderr), 2 for bad arguments.\n";
}

int RunSend(const Context& cx, const Args& args) {
    int status = 0;
    auto parsed = ParseOrFail(cx, "send", args, {{"server", 0, true}, {"site", 0, true}, {"title", 0, true}}, kHelp, status);
    if (!parsed) return status;
    if (!parsed->positional.empty()) return cx.Fail(2, "send: unexpected argument '" + parsed->positional[0] + "'");
    auto server = parsed->Value("server"), site = parsed->Value("site"), title = parsed->Value("title");
    // All three options must be present; a present but empty value is not refused here.
    if (!server || !site || !title) return cx.Fail(2, "send: --server, --site and --title are required");

    // Both conversions run before anything is sent, so text Shift_JIS cannot hold exits 2 with no
    // network exchange.
    auto siteCp932 = Utf8ToCp932(*site);
    if (!siteCp932) return cx.Fail(2, "send: the site URL holds a character Shift_JIS cannot represent");
    auto titleCp932 = Utf8ToCp932(*title);
    if (!titleCp932) return cx.Fail(2, "send: the title holds a character Shift_JIS cannot represent");

    std::string result;
    HttpOutcome outcome = SendPingWithOutcome(cx.folder().scratch(), *server, *siteCp932, EncodeTitle(*titleCp932), result);
    // The answer is printed before the outcome is checked, so a failed exchange still shows
    // whatever text was collected into result.
    std::cout << ShownSafely(result) << '\n';
    if (!outcome) return cx.Fail(1, "send: " + outcome.message);
    return 0;
}

}  // namespace corvalle::cli
