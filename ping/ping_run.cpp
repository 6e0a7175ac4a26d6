#include "ping_run.h"

#include "message_box.h"
#include "ping_request.h"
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

PingRun::PingRun(RunView& view, RunTimer& timer, const std::vector<std::string>& servers, PingSender sender)
    : view_(view), timer_(timer), servers_(servers), sender_(std::move(sender)) {
    if (!sender_) {
        sender_ = [](const std::string& server, const std::string& site, const std::string& title) {
            std::string result;
            SendPing(server, site, title, result);
        };
    }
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
    // A tick never runs inside another one, nor after the run has ended.
    if (m_bInTick || g_bIdle) return;
    m_bInTick = true;
    view_.BeginBusy();
    // The timer stops before the controls are read, so a prompt about the interval
    // cannot let another tick in.
    timer_.Stop(id);
    view_.ReadControls();

    const BlogList& blogs = view_.Blogs();
    if (m_nCurrent < 0 || static_cast<std::size_t>(m_nCurrent) >= blogs.size()) {
        Complete();
    } else {
        ++m_nSent;
        const std::string site = blogs.Url(static_cast<std::size_t>(m_nCurrent));
        const std::string encoded = EncodeTitle(blogs.Title(static_cast<std::size_t>(m_nCurrent)));
        for (const std::string& server : servers_) sender_(server, site, encoded);

        view_.SetSelected(m_nCurrent, false);
        int next = FirstSelected();
        if (next >= 0) {
            m_nCurrent = next;
            if (view_.WaitBetweenBlogs()) {
                view_.SetStatus(run_text::Waiting(m_nSent, m_nTotal));
                timer_.Arm(id, WaitMilliseconds(view_.IntervalMinutes()));
            } else {
                view_.SetStatus(run_text::Sent(m_nSent, m_nTotal));
                timer_.Arm(id, 1000);
            }
        } else {
            Complete();
        }
    }
    view_.PushControls();
    view_.EndBusy();
    m_bInTick = false;
}

}  // namespace corvalle
