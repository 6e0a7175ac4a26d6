/*
 * Owns one iconv conversion descriptor. The constructor throws when iconv_open refuses the pair. A
 * move leaves the source holding the invalid value, which the destructor and move assignment skip,
 * so each opened descriptor is closed once.
 */
#include "iconv_handle.h"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvalle {

namespace {
// This is the value iconv_open returns when it fails.
const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
}

IconvHandle::IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == kInvalid)
        throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
}

IconvHandle::~IconvHandle() {
    if (cd_ != kInvalid) iconv_close(cd_);
}

IconvHandle::IconvHandle(IconvHandle&& other) noexcept : cd_(std::exchange(other.cd_, kInvalid)) {}

IconvHandle& IconvHandle::operator=(IconvHandle&& other) noexcept {
    if (this != &other) {
        if (cd_ != kInvalid) iconv_close(cd_);
        cd_ = std::exchange(other.cd_, kInvalid);
    }
    return *this;
}

void IconvHandle::reset_state() const { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

}  // namespace corvalle
