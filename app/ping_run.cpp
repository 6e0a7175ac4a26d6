#include "ping_run.h"

#include "codepage.h"

#include <algorithm>

namespace corvalle {

namespace {

// Sends on the caller's thread and reports before Start returns: for tests and tools.
class InlineTickSender : public TickSender {
public:
    explicit InlineTickSender(PingSender send) : send_(std::move(send)) {}
    void Start(TickJob job, std::function<void(BlogReport)> done) override {
        cancel_ = false;
        if (send_) {
            BlogReport report;
            for (const std::string& server : job.servers->urls) send_(server, job.site, job.title);
            return done(std::move(report));
        }
        done(SendTickJob(sender_, job, &cancel_));
    }
    void Cancel() override { cancel_ = true; }
    void Join() override {}

private:
    PingSender send_;
    BlogSender sender_;
    std::atomic<bool> cancel_{false};
};

}  // namespace

PingRun::PingRun(Folder folder, RunView& view, RunTimer& timer, PingSender sender)
    : PingRun(std::move(folder), view, timer, std::make_unique<InlineTickSender>(std::move(sender))) {}

PingRun::PingRun(Folder folder, RunView& view, RunTimer& timer, std::unique_ptr<TickSender> sender)
    : folder_(std::move(folder)), view_(view), timer_(timer), sender_(std::move(sender)) {}

PingRun::~PingRun() { Shutdown(); }

void PingRun::Stop() {
    timer_.Stop(kRunTimerId);
    EndWait();
    StopSending();
    EndRun();
    if (!sending()) view_.SendsEnded();
}

void PingRun::Shutdown() {
    Stop();
    sender_->Join();
}

std::optional<std::string> PingRun::logError() const { return log_ ? log_->error() : std::nullopt; }

// Cancels the pings in flight; their report, when it comes, is not taken.
void PingRun::StopSending() {
    sender_->Cancel();
    if (!m_bInTick) return;
    ++tick_;
    m_bInTick = false;
    view_.EndBusy();
}

// The run is over: the folder is free for the next one.
void PingRun::EndRun() {
    m_bIdle = true;
    folderRun_.reset();
}

void PingRun::EndWait() {
    if (!waitEnd_) return;
    waitEnd_.reset();
    view_.WaitUntil(std::nullopt);
}

std::string PingRun::WaitingStatus(std::chrono::steady_clock::time_point now) const {
    using namespace std::chrono;
    const auto left = waitEnd_ ? *waitEnd_ - now : steady_clock::duration::zero();
    // Whole seconds, rounded up: the count shows 0:01 in the wait's last second.
    const long long seconds = (duration_cast<milliseconds>(left).count() + 999) / 1000;
    return run_text::Waiting(m_nSent, m_nTotal, seconds);
}

int PingRun::SelectedCount() const {
    int n = 0;
    for (int i = 0, count = view_.ItemCount(); i < count; ++i) n += view_.IsSelected(i) ? 1 : 0;
    return n;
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

void PingRun::ItemsMoved(const std::vector<int>& newIndex) {
    if (m_bIdle) return;
    // The blog chosen for the next tick (or in flight) follows its record; when another
    // program removed it, the tick takes the first selected blog instead.
    m_nCurrent = m_nCurrent >= 0 && static_cast<std::size_t>(m_nCurrent) < newIndex.size()
                     ? newIndex[static_cast<std::size_t>(m_nCurrent)]
                     : -1;
}

void PingRun::OnPing() {
    view_.ReadControls();
    view_.SaveBlogs();

    if (!m_bIdle) {
        if (view_.Ask(run_text::kConfirmAbort, MsgButtons::YesNo) != MsgAnswer::Yes) return;
        if (m_bIdle) return;  // the run completed while the question was open
        // The blog in flight did not reach every server: it stays selected, to be sent
        // again by the next run, and is not counted as done.
        const int done = m_bInTick ? m_nSent - 1 : m_nSent;
        StopSending();
        timer_.Stop(kRunTimerId);
        EndWait();
        EnableEditButtons(true);
        EndRun();
        view_.SetPingButtonText(run_text::kButtonStart);
        view_.SetStatus(run_text::Aborted(done, m_nTotal));
        view_.PushStatus();
        return;
    }

    if (view_.ItemCount() == 0) {
        view_.Ask(run_text::kNoBlogs);
        return;
    }
    if (view_.Ask(run_text::kConfirmStart, MsgButtons::YesNo) != MsgAnswer::Yes) return;
    auto begun = FolderRun::Begin(folder_, "window");
    if (auto* refusal = std::get_if<RunRefusal>(&begun)) {
        switch (refusal->reason) {
            case RunRefusal::Reason::Busy: view_.Ask(run_text::kRunBusy); break;
            case RunRefusal::Reason::ServerFile:
                view_.Ask(std::string(run_text::kServerFileUnreadable) + "\n" + refusal->message);
                break;
            case RunRefusal::Reason::NoLock: view_.Ask(std::string(run_text::kCannotStart) + "\n" + refusal->message); break;
        }
        return;
    }
    folderRun_ = std::move(std::get<std::unique_ptr<FolderRun>>(begun));
    log_ = folderRun_->log();
    memory_ = std::make_shared<RunMemory>();
    sites_ = DistinctSites{};
    newsOnly_ = view_.NewsOnly();
    counts_ = {};

    m_nTotal = 0;
    for (int i = 0, n = view_.ItemCount(); i < n; ++i) m_nTotal += view_.IsSelected(i) ? 1 : 0;
    if (m_nTotal == 0) {
        for (int i = 0, n = view_.ItemCount(); i < n; ++i) view_.SetSelected(i, true);
        m_nTotal = view_.ItemCount();
    }
    m_nSent = 0;
    EnableEditButtons(false);
    timer_.Arm(kRunTimerId, 1);
    view_.SetPingButtonText(run_text::kButtonAbort);
    m_nCurrent = FirstSelected();
    view_.SetStatus(run_text::Started(m_nSent, m_nTotal));
    view_.PushControls();
    m_bIdle = false;
}

void PingRun::Complete() {
    // The status line says the run is over before the end message waits for the user.
    view_.SetStatus(run_text::Ended(m_nSent, m_nTotal));
    view_.PushStatus();
    view_.SetPingButtonText(run_text::kButtonStart);
    EndRun();
    // A run that did not go well says so, and offers its results.
    const std::string message = run_text::Finished(counts_);
    view_.RunEnded(message);
    if (view_.Ask(message, counts_.allOk() ? MsgButtons::Ok : MsgButtons::OkOrResults) == MsgAnswer::Results)
        view_.ShowResults();
    EnableEditButtons(true);
}

void PingRun::OnTimer(int id) {
    // A tick never runs while another one's pings are in flight, nor after the run ended.
    if (m_bInTick || m_bIdle) return;
    timer_.Stop(id);
    EndWait();
    // Never a prompt here: an unattended run must not wait behind a dialog.
    view_.ReadControlsQuietly();

    const BlogList& blogs = view_.Blogs();
    if (m_nCurrent < 0 || static_cast<std::size_t>(m_nCurrent) >= blogs.size()) m_nCurrent = FirstSelected();
    if (m_nCurrent < 0 || static_cast<std::size_t>(m_nCurrent) >= blogs.size()) {
        Complete();
        view_.PushStatus();
        return;
    }
    ++m_nSent;
    const auto current = static_cast<std::size_t>(m_nCurrent);
    // Each site URL goes out once a run, and never an empty one.
    if (auto skip = sites_.Check(current, Cp932ToUtf8(blogs.Url(current)))) {
        Skipped(*skip);
        return;
    }
    TickJob job;
    job.servers = folderRun_->servers();
    job.site = blogs.Url(current);
    job.title = blogs.Title(current);
    job.log = folderRun_->log();
    job.announce = folder_.announce();
    job.memory = memory_;
    job.newsOnly = newsOnly_;
    m_bInTick = true;
    view_.BeginBusy();
    const unsigned tick = ++tick_;
    ++inFlight_;
    sender_->Start(std::move(job), [this, tick](BlogReport report) { OnSent(tick, std::move(report)); });
}

// The rest of the tick, on the window's thread once its pings have ended.
void PingRun::OnSent(unsigned tick, BlogReport report) {
    --inFlight_;
    if (tick == tick_ && m_bInTick) {
        for (const PingResult& r : report.results) counts_.Add(r.status);
        m_bInTick = false;
        view_.EndBusy();
        if (!report.cancelled && !m_bIdle) {
            // What was typed while the pings went out is kept: only the status line is shown anew.
            view_.ReadControlsQuietly();
            if (report.skipped)
                Skipped(*report.skipped);
            else
                Next(true);
        }
        view_.TickEnded();
    }
    if (!sending()) view_.SendsEnded();
}

// A blog the run sends nothing for: the next one follows at once, with no wait.
void PingRun::Skipped(const BlogSkip& skip) {
    view_.BlogSkipped(m_nCurrent, skip);
    view_.SetStatus(run_text::Skipped(skip, m_nSent, m_nTotal));
    Next(false);
}

// The blog in hand is done: the next selected one follows, after the wait when
// `waitFirst` and the check box asks for one, else the run completes.
void PingRun::Next(bool waitFirst) {
    if (m_nCurrent >= 0) view_.SetSelected(m_nCurrent, false);
    // Blogs selected during the run joined it: the count says so.
    m_nTotal = std::max(m_nTotal, m_nSent + SelectedCount());
    const int next = FirstSelected();
    if (next < 0) {
        Complete();
    } else {
        m_nCurrent = next;
        if (!waitFirst) {
            timer_.Arm(kRunTimerId, 1);
        } else if (view_.WaitBetweenBlogs()) {
            const int wait = WaitMilliseconds(view_.IntervalMinutes());
            const auto now = std::chrono::steady_clock::now();
            waitEnd_ = now + std::chrono::milliseconds(wait);
            view_.SetStatus(WaitingStatus(now));
            timer_.Arm(kRunTimerId, wait);
            view_.WaitUntil(waitEnd_);
        } else {
            view_.SetStatus(run_text::Sent(m_nSent, m_nTotal));
            timer_.Arm(kRunTimerId, 1000);
        }
    }
    view_.PushStatus();
}

}  // namespace corvalle
