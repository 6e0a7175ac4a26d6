// Disabling the control that has the keyboard focus leaves GTK with no focus in its
// window, and then no key reaches the window at all: Esc no longer closes a dialog and
// Enter no longer presses its default button. Whoever disables controls passes the
// focus as it was before; it moves to the nearest control before the disabled one.
#pragma once

class wxWindow;

namespace corvalle {

void KeepFocusAfterDisabling(wxWindow* hadFocus);

}  // namespace corvalle
