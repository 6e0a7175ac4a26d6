// The one way the window asks the user something or tells them something. The program
// installs a handler that shows a real message box; tests install their own that answers
// without a display. Without a handler the text goes to stderr and the default answer
// is taken. The core never asks: it returns what happened, and the window tells.
#pragma once

#include "ping_run.h"  // MsgButtons, MsgAnswer

#include <functional>
#include <string_view>

namespace corvalle {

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
