// The window's run: the Ping button starts or aborts a run over the selected blogs, and
// each timer tick hands one blog to the core's sender (run/). The window is seen through
// RunView and its timer through RunTimer, so tests drive a run without a display; what
// it says is worded in run_text.h.
#pragma once

#include "blog_list.h"
#include "folder_run.h"
#include "run_text.h"
#include "tick_sender.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalle {

// OkOrResults: the end of a run that did not go well, with OK and 「送信結果」, which
// answers Results.
enum class MsgButtons { Ok, YesNo, OkOrResults };
enum class MsgAnswer { Ok, Yes, No, Results };

class RunView {
public:
    virtual ~RunView() = default;
    virtual void ReadControls() = 0;  // controls to members; prompts on a bad interval
    // The same without a prompt, for a tick: a bad interval leaves the last valid one.
    virtual void ReadControlsQuietly() = 0;
    virtual void PushControls() = 0;  // members to controls
    // Only the status member to the status line: a tick leaves alone what the user types.
    virtual void PushStatus() = 0;
    virtual bool SaveBlogs() = 0;
    virtual const BlogList& Blogs() const = 0;
    virtual bool WaitBetweenBlogs() const = 0;
    // 「新着があるときだけ送信」: a run announces only news (read when the run starts).
    virtual bool NewsOnly() const { return false; }
    virtual int IntervalMinutes() const = 0;
    virtual void SetStatus(const std::string& utf8) = 0;  // into the status member

    virtual int ItemCount() const = 0;
    virtual bool IsSelected(int index) const = 0;
    virtual void SetSelected(int index, bool selected) = 0;
    virtual bool HasCaretItem() const = 0;

    virtual void SetPingButtonText(const std::string& utf8) = 0;
    virtual void EnableAdd(bool enable) = 0;
    virtual void EnableDelete(bool enable) = 0;
    virtual void BeginBusy() = 0;  // the wait cursor, while a tick's pings are sent
    virtual void EndBusy() = 0;
    // A message box (UTF-8 text); the run itself never shows one.
    virtual MsgAnswer Ask(const std::string& utf8, MsgButtons buttons = MsgButtons::Ok) = 0;
    // A tick's pings have ended: the window may look at what changed meanwhile.
    virtual void TickEnded() {}
    // Nothing is in flight any more (after the last report, cancelled ones included).
    virtual void SendsEnded() {}
    // The run went through its last blog; `utf8` is the end message, which Ask shows
    // next. The window tells the desktop when it is not the active one.
    virtual void RunEnded(const std::string& utf8) { (void)utf8; }
    // The end message was answered with 「送信結果」.
    virtual void ShowResults() {}
    // The run waits until `end` before its next blog (nothing: it waits no more). The
    // window counts the wait down on the status line, each second, with
    // PingRun::WaitingStatus.
    virtual void WaitUntil(std::optional<std::chrono::steady_clock::time_point> end) { (void)end; }
    // The run sent nothing for the blog at `index`, for `skip`'s reason.
    virtual void BlogSkipped(int index, const BlogSkip& skip) {
        (void)index;
        (void)skip;
    }
};

class RunTimer {
public:
    virtual ~RunTimer() = default;
    virtual void Arm(int id, int milliseconds) = 0;  // one shot
    virtual void Stop(int id) = 0;
};

// Sends one ping, in place of the real request (for tests); its answer is not recorded.
using PingSender = std::function<void(const std::string& server, const std::string& site, const std::string& title)>;

inline constexpr int kRunTimerId = 1;

class PingRun {
public:
    // Runs in `folder`, sending each tick's pings on the caller's thread, through
    // `sender` or the real sender when none is given.
    PingRun(Folder folder, RunView& view, RunTimer& timer, PingSender sender = {});
    // Sends through `sender`, off the window's thread for the window's own.
    PingRun(Folder folder, RunView& view, RunTimer& timer, std::unique_ptr<TickSender> sender);
    ~PingRun();

    void OnPing();
    void OnTimer(int id);
    void EnableEditButtons(bool enable);
    // The window closes: the run stops and pings in flight are cancelled; nothing waits.
    // SendsEnded() follows once the last of them has reported (at once when none is).
    void Stop();
    // For tearing down: stops, then waits for the pings in flight (within a second).
    void Shutdown();
    // The list was shown anew: `newIndex[i]` is where item i went, -1 when it is gone.
    void ItemsMoved(const std::vector<int>& newIndex);

    // True while no run is in progress.
    bool idle() const { return m_bIdle; }
    // True while a tick's pings are being sent.
    bool inTick() const { return m_bInTick; }
    // The end of the wait before the next blog, while the run waits.
    std::optional<std::chrono::steady_clock::time_point> waitEnd() const { return waitEnd_; }
    // The status line during the wait, at `now`: what is left of it, and the blogs.
    std::string WaitingStatus(std::chrono::steady_clock::time_point now) const;
    // The latest run's id in the run log (empty before the first run).
    std::string runId() const { return log_ ? log_->runId() : std::string(); }
    // True while any sends are in flight, cancelled ones still ending included.
    bool sending() const { return inFlight_ > 0; }
    // Why the run log could not be written in the latest run, if it could not.
    std::optional<std::string> logError() const;
    // What the latest run's exchanges came to so far.
    using Counts = ResultCounts;
    const Counts& counts() const { return counts_; }

    int m_nCurrent = 0;
    int m_nTotal = 0;
    int m_nSent = 0;

    // The wait after a blog when the check box is ticked: the interval in 1-300 minutes.
    static int WaitMilliseconds(int intervalMinutes);

private:
    int FirstSelected() const;
    void Complete();
    void EndRun();
    void OnSent(unsigned tick, BlogReport report);
    void Skipped(const BlogSkip& skip);
    void Next(bool waitFirst);
    void StopSending();
    void EndWait();
    int SelectedCount() const;

    Folder folder_;
    RunView& view_;
    RunTimer& timer_;
    std::unique_ptr<TickSender> sender_;
    std::unique_ptr<FolderRun> folderRun_;      // while a run is in progress
    std::shared_ptr<RunLogWriter> log_;         // the latest run's
    std::shared_ptr<RunMemory> memory_;         // what the run's blogs share
    DistinctSites sites_;                       // the site URLs the run has sent
    bool newsOnly_ = false;
    bool m_bIdle = true;
    bool m_bInTick = false;
    unsigned tick_ = 0;  // a tick's report is taken only while this still names it
    int inFlight_ = 0;   // jobs given to the sender and not reported yet
    Counts counts_;
    std::optional<std::chrono::steady_clock::time_point> waitEnd_;
};


}  // namespace corvalle
