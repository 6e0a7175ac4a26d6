/*
 * Runs a window tick's blog off the window's thread. SendTickJob sends it either through the news
 * run or through a full send and record. ThreadTickSender keeps one worker thread that takes
 * queued jobs in FIFO order, each with its own cancel flag, and posts each report back through
 * post_. The mutex guards queue_, current_ and quit_. The changed_ condition wakes the worker on a
 * new job or on quitting, and wakes Join when a job ends.
 */
#include "tick_sender.h"

#include "news_run.h"

#include <ctime>

namespace corvalle {

namespace {

// A tick of a window run that announces only news: the blog's feed is read (and looked
// for, once a day, while unknown), and only the targets that have news hear of it.
BlogReport SendNewsTick(BlogSender& sender, const TickJob& job, const std::atomic<bool>* cancel) {
    NewsOptions options;
    options.timeLimit = job.timeLimit;
    options.cancel = cancel;
    options.now = std::time(nullptr);
    DistinctSites alone;  // the window's run already sends each site URL once
    BlogReport report;
    auto run = NewsRun::Prepare(job.announce, {ChosenBlog{0, job.site, job.title}}, *job.servers, alone, options);
    // A news run that cannot be prepared comes back as skipped for NoState, carrying the reason.
    if (!run) {
        report.announceProblem = run.error().message;
        report.skipped = BlogSkip(BlogSkip::Why::NoState);
        return report;
    }
    const NewsDecision decision = run->Decide(0);
    switch (decision.kind) {
        case NewsDecision::Kind::Skip: report.skipped = decision.skip; break;
        case NewsDecision::Kind::FeedFailed:
            if (job.log) job.log->Append(*decision.failure);
            report.results.push_back(*decision.failure);
            break;
        case NewsDecision::Kind::Send: report = run->Send(sender, decision, job.log.get(), job.memory.get()); break;
    }
    // The decision's notes are placed before those the send added.
    report.notes.insert(report.notes.begin(), decision.notes.begin(), decision.notes.end());
    // The state is written after every decision, skips and feed failures included. A failed write
    // only sets announceProblem.
    if (auto written = run->Write(); !written) report.announceProblem = written.error().message;
    if (cancel && *cancel) report.cancelled = true;
    return report;
}

}  // namespace

BlogReport SendTickJob(BlogSender& sender, const TickJob& job, const std::atomic<bool>* cancel) {
    if (job.newsOnly) return SendNewsTick(sender, job, cancel);
    return SendAndRecord(sender, *job.servers, job.site, job.title, SendOptions{job.timeLimit, cancel}, job.log.get(),
                         job.memory.get(), std::time(nullptr), RecordTo(job.announce));
}

// worker_ is declared last, so the thread starts only once the other members are built.
ThreadTickSender::ThreadTickSender(PostToWindow post, int maxJobs)
    : post_(std::move(post)), maxJobs_(maxJobs), worker_([this] { Serve(); }) {}

// Cancel first, so queued jobs run with their flags set. The worker drains the queue before it
// sees quit with an empty queue and returns, so every job's done is still posted.
ThreadTickSender::~ThreadTickSender() {
    Cancel();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void ThreadTickSender::Start(TickJob job, std::function<void(BlogReport)> done) {
    Run([job = std::move(job)](BlogSender& sender, const std::atomic<bool>* cancel) { return SendTickJob(sender, job, cancel); },
        std::move(done));
}

void ThreadTickSender::Run(Work work, std::function<void(BlogReport)> done) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Queued{std::move(work), std::move(done), std::make_shared<std::atomic<bool>>(false)});
    }
    changed_.notify_all();
}

// Only flags that already exist are set; a job given later gets a fresh flag and runs normally.
void ThreadTickSender::Cancel() {
    std::lock_guard lock(mutex_);
    if (current_) *current_ = true;
    for (Queued& q : queue_) *q.cancel = true;
}

void ThreadTickSender::Join() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !current_ && queue_.empty(); });
}

void ThreadTickSender::Serve() {
    // Built on this thread and reused by every job.
    BlogSender sender(maxJobs_);  // this thread's libcurl machinery, for every tick
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        // Quitting does not drop queued jobs; the loop returns only once the queue is empty.
        if (queue_.empty()) return;  // quitting with nothing left: every job was reported
        Queued q = std::move(queue_.front());
        queue_.pop_front();
        // current_ is set before the lock is released, so a Cancel during the work reaches the
        // running job.
        current_ = q.cancel;
        // The lock is not held during the work, so Start, Cancel and Join stay responsive.
        lock.unlock();
        BlogReport report = q.work(sender, q.cancel.get());
        // done is posted before current_ is cleared, so Join can return before the window has run
        // it.
        post_([done = std::move(q.done), report = std::move(report)]() mutable { done(std::move(report)); });
        lock.lock();
        current_.reset();
        changed_.notify_all();
    }
}

}  // namespace corvalle
