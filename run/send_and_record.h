// A blog's announcement together with its entry in "announce.json": the entry is read
// just before (and, while the blog's feed is unknown, its site page is looked at once a
// day), the blog is sent, and what the send leaves is recorded just after. The window's
// ticks and the command line's runs both go through here.
#pragma once

#include "announce_records.h"
#include "blog_sender.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvalle {

// `site` and `title` as stored (CP932). What the read of the feed brought that is not
// used (too long entries, too many, hubs ignored: FeedNotes) is in the report's notes. A look at the site page is a line of the log of
// kind "feed", before the blog's others, and the report's `looked`; it is not a target. When announce.json cannot be read or written, the
// blog is sent all the same (as one it knows nothing of, when it could not be read) and
// the report says why.
// `loaded`: announce.json as the run read it at its start (or why it could not), so a
// run over many blogs reads it once; without it the file is read for this blog.
struct LoadedAnnounce {
    // Reads `file`: one that cannot be read is empty, with its settings the defaults,
    // and `problem` says why.
    static LoadedAnnounce Read(const std::filesystem::path& file);

    AnnounceFile file;
    std::optional<std::string> problem;
    AnnounceSettings settings;  // file.Settings(), the same for every blog of the run
};
// Where a blog's record goes: merged into announce.json `file` at once (a window run),
// or, with `later`, gathered there for the run to save once at its end (a command-line
// run).
struct RecordTo {
    std::filesystem::path file;
    AnnounceRecords* later = nullptr;
    explicit RecordTo(std::filesystem::path f) : file(std::move(f)) {}
    RecordTo(std::filesystem::path f, AnnounceRecords& records) : file(std::move(f)), later(&records) {}
};
BlogReport SendAndRecord(BlogSender& sender, const PingServers& servers, const std::string& site,
                         const std::string& title, const SendOptions& options, RunLogWriter* log, RunMemory* memory,
                         std::int64_t now, const RecordTo& recordTo, const BlogSender::ResultCallback& onResult = {},
                         const LoadedAnnounce* loaded = nullptr);

// The same, for a blog already read from announce.json and made ready (a run that reads
// every feed first): sends `blog` and records what the send left.
BlogReport SendPreparedAndRecord(BlogSender& sender, const PingServers& servers, const BlogToSend& blog,
                                     const SendOptions& options, RunLogWriter* log, RunMemory* memory,
                                     const RecordTo& recordTo, const BlogSender::ResultCallback& onResult = {});

// Records a read of the blog's feed that announced nothing, when it brought anything new
// (validators, entries) over `entry`; why announce.json could not be written otherwise.
std::optional<std::string> RecordFeedRead(const std::string& siteUtf8, const AnnounceBlog& entry, const FeedFetch& read,
                                          std::int64_t now, const RecordTo& recordTo);

}  // namespace corvalle
