// Text that came from another machine (a server's answer, a hub's Location, a feed's
// ids, a page's Content-Type), made safe to print on a terminal. Only what is printed
// is changed: the run log keeps the exact text.
#pragma once

#include <string>
#include <string_view>

namespace corvalle {

// `text` with every C0 control (TAB, CR and LF included), DEL and C1 control
// (U+0080-U+009F) shown as \xNN, and bytes that are not UTF-8 as U+FFFD. Nothing of it
// can then move the cursor, retitle or clear a terminal, or split a tab-separated line;
// every other character, Japanese included, is kept as it is.
std::string ShownSafely(std::string_view text);

// A compact JSON text as our encoder writes it (valid UTF-8, C0 controls already
// escaped) with DEL and C1 controls, which JSON allows raw, written as \u escapes:
// the same value, safe on a terminal.
std::string JsonShownSafely(std::string_view json);

}  // namespace corvalle
