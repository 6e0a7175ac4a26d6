// Labels that are never clipped: a dialog laid out in dialog units keeps its layout
// wherever the text fits in the font in use, and otherwise grows the controls that need
// it, moving the controls to their right over and growing the dialog when needed.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxListCtrl;
class wxStaticText;
class wxTextCtrl;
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

// Texts that may be longer than their place (statuses, reasons) are shown whole:
//
// Shows `text` in `label` broken into lines no wider than the label, at the places
// WrapMessageText allows (Japanese has no blanks to break at). `label` is a static text
// with wxST_NO_AUTORESIZE that a sizer stretches to its width; its minimum height
// becomes that of its lines (at least `minLines`), and its top-level window grows when
// it has no room for them.
void ShowWrapped(wxStaticText& label, const wxString& text, int minLines = 1);

// Whether `text` on one line is wider than the cell `column` of `list` leaves it (or
// holds a line break, which a cell shows as one line).
bool CellCutsText(const wxListCtrl& list, int column, const wxString& text);
// Whether `text` is wider than the single-line field `field` shows at once.
bool FieldCutsText(const wxTextCtrl& field, const wxString& text);
// Gives `field` its own value as its tooltip while the field cuts it, and none otherwise.
void TipWhenCut(wxTextCtrl& field);

}  // namespace corvalle
