// Answers message boxes in tests: records every text and replies from a script.
#pragma once

#include "message_box.h"

#include <deque>
#include <string>
#include <vector>

namespace corvalle::test {

class ScriptedMessages {
public:
    ScriptedMessages()
        : scope_([this](std::string_view text, MsgButtons buttons) { return Answer(text, buttons); }) {}

    // Answers for the next Yes/No questions, in order; once used up, questions get Yes.
    void AnswerNext(MsgAnswer answer) { answers_.push_back(answer); }
    const std::vector<std::string>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

    // Called while a box is "open", as a modal loop would let timers run.
    std::function<void(const std::string&)> whileOpen;

private:
    MsgAnswer Answer(std::string_view text, MsgButtons buttons) {
        shown_.emplace_back(text);
        if (whileOpen) whileOpen(shown_.back());
        if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
        if (answers_.empty()) return MsgAnswer::Yes;
        MsgAnswer a = answers_.front();
        answers_.pop_front();
        return a;
    }

    std::deque<MsgAnswer> answers_;
    std::vector<std::string> shown_;
    ScopedMessageBoxHandler scope_;
};

}  // namespace corvalle::test
