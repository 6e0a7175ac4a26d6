/*
 * Builds FileFailure values, maps their enums to stable names and back, and renders a failure as
 * English text. Each builder sets only the fields its kind reads and leaves the rest at their
 * defaults. Each name lookup scans the matching kAll array through FromName. FileFailureText
 * chooses its wording by problem first, then by step or format.
 */
#include "file_failure.h"

#include "http_caps.h"

#include <cstring>
#include <utility>

namespace corvalle {

namespace {

// Scans in array order for the value whose name matches. Every listed value has a non-empty name,
// so an empty or unknown name gives nothing.
template <typename T, std::size_t N>
std::optional<T> FromName(std::string_view name, const std::array<T, N>& all, std::string_view (*nameOf)(T)) {
    for (T value : all)
        if (nameOf(value) == name) return value;
    return std::nullopt;
}

// The noun phrase used in messages. Other, and any value outside the enum, read "not a regular
// file".
std::string NodeText(NodeKind node) {
    switch (node) {
        case NodeKind::NamedPipe: return "a named pipe";
        case NodeKind::Folder: return "a folder";
        case NodeKind::Device: return "a device";
        case NodeKind::Socket: return "a socket";
        case NodeKind::Other: break;
    }
    return "not a regular file";
}

// The size in the largest whole unit: 1048576 gives "1 MiB", 3072 gives "3 KiB", and 1500 gives
// "1500 bytes".
std::string Size(std::uintmax_t bytes) { return SizeText(static_cast<std::int64_t>(bytes)); }

}  // namespace

// System is the default problem, so only the step, path and error number are set here.
FileFailure SystemFailure(FileStep step, std::string path, int errnum) {
    FileFailure f;
    f.step = step;
    f.path = std::move(path);
    f.errnum = errnum;
    return f;
}

FileFailure TooLargeFailure(FileStep step, std::string path, std::uintmax_t limit) {
    FileFailure f;
    f.problem = FileProblem::TooLarge;
    f.step = step;
    f.path = std::move(path);
    f.limit = limit;
    return f;
}

// A file that is not valid was always being read, so the step is fixed at Read.
FileFailure NotValidFailure(std::string path, FileFormat format, std::string detail) {
    FileFailure f;
    f.problem = FileProblem::NotValid;
    f.step = FileStep::Read;
    f.path = std::move(path);
    f.format = format;
    f.detail = std::move(detail);
    return f;
}

FileFailure NotAFileFailure(FileStep step, std::string path, NodeKind node) {
    FileFailure f;
    f.problem = FileProblem::NotAFile;
    f.step = step;
    f.path = std::move(path);
    f.node = node;
    return f;
}

// A change made by another program is found only at the Replace step.
FileFailure ChangedFailure(std::string path) {
    FileFailure f;
    f.problem = FileProblem::ChangedMeanwhile;
    f.step = FileStep::Replace;
    f.path = std::move(path);
    return f;
}

FileFailure CannotStoreFailure(std::string path, std::string detail) {
    FileFailure f;
    f.problem = FileProblem::CannotStore;
    f.step = FileStep::Write;
    f.path = std::move(path);
    f.detail = std::move(detail);
    return f;
}

// Create, Write, Sync, Close and Replace count as save steps; Open, Read and Lock do not.
bool IsSaveStep(FileStep step) { return step != FileStep::Open && step != FileStep::Read && step != FileStep::Lock; }

std::string_view FileStepName(FileStep step) {
    switch (step) {
        case FileStep::Open: return "open";
        case FileStep::Lock: return "lock";
        case FileStep::Create: return "create";
        case FileStep::Read: return "read";
        case FileStep::Write: return "write";
        case FileStep::Sync: return "sync";
        case FileStep::Close: return "close";
        case FileStep::Replace: return "replace";
    }
    // This is reached only for a value outside the enum; the same holds for the other name
    // functions.
    return "";
}
std::optional<FileStep> FileStepFromName(std::string_view name) { return FromName(name, kAllFileSteps, &FileStepName); }

std::string_view FileProblemName(FileProblem problem) {
    switch (problem) {
        case FileProblem::System: return "system";
        case FileProblem::TooLarge: return "too-large";
        case FileProblem::NotValid: return "not-valid";
        case FileProblem::NotAFile: return "not-a-file";
        case FileProblem::ChangedMeanwhile: return "changed";
        case FileProblem::CannotStore: return "cannot-store";
    }
    return "";
}
std::optional<FileProblem> FileProblemFromName(std::string_view name) {
    return FromName(name, kAllFileProblems, &FileProblemName);
}

std::string_view NodeKindName(NodeKind node) {
    switch (node) {
        case NodeKind::NamedPipe: return "named-pipe";
        case NodeKind::Folder: return "folder";
        case NodeKind::Device: return "device";
        case NodeKind::Socket: return "socket";
        case NodeKind::Other: return "other";
    }
    return "";
}
std::optional<NodeKind> NodeKindFromName(std::string_view name) { return FromName(name, kAllNodeKinds, &NodeKindName); }

std::string_view FileFormatName(FileFormat format) {
    switch (format) {
        case FileFormat::Json: return "json";
        case FileFormat::Document: return "document";
        case FileFormat::Record: return "record";
    }
    return "";
}
std::optional<FileFormat> FileFormatFromName(std::string_view name) {
    return FromName(name, kAllFileFormats, &FileFormatName);
}

std::string FileFailureText(const FileFailure& f) {
    const std::string& path = f.path;
    switch (f.problem) {
        case FileProblem::System:
            // Opening or reading gives the path, then the system's text; an error number of 0
            // gives "read error".
            if (f.step == FileStep::Open || f.step == FileStep::Read)
                return path + ": " + (f.errnum ? std::strerror(f.errnum) : "read error");
            // Other steps give "cannot sync <path>", with the system's text added only when there
            // is an error number.
            return "cannot " + std::string(FileStepName(f.step)) + " " + path +
                   (f.errnum ? ": " + std::string(std::strerror(f.errnum)) : std::string());
        case FileProblem::TooLarge:
            // On the read side, a limit of 1048576 gives "<path>: larger than 1 MiB; not read".
            if (!IsSaveStep(f.step)) return path + ": larger than " + Size(f.limit) + "; not read";
            // On the save side, a non-empty detail names the largest blog. Its size is shown in
            // whole KiB, rounded down, so 5000 bytes shows as 4.
            return path + ": not saved: it would be larger than " + Size(f.limit) + ", which could not be read again" +
                   (f.detail.empty() ? std::string()
                                     : "; the largest entry is the blog " + f.detail + " (" + std::to_string(f.partBytes / 1024) +
                                           " KiB)") +
                   "; the file is left as it was";
        case FileProblem::NotValid:
            switch (f.format) {
                case FileFormat::Json: return path + ": not valid JSON (" + f.detail + "); it is left as it is";
                case FileFormat::Document: return path + ": " + f.detail + "; it is left as it is";
                case FileFormat::Record: return path + ": shorter than one record; not read";
            }
            break;
        case FileProblem::NotAFile:
            // The wording depends on whether the file was being saved or read.
            if (IsSaveStep(f.step)) return path + ": " + NodeText(f.node) + " stands where the file belongs; not saved over it";
            return path + ": " + NodeText(f.node) + " stands where a file belongs; it is not used";
        case FileProblem::ChangedMeanwhile: return path + ": changed since it was read";
        case FileProblem::CannotStore: return path + ": " + f.detail + " cannot be stored; not saved";
    }
    // Reached for a problem or format outside the enums; the text is then the path alone.
    return path;
}

}  // namespace corvalle
