/*
 * An owner-drawn list with several selections, in which a click or Space toggles one row instead
 * of replacing the selection. A separate caret, moved by the keys and drawn as a dotted box, marks
 * the row being worked on. The texts live in items_, and the base class keeps the selection.
 * Whenever the row count changes, the selection is saved and put back around SetItemCount. A
 * double click restores the row its first click toggled and sends wxEVT_LISTBOX_DCLICK. Per-row
 * tooltips come from tipOf_.
 */
#include "blog_list_box.h"

#include <wx/dc.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include <algorithm>

namespace corvalle {

// wxWANTS_CHARS lets the arrow, page and space keys reach OnKey.
CBlogListBox::CBlogListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxVListBox(parent, id, pos, size, wxLB_MULTIPLE | wxBORDER_THEME | wxWANTS_CHARS) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    // The base class's own handlers would select on navigation and click: ours come first.
    Bind(wxEVT_LEFT_DOWN, &CBlogListBox::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &CBlogListBox::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &CBlogListBox::OnKey, this);
    Bind(wxEVT_MOTION, &CBlogListBox::OnMotion, this);
    // The caret row is repainted whenever the focus changes; Skip lets the usual focus handling go
    // on.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { RefreshRow(static_cast<size_t>(caret_)); e.Skip(); });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { RefreshRow(static_cast<size_t>(caret_)); e.Skip(); });
}

// Replaces every row and clears the selection; the caret is kept but clamped, e.g. caret 7 with 3
// items becomes 2, and with no items it becomes 0.
void CBlogListBox::Set(const wxArrayString& items) {
    items_ = items;
    // Resetting tipRow_ makes the next mouse move fetch the tooltip again, since the texts
    // changed.
    tipRow_ = -1;
    DeselectAll();
    SetItemCount(items_.size());
    caret_ = std::clamp(caret_, 0, std::max(0, static_cast<int>(items_.size()) - 1));
    Refresh();
}

void CBlogListBox::Append(const wxString& item) {
    // The selection is saved before SetItemCount clears it.
    std::vector<bool> selected(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) selected[i] = IsSelected(i);
    items_.push_back(item);
    tipRow_ = -1;
    SetItemCount(items_.size());  // keeps nothing: put the selection back
    for (size_t i = 0; i < selected.size(); ++i) Select(i, selected[i]);
    Refresh();
}

void CBlogListBox::SetString(unsigned index, const wxString& item) {
    if (index >= items_.size()) return;
    items_[index] = item;
    tipRow_ = -1;
    RefreshRow(index);
}

void CBlogListBox::Delete(unsigned index) {
    if (index >= items_.size()) return;
    // The deleted row's flag is left out, so later rows move up by one; e.g. deleting row 1 with
    // rows 0 and 2 selected leaves rows 0 and 1 selected.
    std::vector<bool> selected;
    for (size_t i = 0; i < items_.size(); ++i)
        if (i != index) selected.push_back(IsSelected(i));
    items_.RemoveAt(index);
    tipRow_ = -1;
    SetItemCount(items_.size());
    for (size_t i = 0; i < selected.size(); ++i) Select(i, selected[i]);
    caret_ = std::clamp(caret_, 0, std::max(0, static_cast<int>(items_.size()) - 1));
    Refresh();
}

void CBlogListBox::SetSelected(int index, bool selected) {
    // Indices out of range are ignored.
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return;
    Select(static_cast<size_t>(index), selected);
}

int CBlogListBox::GetSelections(wxArrayInt& selections) const {
    selections.clear();
    for (size_t i = 0; i < items_.size(); ++i)
        if (IsSelected(i)) selections.push_back(static_cast<int>(i));
    return static_cast<int>(selections.size());
}

void CBlogListBox::SetCaret(int index) {
    const int last = static_cast<int>(items_.size()) - 1;
    const int before = caret_;
    // The caret is clamped to the rows; on an empty list it becomes 0 and nothing is drawn or
    // scrolled.
    caret_ = std::clamp(index, 0, std::max(0, last));
    if (last < 0) return;
    RefreshRow(static_cast<size_t>(before));
    RefreshRow(static_cast<size_t>(caret_));
    // Keep the caret in view without scrolling when it already is.
    const size_t begin = GetVisibleRowsBegin(), end = GetVisibleRowsEnd();
    const auto row = static_cast<size_t>(caret_);
    // A caret above the view scrolls it to the top; a caret below scrolls it to the bottom, e.g.
    // rows 10 to 19 visible (end 20) and caret 25 scroll to row 16, showing 16 to 25. The end >
    // begin check skips this when no row is visible.
    if (row < begin)
        ScrollToRow(row);
    else if (row >= end && end > begin)
        ScrollToRow(row - (end - begin) + 1);
}

