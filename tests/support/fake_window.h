// A window and a timer for driving a ping run without a display: the window records
// what it was told, its message boxes answer from a script, and the test fires the timer.
#pragma once

#include "ping_run.h"
#include "support/scripted_messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvalle::test {

class FakeWindow : public RunView {
public:
    BlogList blogs;
    std::vector<bool> selected;
    bool wait = false;
    int interval = 60;
    std::string status, button = "Ping送信開始";
    bool addEnabled = true, deleteEnabled = false;
    int saves = 0, busy = 0, reads = 0, quietReads = 0;
    std::vector<std::string> statusShown;  // what the status line showed, push by push
    // Each end of a run as told, with the number of boxes shown before it.
    std::vector<std::pair<std::string, std::size_t>> ended;
    int resultsShown = 0;
    bool newsOnly = false;                               // 「新着があるときだけ送信」
    std::vector<std::pair<int, BlogSkip>> skipped;       // blogs a run sent nothing for
    // The wait the run counts down, as last told (nothing: no wait), and each time told.
    std::optional<std::chrono::steady_clock::time_point> waitEnd;
    std::vector<bool> waitsTold;

    void AddBlog(const std::string& url, const std::string& title) {
        blogs.Add(url, title);
        selected.push_back(false);
    }
    std::vector<int> Selection() const {
        std::vector<int> out;
        for (int i = 0; i < ItemCount(); ++i)
            if (selected[static_cast<std::size_t>(i)]) out.push_back(i);
        return out;
    }

    test::ScriptedMessages messages;

    void ReadControls() override { ++reads; }
    void ReadControlsQuietly() override { ++quietReads; }
    void PushControls() override { PushStatus(); }
    void PushStatus() override {
        if (statusShown.empty() || statusShown.back() != status) statusShown.push_back(status);
    }
    MsgAnswer Ask(const std::string& text, MsgButtons buttons) override { return messages.Answer(text, buttons); }
    bool SaveBlogs() override {
        ++saves;
        return blogs.Save(kBlogFileName).has_value();
    }
    const BlogList& Blogs() const override { return blogs; }
    bool WaitBetweenBlogs() const override { return wait; }
    int IntervalMinutes() const override { return interval; }
    void SetStatus(const std::string& s) override { status = s; }
    int ItemCount() const override { return static_cast<int>(blogs.size()); }
    bool IsSelected(int i) const override { return selected.at(static_cast<std::size_t>(i)); }
    void SetSelected(int i, bool s) override { selected.at(static_cast<std::size_t>(i)) = s; }
    bool HasCaretItem() const override { return !blogs.empty(); }
    void SetPingButtonText(const std::string& t) override { button = t; }
    void EnableAdd(bool e) override { addEnabled = e; }
    void EnableDelete(bool e) override { deleteEnabled = e; }
    void BeginBusy() override { ++busy; }
    void EndBusy() override { --busy; }
    void RunEnded(const std::string& text) override { ended.emplace_back(text, messages.shown().size()); }
    void ShowResults() override { ++resultsShown; }
    bool NewsOnly() const override { return newsOnly; }
    void BlogSkipped(int index, const BlogSkip& skip) override { skipped.emplace_back(index, skip); }
    void WaitUntil(std::optional<std::chrono::steady_clock::time_point> end) override {
        waitEnd = end;
        waitsTold.push_back(end.has_value());
    }
};

class FakeTimer : public RunTimer {
public:
    std::optional<int> armed;  // milliseconds, while armed
    void Arm(int id, int ms) override {
        EXPECT_EQ(id, kRunTimerId);
        armed = ms;
    }
    void Stop(int) override { armed.reset(); }
};

}  // namespace corvalle::test
