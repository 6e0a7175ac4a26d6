// The blog list: a list drawn by us, because its selection is the ping run's queue.
// Each click toggles the item under it and Space toggles the caret item; no other input
// changes the selection. Every navigation key moves only the caret, which is always
// drawn (a dotted frame), and is the item 「削除」 removes. A double click on an item
// leaves the selection as it was before it (its first click's toggle is undone) and
// tells the window (wxEVT_LISTBOX_DCLICK), which opens the blog's settings.
#pragma once

#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/vlbox.h>

#include <functional>
#include <vector>

namespace corvalle {

class CBlogListBox : public wxVListBox {
public:
    CBlogListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    void Set(const wxArrayString& items);  // every item, none selected
    void Append(const wxString& item);
    // Removes an item; the others keep their selection.
    void Delete(unsigned index);
    unsigned GetCount() const { return static_cast<unsigned>(items_.size()); }
    const wxString& GetString(unsigned index) const { return items_[index]; }
    void SetString(unsigned index, const wxString& item);  // keeps its selection
    void SetSelected(int index, bool selected);
    int GetSelections(wxArrayInt& selections) const;

    int caret() const { return caret_; }
    void SetCaret(int index);  // clamped to the items; shown
    // A click on `index` as the user makes it: toggles it, moves the caret to it and
    // tells the window (wxEVT_LISTBOX).
    void ClickItem(int index);
    // The tooltip of each item (a blog's site URL): shown for the item under the pointer.
    void SetTipSource(std::function<wxString(size_t)> tipOf) { tipOf_ = std::move(tipOf); }
    // Paints row `n` into `dc` exactly as the list paints it on screen, so a test can look
    // at what is drawn without reading back a screen other windows may cover.
    void PaintRow(wxDC& dc, const wxRect& rect, size_t n) const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnMotion(wxMouseEvent& event);

    wxArrayString items_;
    int caret_ = 0;
    int clicked_ = -1;  // the item the last press toggled, which a double click undoes
    std::function<wxString(size_t)> tipOf_;
    int tipRow_ = -1;  // the item whose tooltip is set
};

}  // namespace corvalle
