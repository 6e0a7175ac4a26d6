// Move-only owner of a glibc iconv conversion descriptor.
#pragma once

#include <iconv.h>

#include <string_view>

namespace corvalle {

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from);
    ~IconvHandle();
    IconvHandle(IconvHandle&& other) noexcept;
    IconvHandle& operator=(IconvHandle&& other) noexcept;
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    iconv_t get() const { return cd_; }
    // Calls iconv with null buffers, which puts the descriptor back in its initial shift state so
    // the next conversion carries nothing over from earlier text.
    void reset_state() const;

private:
    iconv_t cd_;
};

}  // namespace corvalle
