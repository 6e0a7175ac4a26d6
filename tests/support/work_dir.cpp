/*
 * The constructor remembers the current directory, creates a unique folder under the system
 * temporary directory with mkdtemp, and switches into it. The destructor switches back first, then
 * deletes the folder and its contents, ignoring errors. ReadFile and WriteFile handle whole files
 * as raw bytes.
 */
#include "work_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace corvalle::test {

WorkDir::WorkDir() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvalle-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
}

WorkDir::~WorkDir() {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace corvalle::test
