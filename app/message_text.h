// Japanese text laid out for a message box: a long paragraph is broken into lines of
// about equal width, below the width at which the box would break it itself, so that no
// paragraph ends in a line of one lone character or of punctuation alone, and no line
// starts with a closing mark or ends with an opening one.
#pragma once

#include <string>
#include <string_view>

namespace corvalle {

// The widest line, in columns: a Japanese (full-width) character takes two, any other
// one. Well below what GTK's message box allows before it breaks a line itself (about
// 60 average Latin characters), whichever Japanese font is in use.
inline constexpr int kMessageColumns = 56;

// The columns `utf8` takes.
int TextColumns(std::string_view utf8);

// `utf8` with line breaks put into every paragraph (text between "\n") wider than
// `columns`. Blanks at a break are dropped; nothing else changes. A word of ASCII
// letters (a URL, a file name) is kept whole unless it is wider than a line.
std::string WrapMessageText(std::string_view utf8, int columns = kMessageColumns);

}  // namespace corvalle
