// The ping run: the Ping button starts or aborts a run over the selected blogs, and
// each timer tick sends one blog to every server. The window is seen through RunView
// and the window's timer through RunTimer, so tests drive a run without a display.
#pragma once

#include "blog_list.h"
#include "tick_sender.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalle {

// The process-wide run flag: true while no run is in progress.
extern bool g_bIdle;

class RunView {
public:
    virtual ~RunView() = default;
    virtual void ReadControls() = 0;  // controls to members; prompts on a bad interval
    // The same without a prompt, for a tick: a bad interval leaves the last valid one.
    virtual void ReadControlsQuietly() = 0;
    virtual void PushControls() = 0;  // members to controls
    virtual bool SaveBlogs() = 0;
    virtual const BlogList& Blogs() const = 0;
    virtual bool WaitBetweenBlogs() const = 0;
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
    // A tick's pings have ended: the window may look at what changed meanwhile.
    virtual void TickEnded() {}
};

class RunTimer {
public:
    virtual ~RunTimer() = default;
    virtual void Arm(int id, int milliseconds) = 0;  // one shot
    virtual void Stop(int id) = 0;
};

// Sends one ping, in place of the real request (for tests); its answer is not recorded.
using PingSender = std::function<void(const std::string& server, const std::string& site, const std::string& encodedTitle)>;

inline constexpr int kRunTimerId = 1;

class PingRun {
public:
    // Sends each tick's pings on the caller's thread, through `sender` or the real
    // request when none is given.
    PingRun(RunView& view, RunTimer& timer, const std::vector<std::string>& servers, PingSender sender = {});
    // Sends through `sender`, off the window's thread for the window's own.
    PingRun(RunView& view, RunTimer& timer, const std::vector<std::string>& servers,
            std::unique_ptr<TickSender> sender);
    ~PingRun();

    void OnPing();
    void OnTimer(int id);
    void EnableEditButtons(bool enable);
    // The window closes: pings in flight are cancelled and waited for (within a second).
    void Shutdown();

    // True while a tick's pings are being sent.
    bool inTick() const { return m_bInTick; }
    // Why the run log could not be written in the latest run, if it could not.
    std::optional<std::string> logError() const;

    int m_nCurrent = 0;
    int m_nTotal = 0;
    int m_nSent = 0;

    // The wait after a blog when the check box is ticked: the interval in 1-300 minutes.
    static int WaitMilliseconds(int intervalMinutes);

private:
    int FirstSelected() const;
    void Complete();
    void OnSent(unsigned tick, bool everyServer);
    void StopSending();

    RunView& view_;
    RunTimer& timer_;
    const std::vector<std::string>& servers_;
    std::unique_ptr<TickSender> sender_;
    std::shared_ptr<RunLogWriter> log_;
    bool m_bInTick = false;
    unsigned tick_ = 0;  // a tick's report is taken only while this still names it
};

// Status texts and messages of the run (UTF-8).
namespace run_text {
inline constexpr const char* kConfirmStart = "Ping一括送信を開始します。宜しいですか？";
inline constexpr const char* kConfirmAbort = "中止しますか？";
inline constexpr const char* kNoBlogs = "ブログを登録してください";
inline constexpr const char* kFinished = "Ping送信終了しました";
inline constexpr const char* kButtonAbort = "中止";
inline constexpr const char* kButtonStart = "Ping送信開始";
std::string Started(int sent, int total);
std::string Waiting(int sent, int total);
std::string Sent(int sent, int total);
}  // namespace run_text

}  // namespace corvalle
