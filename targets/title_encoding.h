// Form encoding of a blog title for the ping request.
#pragma once

#include <string>

namespace corvalle {

// The title's CP932 bytes converted to UTF-8 and form-encoded. Titles of any length are
// encoded whole.
std::string EncodeTitle(std::string strTitle);

// Form encoding of the bytes up to the first zero byte: ASCII letters, digits and
// "_.-+" stay, a space becomes "+", every other byte "%XX" with upper-case hex digits.
std::string UrlEncode(const char* lpszText);

}  // namespace corvalle
