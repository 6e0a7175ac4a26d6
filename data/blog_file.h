// Changes to "rssdata.dat" that several programs may make at once: each change reads,
// edits and writes the file under one exclusive lock, so no writer loses another's work.
#pragma once

#include "blog_list.h"

#include <functional>
#include <optional>
#include <string>

namespace corvalle {

// Locks the blog file, reads it into `list`, lets `change` edit it and, when `change`
// returns true, writes it back. Afterwards `list` holds the records as they stand on
// disk. Returns the failure when the file could not be read, locked or written; a file
// that could not be read is never written over.
tl::expected<void, FileFailure> UpdateBlogFile(const std::filesystem::path& file, BlogList& list,
                                               const std::function<bool(BlogList&)>& change);

// True when both lists hold the same records, byte for byte, in the same order.
bool SameRecords(const BlogList& a, const BlogList& b);

// A record of the list that was changed in place (a blog's title or site URL edited):
// `was` as it stood before, `now` as it stands after.
struct RecordEdit {
    BLOGINFO was, now;
};

// The lists after a three-way merge: `theirs` (the file now) with the records that
// `mine` removed from `base` taken out and those it added appended, in its order. An
// edit of `edits` whose record `theirs` still holds is made in place there, so an edited
// blog keeps its place in the list. Records are compared whole.
BlogList MergeBlogLists(const BlogList& base, const BlogList& mine, const BlogList& theirs,
                        const std::vector<RecordEdit>& edits = {});

// Notes in `edits` that the record `was` became `now`; an earlier edit that made `was`
// now makes `now`, so the merge sees one edit of the record.
void NoteRecordEdit(std::vector<RecordEdit>& edits, const BLOGINFO& was, const BLOGINFO& now);

// Where each record of `before` stands in `after`, or -1 when it is not there. Records
// are the same when both their fields are; records alike in both are matched in order
// (the second such record of `before` goes to the second of `after`).
std::vector<int> MatchRecords(const BlogList& before, const BlogList& after);

// Saves a list edited in memory since it was read as `base` (`edits` its records changed
// in place): changes another program made to the file since then are kept (see
// MergeBlogLists). On success `mine` and `base` both become the records now on disk.
tl::expected<void, FileFailure> SaveBlogListMerged(const std::filesystem::path& file, BlogList& base, BlogList& mine,
                                                   const std::vector<RecordEdit>& edits = {});

// What identifies one version of a file, to notice that another program replaced it.
struct FileStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::filesystem::path& file);

}  // namespace corvalle
