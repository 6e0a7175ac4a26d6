// The subcommands of corvalle-cli. Each takes the arguments after its name and returns
// the process's exit status.
#pragma once

#include "context.h"
#include "options.h"
#include "ping_result.h"
#include "terminal_text.h"  // every command prints another machine's text through it

#include <string>
#include <vector>

namespace corvalle::cli {

int RunSend(const Context& cx, const Args& args);
int RunBlogs(const Context& cx, const Args& args);
int RunServers(const Context& cx, const Args& args);
int RunToolInfo(const Context& cx, const Args& args);
int RunCollect(const Context& cx, const Args& args);
int RunPing(const Context& cx, const Args& args);
int RunLog(const Context& cx, const Args& args);
int RunConfig(const Context& cx, const Args& args);
int RunFeed(const Context& cx, const Args& args);
int RunAccounts(const Context& cx, const Args& args);

// Parses a command's options; on a bad one prints the message and the usage on stderr
// and returns nothing (the caller exits 2). Help, when asked for, is printed and
// `exitStatus` set to 0.
std::optional<ParsedArgs> ParseOrFail(const Context& cx, const std::string& command, const Args& args,
                                      const std::vector<OptionDef>& defs, const char* usage, int& exitStatus,
                                      OptionPlacement placement = OptionPlacement::Anywhere);


// One target as `ping` and `log` print it: STATUS<TAB>SERVER<TAB>SITE<TAB>DETAIL<TAB>KIND,
// or with `json` an object with kind, status, server, site, title, http_status and detail, and
// the failure's code and parameters on a line that is not ok.
void PrintResult(const PingResult& result, bool json);
// A blog, or one of its targets, left out of a run: skip<TAB>SERVER<TAB>SITE<TAB>WHY
// (SERVER "-" for the whole blog), or with `json` {"status": "skip", "server", "site", "detail"}.
void PrintSkip(const std::string& site, const std::string& why, bool json, const std::string& server = "-");
// What a dry run would send: would<TAB>SERVER<TAB>SITE<TAB>WHY<TAB>KIND, or as JSON.
void PrintWould(const std::string& site, const std::string& server, const std::string& why, const std::string& kind,
                bool json);

}  // namespace corvalle::cli
