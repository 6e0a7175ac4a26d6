// Answers message boxes in tests: records every text and replies from a script.
#pragma once

#include "ping_run.h"  // MsgButtons, MsgAnswer

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalle::test {

class ScriptedMessages {
public:
    // Answers for the next Yes/No questions, in order; once used up, questions get Yes.
    void AnswerNext(MsgAnswer answer) { answers_.push_back(answer); }
    // The answer to an end message with 「送信結果」 (OK unless set).
    MsgAnswer endAnswer = MsgAnswer::Ok;
    const std::vector<std::string>& shown() const { return shown_; }
    // The buttons of each box shown, in the same order.
    const std::vector<MsgButtons>& buttons() const { return buttons_; }
    void clear() {
        shown_.clear();
        buttons_.clear();
    }

    // Called while a box is "open", as a modal loop would let timers run.
    std::function<void(const std::string&)> whileOpen;

    // What the box would show and answer.
    MsgAnswer Answer(std::string_view text, MsgButtons buttons) {
        shown_.emplace_back(text);
        buttons_.push_back(buttons);
        if (whileOpen) whileOpen(shown_.back());
        if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
        if (buttons == MsgButtons::OkOrResults) return endAnswer;
        if (answers_.empty()) return MsgAnswer::Yes;
        MsgAnswer a = answers_.front();
        answers_.pop_front();
        return a;
    }

private:
    std::deque<MsgAnswer> answers_;
    std::vector<std::string> shown_;
    std::vector<MsgButtons> buttons_;
};

}  // namespace corvalle::test