void CBlogListBox::ClickItem(int index) {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return;
    // Toggles the row, leaving the other rows' selection as it is.
    Select(static_cast<size_t>(index), !IsSelected(static_cast<size_t>(index)));
    SetCaret(index);
    // Sends wxEVT_LISTBOX with the row number, so the parent learns of the change as it would from
    // a native list box.
    wxCommandEvent changed(wxEVT_LISTBOX, GetId());
    changed.SetEventObject(this);
    changed.SetInt(index);
    GetEventHandler()->ProcessEvent(changed);
}

void CBlogListBox::PaintRow(wxDC& dc, const wxRect& rect, size_t n) const {
    // Paints one row onto the given DC: the whole DC is cleared to the list's background first,
    // then the selection, caret and text are drawn.
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    OnDrawBackground(dc, rect, n);
    OnDrawItem(dc, rect, n);
}

void CBlogListBox::OnMotion(wxMouseEvent& event) {
    event.Skip();
    // Off the rows, VirtualHitTest gives -1 and no tooltip is shown; the tooltip changes only when
    // the pointer moves to another row.
    const int row = VirtualHitTest(event.GetPosition().y);
    if (row == tipRow_) return;
    tipRow_ = row;
    // Without a tipOf_ callback, no row has a tooltip.
    const wxString tip = row >= 0 && tipOf_ ? tipOf_(static_cast<size_t>(row)) : wxString();
    if (tip.empty())
        UnsetToolTip();
    else
        SetToolTip(tip);
}

void CBlogListBox::OnMouse(wxMouseEvent& event) {
    // The press is not skipped, so the focus is taken here.
    SetFocus();
    const int row = VirtualHitTest(event.GetPosition().y);
    if (event.GetEventType() == wxEVT_LEFT_DOWN) {
        // The pressed row is remembered so a following double click can tell whether it hit the
        // same row; a press off the rows toggles nothing.
        clicked_ = row;
        ClickItem(row);
        return;
    }
    // A double click's second press arrives as a double click. On the item its first
    // press toggled, it puts that item back as it was (the selection is the run's queue,
    // and opening a blog's settings must not change it) and asks for the settings.
    if (row < 0 || row != clicked_) {
        clicked_ = row;
        ClickItem(row);  // not a double click on one item: an ordinary click
        return;
    }
    // Resetting clicked_ makes the next click count as a first one.
    clicked_ = -1;
    // This second toggle undoes the first press's toggle, so the selection ends as it was before
    // the double click.
    ClickItem(row);
    wxCommandEvent open(wxEVT_LISTBOX_DCLICK, GetId());
    open.SetEventObject(this);
    open.SetInt(row);
    GetEventHandler()->ProcessEvent(open);
}

void CBlogListBox::OnKey(wxKeyEvent& event) {
    const int count = static_cast<int>(items_.size());
    // A page is one fewer than the visible rows, at least 1; e.g. 12 visible rows move the caret
    // by 11.
    const int page = std::max(1, static_cast<int>(GetVisibleRowsEnd() - GetVisibleRowsBegin()) - 1);
    switch (event.GetKeyCode()) {
        case WXK_UP: case WXK_NUMPAD_UP: SetCaret(caret_ - 1); break;
        case WXK_DOWN: case WXK_NUMPAD_DOWN: SetCaret(caret_ + 1); break;
        case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: SetCaret(caret_ - page); break;
        case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: SetCaret(caret_ + page); break;
        case WXK_HOME: case WXK_NUMPAD_HOME: SetCaret(0); break;
        // On an empty list, -1 is clamped to 0.
        case WXK_END: case WXK_NUMPAD_END: SetCaret(count - 1); break;
        // Space toggles the caret row and sends the change, as a click does.
        case WXK_SPACE: case WXK_NUMPAD_SPACE: ClickItem(caret_); break;
        default: event.Skip();  // Tab and the rest go on as usual
    }
}

// Each row is the font's character height plus 4 DIPs.
wxCoord CBlogListBox::OnMeasureItem(size_t) const { return GetCharHeight() + FromDIP(4); }

void CBlogListBox::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const {
    if (IsSelected(n)) {
        // Selected rows are highlighted in the system colour while the list has the focus, and in
        // the button shadow colour otherwise.
        const wxColour highlight = wxSystemSettings::GetColour(HasFocus() ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_BTNSHADOW);
        dc.SetBrush(wxBrush(highlight));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(rect);
    }
    if (static_cast<int>(n) == caret_) {
        // The caret is drawn whether or not the list has the focus: it is what 削除 removes.
        const wxColour ink = IsSelected(n) ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                           : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(ink, 1, wxPENSTYLE_DOT));
        // The dotted box is drawn 1 pixel inside the row.
        dc.DrawRectangle(wxRect(rect).Deflate(1));
    }
}

void CBlogListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    dc.SetFont(GetFont());
    dc.SetTextForeground(IsSelected(n) ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                       : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    // The text is inset 3 DIPs on the left and right, and centred vertically.
    dc.DrawLabel(items_[n], wxRect(rect).Deflate(FromDIP(3), 0), wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
}

}  // namespace corvalle
