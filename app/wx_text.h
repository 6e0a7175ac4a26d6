// Text between the core, which speaks UTF-8 in std::string, and wxWidgets' wxString.
#pragma once

#include <wx/string.h>

#include <string>

namespace corvalle {

inline wxString U(const std::string& utf8) { return wxString::FromUTF8(utf8); }
inline std::string ToUtf8(const wxString& text) { return std::string(text.utf8_str()); }

}  // namespace corvalle
