// Real input through the X server, as a user gives it: xdotool moves the pointer, clicks
// and types on the display the test's own windows are on, and the test lets its events
// run until what should happen has happened.
#pragma once

#include <wx/gdicmn.h>

#include <functional>
#include <string>

class wxWindow;

namespace corvalle::test {

// The display this process shows its windows on.
std::string OwnDisplay();

// Clicks the middle of `window` as it stands on the screen.
void ClickOn(const wxWindow& window, int button = 1);
void ClickAt(wxPoint screen, int button = 1);
// Types ASCII text into whatever has the keyboard focus.
void TypeText(const std::string& text);
// Presses a key by its X name ("Escape", "Return", "ctrl+a").
void PressKey(const std::string& key);

// Reads an X selection ("clipboard" or "primary") with xclip while this process goes on
// answering the request (it owns the selection); empty when none came within `ms`.
std::string ReadSelection(const std::string& selection, int ms = 10000);

// Starts `command` in the background on this display, so that it can act while a modal
// loop of this process runs; it is done when `done()` of the returned check holds.
std::function<bool()> InBackground(const std::string& command);

}  // namespace corvalle::test
