// Real input through the X server, as a user gives it: xdotool moves the pointer, clicks
// and types on the display the test's own windows are on, and the test lets its events
// run until what should happen has happened.
//
// Keys go to a window only once it is mapped and X says it holds the keyboard focus:
// every key and every click here first makes sure of that (FocusOn), and keys are then
// pressed plainly, as a keyboard does (GTK may ignore events sent to a window directly).
// Clicks are placed from the control's own place on the screen.
#pragma once

#include <wx/gdicmn.h>

#include <chrono>
#include <functional>
#include <string>

class wxWindow;

namespace corvalle::test {

// The display this process shows its windows on.
std::string OwnDisplay();

// The X window (decimal id) of `window`'s top-level window; empty while it has none.
std::string XWindowOf(const wxWindow& window);
// True once `window`'s top-level window is mapped on the screen (X says it is viewable).
bool Viewable(const wxWindow& window);

// A shell function, corvalle_focus ID, for a script run on some display: it waits until
// the X window ID is viewable, gives it the keyboard focus (`xdotool windowactivate` under
// a window manager, `xdotool windowfocus` without one) and returns 0 once
// `xdotool getwindowfocus` names it or a window inside it; 1 when that has not happened
// within half a minute. Define it before the commands that use it.
std::string FocusFunction();
// A shell command line that gives the X window `id` the focus as corvalle_focus does and,
// once it holds it, runs `then` (for another process's windows); its status is
// corvalle_focus's, or that of `then`.
std::string FocusCommand(const std::string& id, const std::string& then);
// Waits (letting events run) until `window`'s top-level window holds the keyboard focus,
// as above; adds a failure and returns false when it never does.
bool FocusOn(const wxWindow& window);

// Clicks the middle of `window` as it stands on the screen, once its top-level window
// has the focus.
void ClickOn(const wxWindow& window, int button = 1);
// Clicks a point of `in`'s top-level window (a close box, say), once that has the focus.
void ClickAt(const wxWindow& in, wxPoint screen, int button = 1);
// Types ASCII text into `in`'s top-level window, once it has the focus (the text goes
// to the control inside it that holds the focus).
void TypeText(const wxWindow& in, const std::string& text);
// Presses a key by its X name ("Escape", "Return", "ctrl+a") in `in`'s top-level window,
// once it has the focus.
void PressKey(const wxWindow& in, const std::string& key);

// Reads an X selection ("clipboard" or "primary") with xclip while this process goes on
// answering the request (it owns the selection); empty when none came within `ms`.
std::string ReadSelection(const std::string& selection, int ms = 10000);

// Starts `command` in the background on this display, so that it can act while a modal
// loop of this process runs; it is done when `done()` of the returned check holds.
std::function<bool()> InBackground(const std::string& command);
// As InBackground; the returned check gives the command's exit status once it is done,
// -1 before.
std::function<int()> InBackgroundWithStatus(const std::string& command);

}  // namespace corvalle::test
