// The subcommands of corvalle-cli. Each takes the arguments after its name and returns
// the process's exit status.
#pragma once

#include <string>
#include <vector>

namespace corvalle::cli {

using Args = std::vector<std::string>;

int RunSend(const Args& args);
int RunBlogs(const Args& args);
int RunServers(const Args& args);
int RunToolInfo(const Args& args);
int RunCollect(const Args& args);
int RunPing(const Args& args);

// Prints "corvalle-cli: <message>" on stderr and returns `status`.
int Fail(int status, const std::string& message);

// True when the arguments ask for help.
bool WantsHelp(const Args& args);

// Takes "--name VALUE" from the arguments at `i`; reports a missing value.
bool TakeValue(const Args& args, std::size_t& i, std::string& value);

}  // namespace corvalle::cli
