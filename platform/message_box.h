// The one way core code asks the user something or tells them something. The window
// installs a handler that shows a real message box; the command line and tests install
// their own. Without a handler the text goes to stderr and the default answer is taken.
#pragma once

#include <functional>
#include <string_view>

namespace corvalle {

enum class MsgButtons { Ok, YesNo };
enum class MsgAnswer { Ok, Yes, No };

// `text` is UTF-8.
using MessageBoxHandler = std::function<MsgAnswer(std::string_view text, MsgButtons buttons)>;

MsgAnswer ShowMessage(std::string_view text, MsgButtons buttons = MsgButtons::Ok);

// Installs a handler for its lifetime and puts the previous one back afterwards.
class ScopedMessageBoxHandler {
public:
    explicit ScopedMessageBoxHandler(MessageBoxHandler handler);
    ~ScopedMessageBoxHandler();
    ScopedMessageBoxHandler(const ScopedMessageBoxHandler&) = delete;
    ScopedMessageBoxHandler& operator=(const ScopedMessageBoxHandler&) = delete;

private:
    MessageBoxHandler previous_;
};

}  // namespace corvalle
