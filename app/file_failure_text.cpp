/*
 * Turns a FileFailure into one Japanese sentence: JapaneseFileFailure picks the wording by
 * problem, then by step, format or node kind, adding the path, a size limit or the system error.
 * FileFailureMessage puts a heading line above it.
 */
#include "file_failure_text.h"

#include "http_caps.h"

#include <cerrno>
#include <cstring>

namespace corvalle {

namespace {

std::string StepText(FileStep step) {
    switch (step) {
        case FileStep::Open: return " を開けません";
        case FileStep::Lock: return " をロックできません";
        case FileStep::Create: return " の一時ファイルを作れません";
        case FileStep::Read: return " を読めません";
        case FileStep::Write: return " に書けません";
        case FileStep::Sync: return " をディスクに書き出せません";
        case FileStep::Close: return " を閉じられません";
        case FileStep::Replace: return " を置き換えられません";
    }
    // Reached only for a step value outside the listed cases, which gets a general wording.
    return " を使えません";
}

// What the system said, in Japanese where the cause is a common one, with what to do.
std::string ErrnoText(int errnum) {
    switch (errnum) {
        // A zero errno adds nothing, so the sentence ends after the step's words.
        case 0: return {};
        case EACCES:
        case EPERM: return "（アクセス権がありません。ファイルとフォルダーの権限を確かめてください）";
        case ENOSPC:
        case EDQUOT: return "（ディスクがいっぱいです。空きを作ってからもう一度保存してください）";
        case EROFS: return "（読み取り専用の場所です）";
        case ENOENT: return "（フォルダーが見つかりません）";
        case EIO: return "（ディスクの読み書きでエラーが起きました）";
        default: break;
    }
    // Any other code is shown as its number with strerror's text.
    return "（システムのエラー " + std::to_string(errnum) + ": " + std::strerror(errnum) + "）";
}

std::string NodeText(NodeKind node) {
    switch (node) {
        case NodeKind::NamedPipe: return "名前付きパイプ";
        case NodeKind::Folder: return "フォルダー";
        case NodeKind::Device: return "デバイス";
        case NodeKind::Socket: return "ソケット";
        case NodeKind::Other: break;
    }
    return "通常のファイルでないもの";
}

// SizeText takes a signed 64-bit count, so the unsigned limit is cast.
std::string Size(std::uintmax_t bytes) { return SizeText(static_cast<std::int64_t>(bytes)); }

}  // namespace

std::string JapaneseFileFailure(const FileFailure& f) {
    const std::string& path = f.path;
    switch (f.problem) {
        case FileProblem::System: return path + StepText(f.step) + ErrnoText(f.errnum);
        case FileProblem::TooLarge:
            // Outside a save step the file was being read, so the text says it is not read; a save
            // step says the file was left as it was.
            if (!IsSaveStep(f.step)) return path + " が " + Size(f.limit) + " を超えているため読みません";
            // The largest blog's share is whole KiB rounded down: partBytes 3000 shows as 2 KiB.
            return path + " は " + Size(f.limit) + " を超えて読み直せなくなるため保存しませんでした（ファイルは元のままです）" +
                   (f.detail.empty() ? std::string()
                                     : "。いちばん大きいのはブログ " + f.detail + " の記録です（" +
                                           std::to_string(f.partBytes / 1024) + " KiB）");
        case FileProblem::NotValid:
            switch (f.format) {
                case FileFormat::Json:
                    return path + " が JSON として読めません（" + f.detail + "）。ファイルは元のままです。中身を直してください";
                case FileFormat::Document:
                    return path + " の中身が正しくありません（" + f.detail + "）。ファイルは元のままです。中身を直してください";
                case FileFormat::Record: return path + " が短すぎて読めません。ファイルが壊れています";
            }
            // A format outside the three cases falls through to the general wording at the end.
            break;
        case FileProblem::NotAFile:
            return path + " の場所に" + NodeText(f.node) + "があるため使いません。取り除いてからもう一度試してください";
        case FileProblem::ChangedMeanwhile:
            return path + " は読み込んだ後にほかのプログラムが変更したため保存しませんでした。開き直してからもう一度試してください";
        case FileProblem::CannotStore: return path + " に " + f.detail + " を保存できません";
    }
    return path + " を使えません";
}

std::string FileFailureMessage(const std::string& heading, const FileFailure& failure) {
    return heading + "\n" + JapaneseFileFailure(failure);
}

}  // namespace corvalle
