// What every command of corvalle-cli works with: the working folder, passed to whatever
// reads or writes in it, and errors that name it.
#pragma once

#include "folder.h"

#include <string>
#include <utility>

namespace corvalle::cli {

class Context {
public:
    explicit Context(Folder folder) : folder_(std::move(folder)) {}
    const Folder& folder() const { return folder_; }

    // Prints "corvalle-cli: <message>" on stderr, shown safely (a message may quote what
    // another machine sent), naming the folder when the message does not (a timer or
    // cron may start the command far from the user's files), and returns `status`.
    int Fail(int status, const std::string& message) const;

private:
    Folder folder_;
};

// The same before any folder is chosen (a bad option), or where none is concerned.
int FailWithoutFolder(int status, const std::string& message);

}  // namespace corvalle::cli
