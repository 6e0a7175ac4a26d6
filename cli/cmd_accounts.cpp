/*
 * Runs `corvalle-cli accounts`: RunAccounts parses the options once, picks the subcommand by the
 * first positional word and hands the parse to Add, List, Test or Remove. Add checks the account
 * fields, then reads the secret from standard input and saves both through SaveAccount with a
 * CredentialStore taken from the environment. List, Test and Remove use that same store with
 * announce.json. Each handler returns an exit status and reports through cx.Fail: 2 for usage, 1
 * for file errors and refusals, and 75 in Test for a network failure that is transient.
 */
#include "commands.h"

#include "account_check.h"
#include "account_edit.h"
#include "announce_file.h"

#include <termios.h>
#include <unistd.h>

#include <ctime>
#include <iostream>

namespace corvalle::cli {

namespace {
// Printed before the usage error in Add and RunAccounts, and handed to ParseOrFail.
constexpr const char* kHelp =
    "Usage: corvalle-cli accounts [list]\n"
    "       corvalle-cli accounts add mastodon NAME --instance URL   < TOKEN\n"
    "       corvalle-cli accounts add bluesky NAME --handle H [--pds URL]   < APP-PASSWORD\n"
    "       corvalle-cli accounts test NAME [--timeout S]\n"
    "       corvalle-cli accounts remove NAME\n"
    "\n"
    "The Mastodon and Bluesky accounts blogs may post to. (Posting itself does not take\n"
    "part in runs yet.) An account is kept in announce.json by NAME (1 to 64 letters,\n"
    "digits, '.', '_' or '-'); its secret never is.\n"
    "\n"
    "add reads the secret from standard input, never from the arguments: a Mastodon\n"
    "access token with the scope write:statuses, or a Bluesky app password (Settings,\n"
    "App passwords). On a terminal it asks without echoing. --pds defaults to\n"
    "https://bsky.social. Adding a NAME that exists replaces it. The secret goes to the\n"
    "desktop's Secret Service when the session bus offers one, else to\n"
    "$XDG_CONFIG_HOME/corvalle/credentials (~/.config), mode 0600; that file is refused\n"
    "when others may read it or it belongs to another user. Under systemd, a credential\n"
    "passed with LoadCredential=NAME:PATH is used first.\n"
    "\n"
    "list prints NAME<TAB>KIND<TAB>WHERE<TAB>SECRET: WHERE is the instance, or the handle\n"
    "and PDS; SECRET is where the secret is found (systemd, secret-service, file) or\n"
    "'missing'.\n"
    "\n"
    "test proves the secret: Mastodon's verify_credentials, or a Bluesky session (the\n"
    "stored one refreshed, else a new one, kept for the next use). It prints\n"
    "ok<TAB>NAME<TAB>WHO. Exit status: 0 ok, 1 a refused secret or a file error, 2 bad\n"
    "usage or no such account, 75 when the network failed for now (try again later).\n";

// Yields nullopt past the end; callers still check the exact count of words themselves.
std::optional<std::string> FindNamed(const Args& args, std::size_t at) {
    return at < args.size() ? std::optional<std::string>(args[at]) : std::nullopt;
}

// The secret from standard input: one line, its line end taken off; on a terminal it is
// asked for without echo.
std::optional<std::string> ReadSecret(const std::string& prompt) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    // The prompt and the no-echo mode happen only when the terminal settings could be read; piped
    // input gets neither.
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::cerr << prompt << std::flush;
        // Only ECHO is cleared, so line editing stays on and getline still returns at Enter;
        // TCSAFLUSH drops any input typed before the switch.
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string secret;
    // Fails only when nothing at all could be read; an empty line counts as read and yields an
    // empty string.
    const bool read = static_cast<bool>(std::getline(std::cin, secret)) || !secret.empty();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the newline is written here.
        std::cerr << '\n';
    }
    if (!read) return std::nullopt;
    // Takes off the carriage return of a CRLF line end, e.g. "abc\r\n" gives "abc".
    if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    return secret;
}

// The option a field came from, for the command line's words.
const char* OptionOf(AccountField field) {
    // Name has no option because NAME is positional, so it gets no prefix.
    switch (field) {
        case AccountField::Instance: return "--instance: ";
        case AccountField::Handle: return "--handle: ";
        case AccountField::Pds: return "--pds: ";
        case AccountField::Name: break;
    }
    return "";
}

int Add(const Context& cx, const ParsedArgs& parsed) {
    const Args& a = parsed.positional;
    // a[0] is "add", a[1] the kind and a[2] the NAME, so exactly three words are required.
    const auto kind = a.size() > 1 ? AccountKindFrom(a[1]) : std::nullopt;
    if (a.size() != 3 || !kind) {
        std::cerr << kHelp;
        return cx.Fail(2, "accounts add: give mastodon or bluesky and a NAME");
    }
    AccountInput input;
    input.kind = *kind;
    input.name = a[2];
    if (input.kind == AccountKind::Mastodon) {
        const auto instance = parsed.Value("instance");
        // Options of the other kind are refused rather than ignored.
        if (!instance || parsed.Has("handle") || parsed.Has("pds"))
            return cx.Fail(2, "accounts add mastodon: give --instance URL (and neither --handle nor --pds)");
        input.instance = *instance;
    } else {
        const auto handle = parsed.Value("handle");
        if (!handle || parsed.Has("instance"))
            return cx.Fail(2, "accounts add bluesky: give --handle H (and not --instance)");
        input.handle = *handle;
        // --pds is optional and falls back to kDefaultPds.
        input.pds = parsed.Value("pds").value_or(std::string(kDefaultPds));
    }
    // The fields are checked before the secret is asked for.
    const auto account = CheckAccountInput(input);
    // The prefix names the offending option, e.g. "accounts add: --handle: " followed by the
    // reason.
    if (!account) return cx.Fail(2, std::string("accounts add: ") + OptionOf(account.error().field) + account.error().why);
    const char* what = input.kind == AccountKind::Mastodon ? "access token" : "app password";
    const auto secret = ReadSecret(std::string("The ") + what + " of " + input.name + ": ");
    // End of input and a secret that is not plain both give status 2.
    if (!secret || !IsPlainSecret(*secret))
        return cx.Fail(2, std::string("accounts add: give the ") + what +
                              " on standard input, one line without blanks or control characters");
    // `replaced` tells whether NAME existed before, and `secretIn` tells which store took the
    // secret; both are printed.
    auto saved = SaveAccount(cx.folder().announce(), *account, *secret, CredentialStore::FromEnvironment());
    if (!saved) return cx.Fail(1, "accounts add: " + AccountSaveProblemText(saved.error()));
    std::cout << (saved->replaced ? "replaced" : "added") << '\t' << account->name << '\t'
              << AccountKindName(account->kind) << '\t' << SourceName(saved->secretIn) << '\n';
    return 0;
}

