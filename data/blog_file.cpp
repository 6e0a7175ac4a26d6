/*
 * Coordinates writers of the blog file. UpdateBlogFile runs one load, change and save under a
 * lock. SaveBlogListMerged builds on it: it compares the disk's records with the list the caller
 * started from and, when another program changed the file, merges the caller's removals, additions
 * and in-place edits into the disk's records. Records are compared byte for byte in the merge.
 * MatchRecords maps old list positions to new ones by their text, and StampOf notices a replaced
 * file.
 */
#include "blog_file.h"

#include "file_lock.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

namespace corvalle {

namespace {
// memcmp compares every byte of both fields, including those past the end of the text.
bool SameRecord(const BLOGINFO& a, const BLOGINFO& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Removes from `from` one record equal to each record of `what`, where there is one.
void RemoveEach(std::vector<BLOGINFO>& from, const std::vector<BLOGINFO>& what) {
    for (const BLOGINFO& r : what) {
        // Only the first match is removed, so duplicates are counted: two equal records in `what`
        // take two away from `from`.
        auto it = std::find_if(from.begin(), from.end(), [&](const BLOGINFO& x) { return SameRecord(x, r); });
        if (it != from.end()) from.erase(it);
    }
}
}  // namespace

bool SameRecords(const BlogList& a, const BlogList& b) {
    return a.size() == b.size() && std::equal(a.records().begin(), a.records().end(), b.records().begin(), SameRecord);
}

tl::expected<void, FileFailure> UpdateBlogFile(const std::filesystem::path& file, BlogList& list,
                                               const std::function<bool(BlogList&)>& change) {
    // The lock is taken before the load, so the read, the change and the save all happen under it.
    FileLock lock = LockReplacedFile(file);
    if (!lock) return tl::unexpected(std::move(lock.failure));
    // A failed load returns before `change` runs, so an unreadable file is never saved over.
    if (auto loaded = list.Load(file); !loaded) return loaded;
    if (!change(list)) return {};
    if (auto saved = list.Save(file); !saved) {
        (void)list.Load(file);
        return saved;
    }
    return {};
}

BlogList MergeBlogLists(const BlogList& base, const BlogList& mine, const BlogList& theirs,
                        const std::vector<RecordEdit>& edits) {
    // With base [A,B] and mine [A,C], removed becomes [B] and added becomes [C]; theirs [A,B,D]
    // then merges to [A,D,C].
    std::vector<BLOGINFO> removed = base.records(), added = mine.records();
    RemoveEach(removed, mine.records());  // in base, not in mine
    RemoveEach(added, base.records());    // in mine, not in base
    BlogList merged = theirs;
    // An edit is a removal and an addition that belong together: made where the record
    // still stands, it keeps its place. One whose record is gone from the file is left
    // to the removal and the addition (the edited blog comes back at the end).
    for (const RecordEdit& edit : edits) {
        auto isWas = [&](const BLOGINFO& r) { return SameRecord(r, edit.was); };
        auto isNow = [&](const BLOGINFO& r) { return SameRecord(r, edit.now); };
        auto gone = std::find_if(removed.begin(), removed.end(), isWas);
        auto come = std::find_if(added.begin(), added.end(), isNow);
        auto there = std::find_if(merged.records().begin(), merged.records().end(), isWas);
        // All three must hold: mine removed the old record, mine added the new one, and theirs
        // still holds the old one. Otherwise the pair stays in removed and added.
        if (gone == removed.end() || come == added.end() || there == merged.records().end()) continue;
        *there = edit.now;
        removed.erase(gone);
        added.erase(come);
    }
    RemoveEach(merged.records(), removed);
    merged.records().insert(merged.records().end(), added.begin(), added.end());
    return merged;
}

void NoteRecordEdit(std::vector<RecordEdit>& edits, const BLOGINFO& was, const BLOGINFO& now) {
    for (RecordEdit& edit : edits) {
        // Chains edits, so A becoming B and then B becoming C is one edit from A to C, and the
        // merge looks for A in the file.
        if (SameRecord(edit.now, was)) {
            edit.now = now;
            return;
        }
    }
    edits.push_back(RecordEdit{was, now});
}

tl::expected<void, FileFailure> SaveBlogListMerged(const std::filesystem::path& file, BlogList& base, BlogList& mine,
                                                   const std::vector<RecordEdit>& edits) {
    BlogList disk;
    auto saved = UpdateBlogFile(file, disk, [&](BlogList& theirs) {
        // When the disk still equals base, no one else has written, so mine is written as it is;
        // otherwise the merge keeps the other writer's changes.
        if (!SameRecords(theirs, base)) theirs = MergeBlogLists(base, mine, theirs, edits);
        else theirs = mine;
        return true;
    });
    // Only on success do base and mine become what was written; on failure both keep the caller's
    // edits.
    if (saved) base = mine = disk;
    return saved;
}

std::vector<int> MatchRecords(const BlogList& before, const BlogList& after) {
    // Each (URL, title) key keeps a queue of positions in `after`, so equal records pair off in
    // order. Two equal records of before at 0 and 3 take the first and the second such record of
    // after.
    std::map<std::pair<std::string, std::string>, std::deque<int>> places;
    for (std::size_t i = 0; i < after.size(); ++i) places[{after.Url(i), after.Title(i)}].push_back(static_cast<int>(i));
    std::vector<int> newIndex(before.size(), -1);
    for (std::size_t i = 0; i < before.size(); ++i) {
        auto it = places.find({before.Url(i), before.Title(i)});
        if (it == places.end() || it->second.empty()) continue;
        newIndex[i] = it->second.front();
        it->second.pop_front();
    }
    return newIndex;
}

FileStamp StampOf(const std::filesystem::path& file) {
    struct stat info {};
    // A file that cannot be stat-ed gives a stamp with exists false.
    if (::stat(file.c_str(), &info) != 0) return {};
    // The modification time is folded into nanoseconds: 2 s and 5 ns give 2000000005.
    return FileStamp{true,
                     static_cast<unsigned long long>(info.st_dev),
                     static_cast<unsigned long long>(info.st_ino),
                     static_cast<unsigned long long>(info.st_size),
                     static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

}  // namespace corvalle
