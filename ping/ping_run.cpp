#include "ping_run.h"

#include "message_box.h"
#include "title_encoding.h"

#include <algorithm>

namespace corvalle {

bool g_bIdle = true;

namespace run_text {
namespace {
std::string Format(const char* prefix, int sent, int total) {
    return std::string(prefix) + std::to_string(sent) + "/" + std::to_string(total);
}
}  // namespace
std::string Started(int sent, int total) { return Format("Ping送信中：ブログ ", sent, total); }
std::string Waiting(int sent, int total) { return Format("Ping送信待機中：ブログ ", sent, total); }
std::string Sent(int sent, int total) { return Format("Ping送信：ブログ ", sent, total); }
}  // namespace run_text

namespace {

// Sends on the caller's thread and reports before Start returns: for tests and tools.
class InlineTickSender : public TickSender {
public:
    explicit InlineTickSender(PingSender send) : send_(std::move(send)) {}
    void Start(TickJob job, std::function<void(bool)> done) override {
        cancel_ = false;
        if (!send_) return done(SendTickJob(job, cancel_));
        for (const std::string& server : job.servers) send_(server, job.site, job.encodedTitle);
        done(true);
    }
    void Cancel() override { cancel_ = true; }
    void Join() override {}

private:
    PingSender send_;
    std::atomic<bool> cancel_{false};
};

}  // namespace

PingRun::PingRun(RunView& view, RunTimer& timer, const std::vector<std::string>& servers, PingSender sender)
    : PingRun(view, timer, servers, std::make_unique<InlineTickSender>(std::move(sender))) {}

PingRun::PingRun(RunView& view, RunTimer& timer, const std::vector<std::string>& servers,
                 std::unique_ptr<TickSender> sender)
    : view_(view), timer_(timer), servers_(servers), sender_(std::move(sender)) {}

PingRun::~PingRun() { Shutdown(); }

void PingRun::Shutdown() {
    StopSending();
    sender_->Join();
}

std::optional<std::string> PingRun::logError() const { return log_ ? log_->error() : std::nullopt; }

// Cancels the pings in flight; their report, when it comes, is not taken.
void PingRun::StopSending() {
    if (!m_bInTick) return;
    sender_->Cancel();
    ++tick_;
    m_bInTick = false;
    view_.EndBusy();
}

int PingRun::WaitMilliseconds(int intervalMinutes) { return std::clamp(intervalMinutes, 1, 300) * 60000; }

int PingRun::FirstSelected() const {
    for (int i = 0, n = view_.ItemCount(); i < n; ++i)
        if (view_.IsSelected(i)) return i;
    return -1;
}

void PingRun::EnableEditButtons(bool enable) {
    view_.EnableAdd(enable);
    // Delete stays locked for the whole run, so a tick never meets a removed record.
    if (!enable)
        view_.EnableDelete(false);
    else if (view_.HasCaretItem())
        view_.EnableDelete(true);
}

void PingRun::OnPing() {
    view_.ReadControls();
    view_.SaveBlogs();

    if (!g_bIdle) {
        if (ShowMessage(run_text::kConfirmAbort, MsgButtons::YesNo) != MsgAnswer::Yes) return;
        // The blog in flight did not reach every server: it stays selected, to be sent
        // again by the next run.
        StopSending();
        timer_.Stop(kRunTimerId);
        EnableEditButtons(true);
        g_bIdle = true;
        view_.SetPingButtonText(run_text::kButtonStart);
        return;
    }

    if (view_.ItemCount() == 0) {
        ShowMessage(run_text::kNoBlogs);
        return;
    }
    if (ShowMessage(run_text::kConfirmStart, MsgButtons::YesNo) != MsgAnswer::Yes) return;

    m_nTotal = 0;
    for (int i = 0, n = view_.ItemCount(); i < n; ++i) m_nTotal += view_.IsSelected(i) ? 1 : 0;
    if (m_nTotal == 0) {
        for (int i = 0, n = view_.ItemCount(); i < n; ++i) view_.SetSelected(i, true);
        m_nTotal = view_.ItemCount();
    }
    m_nSent = 0;
    RotateRunLog();
    log_ = std::make_shared<RunLogWriter>("window");
    EnableEditButtons(false);
    timer_.Arm(kRunTimerId, 1);
    view_.SetPingButtonText(run_text::kButtonAbort);
    m_nCurrent = FirstSelected();
    view_.SetStatus(run_text::Started(m_nSent, m_nTotal));
    view_.PushControls();
    g_bIdle = false;
}

void PingRun::Complete() {
    view_.SetStatus(run_text::Sent(m_nSent, m_nTotal));
    view_.SetPingButtonText(run_text::kButtonStart);
    ShowMessage(run_text::kFinished);
    EnableEditButtons(true);
    g_bIdle = true;
}

void PingRun::OnTimer(int id) {
    // A tick never runs while another one's pings are in flight, nor after the run ended.
    if (m_bInTick || g_bIdle) return;
    timer_.Stop(id);
    // Never a prompt here: an unattended run must not wait behind a dialog.
    view_.ReadControlsQuietly();

    const BlogList& blogs = view_.Blogs();
    if (m_nCurrent < 0 || static_cast<std::size_t>(m_nCurrent) >= blogs.size()) {
        Complete();
        view_.PushControls();
        return;
    }
    ++m_nSent;
    TickJob job;
    job.servers = servers_;
    job.site = blogs.Url(static_cast<std::size_t>(m_nCurrent));
    job.title = blogs.Title(static_cast<std::size_t>(m_nCurrent));
    job.encodedTitle = EncodeTitle(job.title);
    job.log = log_;
    m_bInTick = true;
    view_.BeginBusy();
    const unsigned tick = ++tick_;
    sender_->Start(std::move(job), [this, tick](bool everyServer) { OnSent(tick, everyServer); });
}

// The rest of the tick, on the window's thread once its pings have ended.
void PingRun::OnSent(unsigned tick, bool everyServer) {
    if (tick != tick_ || !m_bInTick) return;  // cancelled: the run was stopped meanwhile
    m_bInTick = false;
    view_.EndBusy();
    if (everyServer && !g_bIdle) {
        // What was typed while the pings went out is kept when the members go back.
        view_.ReadControlsQuietly();
        view_.SetSelected(m_nCurrent, false);
        int next = FirstSelected();
        if (next >= 0) {
            m_nCurrent = next;
            if (view_.WaitBetweenBlogs()) {
                view_.SetStatus(run_text::Waiting(m_nSent, m_nTotal));
                timer_.Arm(kRunTimerId, WaitMilliseconds(view_.IntervalMinutes()));
            } else {
                view_.SetStatus(run_text::Sent(m_nSent, m_nTotal));
                timer_.Arm(kRunTimerId, 1000);
            }
        } else {
            Complete();
        }
        view_.PushControls();
    }
    view_.TickEnded();
}

}  // namespace corvalle
