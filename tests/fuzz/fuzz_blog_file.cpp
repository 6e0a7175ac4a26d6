/*
 * Writes the fuzz input as the blog file and loads it whatever the outcome. Each loaded URL and
 * title is converted from Cp932, then the first blog is removed; only a crash fails.
 */
#include "blog_list.h"
#include "codepage.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteInput(corvalle::kBlogFileName, data, size);
    corvalle::BlogList blogs;
    (void)blogs.Load(corvalle::kBlogFileName);
    for (std::size_t i = 0; i < blogs.size(); ++i) {
        corvalle::Cp932ToUtf8(blogs.Url(i));
        corvalle::Cp932ToUtf8(blogs.Title(i));
    }
    if (!blogs.empty()) blogs.Remove(0);
    return 0;
}