// Builds the WHERE column: the instance for Mastodon, else "@handle pds".
std::string Where(const SocialAccount& account) {
    return account.kind == AccountKind::Mastodon ? account.instance : "@" + account.handle + " " + account.pds;
}

int List(const Context& cx) {
    auto loaded = AnnounceFile::Read(cx.folder().announce());
    if (!loaded) return cx.Fail(1, "accounts: " + loaded.error().message);
    AnnounceFile announce = std::move(*loaded);
    const CredentialStore store = CredentialStore::FromEnvironment();
    for (const SocialAccount& account : announce.Accounts()) {
        // Each account is looked up on its own; no source prints "missing". Name and WHERE come
        // from the file and are passed through ShownSafely.
        const auto source = store.SecretSource(account.name);
        const std::string_view found = source ? SourceName(*source) : "missing";
        std::cout << ShownSafely(account.name) << '\t' << AccountKindName(account.kind) << '\t'
                  << ShownSafely(Where(account)) << '\t' << found << '\n';
    }
    return 0;
}

// Sets status only on failure (1 when the file cannot be read, 2 for an unknown name); a nullopt
// result tells the caller to return it.
std::optional<SocialAccount> Named(const Context& cx, const std::string& name, int& status) {
    auto announce = AnnounceFile::Read(cx.folder().announce());
    if (!announce) {
        status = cx.Fail(1, "accounts: " + announce.error().message);
        return std::nullopt;
    }
    auto account = announce->Account(name);
    if (!account) status = cx.Fail(2, "accounts: there is no account " + name);
    return account;
}

int Test(const Context& cx, const ParsedArgs& parsed) {
    const auto name = FindNamed(parsed.positional, 1);
    if (!name || parsed.positional.size() != 2) return cx.Fail(2, "accounts test: give one NAME");
    // Without --timeout the default RunTimeLimit applies; the option takes only 1 to 3600 seconds.
    RunTimeLimit limit;
    if (auto timeout = parsed.Value("timeout")) {
        const auto seconds = ParseNumber<long>(*timeout, 1, 3600);
        if (!seconds) return cx.Fail(2, "accounts test: --timeout takes 1 to 3600 seconds");
        limit.seconds = *seconds;
    }
    int status = 0;
    const auto account = Named(cx, *name, status);
    if (!account) return status;
    auto who = CheckAccount(*account, CredentialStore::FromEnvironment(), limit, std::time(nullptr));
    if (!who) {
        // Only the Failure alternative can be transient and give 75; every other error, such as a
        // refused secret, gives 1.
        const auto* failure = std::get_if<Failure>(&who.error());
        return cx.Fail(failure && IsTransient(*failure) ? 75 : 1,
                       "accounts test: " + account->name + ": " + AccountProblemText(who.error()));
    }
    std::cout << "ok\t" << ShownSafely(account->name) << '\t' << ShownSafely(*who) << '\n';
    return 0;
}

int Remove(const Context& cx, const ParsedArgs& parsed) {
    const auto name = FindNamed(parsed.positional, 1);
    if (!name || parsed.positional.size() != 2) return cx.Fail(2, "accounts remove: give one NAME");
    auto removed = RemoveAccount(cx.folder().announce(), *name, CredentialStore::FromEnvironment());
    if (!removed) return cx.Fail(1, "accounts remove: " + AccountSaveProblemText(removed.error()));
    // A successful call that removed nothing means there was no such account, which gives status
    // 2.
    if (!*removed) return cx.Fail(2, "accounts remove: there is no account " + *name);
    return 0;
}

}  // namespace

int RunAccounts(const Context& cx, const Args& args) {
    int status = 0;
    // One parse serves every subcommand; when it fails, ParseOrFail has already set the status to
    // return.
    auto parsed = ParseOrFail(cx, "accounts", args,
                              {{"instance", 0, true}, {"handle", 0, true}, {"pds", 0, true}, {"timeout", 0, true}},
                              kHelp, status);
    if (!parsed) return status;
    const Args& a = parsed->positional;
    const std::string sub = a.empty() ? "list" : a[0];
    // No words at all means list; "list" followed by more words falls through to the usage error.
    if (sub == "list" && a.size() <= 1) return List(cx);
    if (sub == "add") return Add(cx, *parsed);
    if (sub == "test") return Test(cx, *parsed);
    if (sub == "remove") return Remove(cx, *parsed);
    std::cerr << kHelp;
    return cx.Fail(2, "accounts: unknown or incomplete arguments");
}

}  // namespace corvalle::cli
