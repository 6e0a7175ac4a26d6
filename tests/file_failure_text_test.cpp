// A problem with one of the program's own files is rendered from its kind: the English
// the command line and the log print, and the window's Japanese, for every kind.
#include "file_failure.h"
#include "file_failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <set>

namespace corvalle {
namespace {

// Names the largest entry on a failure: 3 * 1024 * 1024 bytes show as "3072 KiB", and the English
// text names the blog's URL.
FileFailure LargestNamed(FileFailure f) {
    f.detail = "http://big.example/";
    f.partBytes = 3 * 1024 * 1024;
    return f;
}

// One failure with its exact English and Japanese renderings.
struct Case {
    FileFailure failure;
    std::string english, japanese;
};

// English texts for Open and Read are "path: error", while every other step is prefixed "cannot
// <step>". The error words are the C library's strerror wording. In Japanese, ENOLCK gets no
// advice of its own and falls back to its number and strerror text, and ENOSPC and EDQUOT share
// the disk-full advice. A Record with an empty detail reads "shorter than one record".
std::vector<Case> EveryKind() {
    const std::string p = "/home/me/blogs/";
    return {
        {SystemFailure(FileStep::Open, p + "rssdata.dat", EACCES), p + "rssdata.dat: Permission denied",
         p + "rssdata.dat を開けません（アクセス権がありません。ファイルとフォルダーの権限を確かめてください）"},
        {SystemFailure(FileStep::Read, p + "ping.txt", EIO), p + "ping.txt: Input/output error",
         p + "ping.txt を読めません（ディスクの読み書きでエラーが起きました）"},
        {SystemFailure(FileStep::Lock, p + "announce.json", ENOLCK),
         "cannot lock " + p + "announce.json: No locks available",
         p + "announce.json をロックできません（システムのエラー " + std::to_string(ENOLCK) + ": No locks available）"},
        {SystemFailure(FileStep::Create, p + ".ping.txt.1.tmp", ENOSPC),
         "cannot create " + p + ".ping.txt.1.tmp: No space left on device",
         p + ".ping.txt.1.tmp の一時ファイルを作れません（ディスクがいっぱいです。空きを作ってからもう一度保存してください）"},
        {SystemFailure(FileStep::Write, p + "x.tmp", EDQUOT), "cannot write " + p + "x.tmp: Disk quota exceeded",
         p + "x.tmp に書けません（ディスクがいっぱいです。空きを作ってからもう一度保存してください）"},
        {SystemFailure(FileStep::Sync, p + "x.tmp", EIO), "cannot sync " + p + "x.tmp: Input/output error",
         p + "x.tmp をディスクに書き出せません（ディスクの読み書きでエラーが起きました）"},
        {SystemFailure(FileStep::Close, p + "x.tmp", EROFS), "cannot close " + p + "x.tmp: Read-only file system",
         p + "x.tmp を閉じられません（読み取り専用の場所です）"},
        {SystemFailure(FileStep::Replace, p + "pinglog.jsonl", EPERM),
         "cannot replace " + p + "pinglog.jsonl: Operation not permitted",
         p + "pinglog.jsonl を置き換えられません（アクセス権がありません。ファイルとフォルダーの権限を確かめてください）"},
        {TooLargeFailure(FileStep::Read, p + "rssdata.dat", 128u * 1024 * 1024),
         p + "rssdata.dat: larger than 128 MiB; not read", p + "rssdata.dat が 128 MiB を超えているため読みません"},
        {TooLargeFailure(FileStep::Write, p + "rssdata.dat", 128u * 1024 * 1024),
         p + "rssdata.dat: not saved: it would be larger than 128 MiB, which could not be read again; the file is left "
             "as it was",
         p + "rssdata.dat は 128 MiB を超えて読み直せなくなるため保存しませんでした（ファイルは元のままです）"},
        {LargestNamed(TooLargeFailure(FileStep::Write, p + "announce.json", 64u * 1024 * 1024)),
         p + "announce.json: not saved: it would be larger than 64 MiB, which could not be read again; the largest "
             "entry is the blog http://big.example/ (3072 KiB); the file is left as it was",
         p + "announce.json は 64 MiB を超えて読み直せなくなるため保存しませんでした（ファイルは元のままです）。"
             "いちばん大きいのはブログ http://big.example/ の記録です（3072 KiB）"},
        {NotValidFailure(p + "announce.json", FileFormat::Json, "at byte 12"),
         p + "announce.json: not valid JSON (at byte 12); it is left as it is",
         p + "announce.json が JSON として読めません（at byte 12）。ファイルは元のままです。中身を直してください"},
        {NotValidFailure(p + "announce.json", FileFormat::Document, "blogs: is not an object"),
         p + "announce.json: blogs: is not an object; it is left as it is",
         p + "announce.json の中身が正しくありません（blogs: is not an object）。ファイルは元のままです。中身を直してください"},
        {NotValidFailure(p + "toolinfo.dat", FileFormat::Record, ""), p + "toolinfo.dat: shorter than one record; not read",
         p + "toolinfo.dat が短すぎて読めません。ファイルが壊れています"},
        {NotAFileFailure(FileStep::Open, p + "ping.txt", NodeKind::NamedPipe),
         p + "ping.txt: a named pipe stands where a file belongs; it is not used",
         p + "ping.txt の場所に名前付きパイプがあるため使いません。取り除いてからもう一度試してください"},
        {NotAFileFailure(FileStep::Replace, p + "rssdata.dat", NodeKind::Folder),
         p + "rssdata.dat: a folder stands where the file belongs; not saved over it",
         p + "rssdata.dat の場所にフォルダーがあるため使いません。取り除いてからもう一度試してください"},
        {NotAFileFailure(FileStep::Open, p + "a", NodeKind::Device), p + "a: a device stands where a file belongs; it is not used",
         p + "a の場所にデバイスがあるため使いません。取り除いてからもう一度試してください"},
        {NotAFileFailure(FileStep::Open, p + "a", NodeKind::Socket), p + "a: a socket stands where a file belongs; it is not used",
         p + "a の場所にソケットがあるため使いません。取り除いてからもう一度試してください"},
        {NotAFileFailure(FileStep::Open, p + "a", NodeKind::Other),
         p + "a: not a regular file stands where a file belongs; it is not used",
         p + "a の場所に通常のファイルでないものがあるため使いません。取り除いてからもう一度試してください"},
        {ChangedFailure(p + "ping.txt"), p + "ping.txt: changed since it was read",
         p + "ping.txt は読み込んだ後にほかのプログラムが変更したため保存しませんでした。開き直してからもう一度試してください"},
        {CannotStoreFailure(p + "toolinfo.dat", "the title"), p + "toolinfo.dat: the title cannot be stored; not saved",
         p + "toolinfo.dat に the title を保存できません"},
    };
}

// Besides the text, this gathers each problem, each step of a System failure, each node kind of a
// NotAFile failure and each format of a NotValid failure. It compares their counts with the kAll
// lists, so a new enum value with no row in EveryKind fails here.
TEST(FileFailureText, EveryKindInEnglishAndJapanese) {
    std::set<FileProblem> problems;
    std::set<FileStep> steps;
    std::set<NodeKind> nodes;
    std::set<FileFormat> formats;
    for (const Case& c : EveryKind()) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(FileFailureText(c.failure), c.english);
        EXPECT_EQ(JapaneseFileFailure(c.failure), c.japanese);
        problems.insert(c.failure.problem);
        if (c.failure.problem == FileProblem::System) steps.insert(c.failure.step);
        if (c.failure.problem == FileProblem::NotAFile) nodes.insert(c.failure.node);
        if (c.failure.problem == FileProblem::NotValid) formats.insert(c.failure.format);
    }
    EXPECT_EQ(problems.size(), kAllFileProblems.size()) << "a kind of file problem missing from the table";
    EXPECT_EQ(steps.size(), kAllFileSteps.size()) << "a step missing from the table";
    EXPECT_EQ(nodes.size(), kAllNodeKinds.size()) << "a kind of node missing from the table";
    EXPECT_EQ(formats.size(), kAllFileFormats.size()) << "a format missing from the table";
}

// Each name maps back to its own value, and an unknown problem name gives a result that tests
// false.
TEST(FileFailureText, NamesRoundTrip) {
    for (FileStep s : kAllFileSteps) EXPECT_EQ(FileStepFromName(FileStepName(s)), s);
    for (FileProblem p : kAllFileProblems) EXPECT_EQ(FileProblemFromName(FileProblemName(p)), p);
    for (NodeKind n : kAllNodeKinds) EXPECT_EQ(NodeKindFromName(NodeKindName(n)), n);
    for (FileFormat f : kAllFileFormats) EXPECT_EQ(FileFormatFromName(FileFormatName(f)), f);
    EXPECT_FALSE(FileProblemFromName("nonsense"));
}

}  // namespace
}  // namespace corvalle
