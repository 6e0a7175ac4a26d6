/*
 * Routes each message to the handler currently installed in one shared slot, or else prints it to
 * stderr with a default answer; the scoped class swaps its handler in and restores the previous
 * one when destroyed.
 */
#include "message_box.h"

#include <iostream>
#include <string>
#include <utility>

namespace corvalle {

namespace {
MessageBoxHandler& CurrentHandler() {
    static MessageBoxHandler handler;
    return handler;
}
}  // namespace

MsgAnswer ShowMessage(std::string_view text, MsgButtons buttons) {
    if (const MessageBoxHandler& handler = CurrentHandler()) return handler(text, buttons);
    std::cerr << text << '\n';
    // Without a handler a yes/no question is declined and anything else is taken as acknowledged.
    return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
}

// Scopes must end in reverse order of creation, or an older handler is put back over a newer one.
ScopedMessageBoxHandler::ScopedMessageBoxHandler(MessageBoxHandler handler)
    : previous_(std::exchange(CurrentHandler(), std::move(handler))) {}

ScopedMessageBoxHandler::~ScopedMessageBoxHandler() { CurrentHandler() = std::move(previous_); }

}  // namespace corvalle
