// What a run leaves to record in "announce.json", merged into the file as it is at the
// moment of the save: each blog's "state" and what looking for its feed found, field by
// field, so that what another program changed meanwhile (a 'blogs set', a 'config') is
// kept. A command-line run gathers every blog's record and saves once, at its end; a
// window run saves after each blog, since the window may be closed at any time.
#pragma once

#include "announce_file.h"
#include "announce_state.h"
#include "blog_feed.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvalle {

class AnnounceRecords {
public:
    // What looking for the blog's feed found at `now` (feed.h's RecordFinding rules:
    // a feed the user set, or said there is none, stays).
    void AddFinding(const std::string& siteUtf8, const FeedFinding& finding, std::int64_t now);
    // What a send (or a read that sent nothing) left. `feedUrl` is the feed the run read:
    // when the blog's feed has changed in the file since, the read is not recorded.
    void AddUpdate(const std::string& siteUtf8, const std::string& feedUrl, AnnounceUpdate update);
    bool empty() const { return records_.empty(); }

    // Merges every record into `announce`; whether any entry changed. A blog the file
    // has no entry for gets one only from a finding.
    bool MergeInto(AnnounceFile& announce) const;
    // Saves the records in one locked read, merge and write (none when nothing changes)
    // and forgets them; why they could not be saved otherwise. `after`, when given, holds
    // the file as it stands afterwards.
    tl::expected<void, AnnounceProblem> Write(const std::filesystem::path& file, AnnounceFile* after = nullptr);

private:
    struct Record {
        std::string site;
        std::optional<FeedFinding> finding;
        std::int64_t foundAt = 0;
        std::string feedUrl;
        std::optional<AnnounceUpdate> update;
    };
    std::vector<Record> records_;
};

}  // namespace corvalle
