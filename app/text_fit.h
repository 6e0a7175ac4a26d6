// Labels that are never clipped: a dialog laid out in dialog units keeps its layout
// wherever the text fits in the font in use, and otherwise grows the controls that need
// it, moving the controls to their right over and growing the dialog when needed.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

namespace corvalle {

// What `control` (a static text, check box or button) needs to show its whole text in
// its own font and the theme in use; wxDefaultSize for other windows.
wxSize TextNeed(const wxWindow& control);

// Grows each static text, check box and button of `dialog` (its direct children) that is
// narrower or lower than TextNeed. A static text, which names what stands to its right,
// first grows to the left into free room of its row (down to the dialog's left margin).
// A control that grows wider pushes the controls to its right in the same row over,
// keeping their gap where the text still leaves room for it; one that grows taller keeps
// its vertical centre. The client area grows to keep its margins. Nothing moves where
// every text fits.
void FitControlsToText(wxWindow& dialog);

}  // namespace corvalle
