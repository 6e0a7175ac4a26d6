/*
 * Moves the focus backward from a control that has just been disabled.
 */
#include "keep_focus.h"

#include <wx/window.h>

namespace corvalle {

void KeepFocusAfterDisabling(wxWindow* hadFocus) {
    if (hadFocus && !hadFocus->IsEnabled()) hadFocus->Navigate(wxNavigationKeyEvent::IsBackward);
}

}  // namespace corvalle
