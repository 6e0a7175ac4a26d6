// Why one of the program's own files could not be read or saved: a kind and its
// parameters. The command line's English and the window's Japanese are both rendered
// from it, and a run's file problem line carries the same parameters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

// What was done to a file when it failed.
enum class FileStep { Open, Lock, Create, Read, Write, Sync, Close, Replace };
inline constexpr std::array kAllFileSteps = {FileStep::Open,  FileStep::Lock, FileStep::Create, FileStep::Read,
                                             FileStep::Write, FileStep::Sync, FileStep::Close,  FileStep::Replace};

enum class FileProblem {
    System,            // the step failed with `errnum`
    TooLarge,          // larger than `limit` bytes (read: not read; save: not saved)
    NotValid,          // read, but not what the file must hold (`format`, `detail`)
    NotAFile,          // something else stands where the file belongs (`node`)
    ChangedMeanwhile,  // another program changed it since it was read; nothing written
    CannotStore,       // a record or field (`detail` names it) cannot be stored in it
};
inline constexpr std::array kAllFileProblems = {FileProblem::System,   FileProblem::TooLarge,
                                                FileProblem::NotValid, FileProblem::NotAFile,
                                                FileProblem::ChangedMeanwhile, FileProblem::CannotStore};

// What stands where a file belongs, when it is not one.
enum class NodeKind { NamedPipe, Folder, Device, Socket, Other };
inline constexpr std::array kAllNodeKinds = {NodeKind::NamedPipe, NodeKind::Folder, NodeKind::Device,
                                             NodeKind::Socket, NodeKind::Other};

// What a file that is not valid fails to be.
enum class FileFormat {
    Json,      // not JSON at all (`detail`: where)
    Document,  // JSON, but not the document the file holds (`detail`: which key)
    Record,    // too short for the fixed-size record it holds
};
inline constexpr std::array kAllFileFormats = {FileFormat::Json, FileFormat::Document, FileFormat::Record};

struct FileFailure {
    FileProblem problem = FileProblem::System;
    FileStep step = FileStep::Open;
    std::string path;
    int errnum = 0;               // System
    std::uintmax_t limit = 0;     // TooLarge: bytes
    NodeKind node = NodeKind::Other;        // NotAFile
    FileFormat format = FileFormat::Json;   // NotValid
    std::string detail;  // NotValid: where or which key; TooLarge on save: the largest part
                         // (a blog's site URL); CannotStore: which record or field.
    std::uintmax_t partBytes = 0;  // TooLarge on save: the largest part's size

    bool operator==(const FileFailure&) const = default;
};

// Shorthands for the kinds.
FileFailure SystemFailure(FileStep step, std::string path, int errnum);
FileFailure TooLargeFailure(FileStep step, std::string path, std::uintmax_t limit);
FileFailure NotValidFailure(std::string path, FileFormat format, std::string detail);
FileFailure NotAFileFailure(FileStep step, std::string path, NodeKind node);
FileFailure ChangedFailure(std::string path);
FileFailure CannotStoreFailure(std::string path, std::string detail);

// True for a step that saves (anything after the file was opened or locked to read it).
bool IsSaveStep(FileStep step);

// The stable names scripts and the run log read ("open", "too-large", "named-pipe", ...), and back.
std::string_view FileStepName(FileStep step);
std::optional<FileStep> FileStepFromName(std::string_view name);
std::string_view FileProblemName(FileProblem problem);
std::optional<FileProblem> FileProblemFromName(std::string_view name);
std::string_view NodeKindName(NodeKind node);
std::optional<NodeKind> NodeKindFromName(std::string_view name);
std::string_view FileFormatName(FileFormat format);
std::optional<FileFormat> FileFormatFromName(std::string_view name);

// The failure in the plain English the command line and the log keep.
std::string FileFailureText(const FileFailure& failure);

}  // namespace corvalle
