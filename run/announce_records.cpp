#include "announce_records.h"

namespace corvalle {

void AnnounceRecords::AddFinding(const std::string& siteUtf8, const FeedFinding& finding, std::int64_t now) {
    if (siteUtf8.empty()) return;
    Record record;
    record.site = siteUtf8;
    record.finding = finding;
    record.foundAt = now;
    records_.push_back(std::move(record));
}

void AnnounceRecords::AddUpdate(const std::string& siteUtf8, const std::string& feedUrl, AnnounceUpdate update) {
    if (siteUtf8.empty()) return;
    Record record;
    record.site = siteUtf8;
    record.feedUrl = feedUrl;
    record.update = std::move(update);
    records_.push_back(std::move(record));
}

bool AnnounceRecords::MergeInto(AnnounceFile& announce) const {
    bool changed = false;
    for (const Record& record : records_) {
        if (!record.finding && !announce.HasBlog(record.site)) continue;  // an unknown blog keeps no record
        const AnnounceBlog before = announce.Blog(record.site);
        AnnounceBlog entry = before;
        if (record.finding) RecordFinding(entry, *record.finding, record.foundAt);
        if (record.update) {
            if (record.update->feedRead && entry.feed != record.feedUrl) {
                // The feed was changed while the run read the old one: its read says
                // nothing of the new feed, so only what the targets took is kept.
                AnnounceUpdate update = *record.update;
                update.feedRead.reset();
                ApplyUpdate(entry, update);
            } else {
                ApplyUpdate(entry, *record.update);
            }
        }
        if (entry == before) continue;
        announce.SetBlog(record.site, entry);
        changed = true;
    }
    return changed;
}

tl::expected<void, AnnounceProblem> AnnounceRecords::Write(const std::filesystem::path& file, AnnounceFile* after) {
    if (records_.empty()) return {};  // no lock, so no empty file is made
    AnnounceFile own;
    AnnounceFile& announce = after ? *after : own;
    auto written = ChangeAnnounceFile(file, announce, [&](AnnounceFile& f) { return MergeInto(f); });
    records_.clear();
    return written;
}

}  // namespace corvalle
