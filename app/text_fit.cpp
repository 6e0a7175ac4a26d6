#include "text_fit.h"

#include "message_text.h"
#include "wx_text.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/window.h>

#include <algorithm>
#include <vector>

namespace corvalle {

namespace {

bool ShowsText(const wxWindow& w) {
    return dynamic_cast<const wxStaticText*>(&w) || dynamic_cast<const wxCheckBox*>(&w) ||
           dynamic_cast<const wxButton*>(&w);
}

bool SameRow(const wxRect& a, const wxRect& b) { return a.GetTop() <= b.GetBottom() && b.GetTop() <= a.GetBottom(); }

}  // namespace

wxSize TextNeed(const wxWindow& control) {
    if (auto* button = dynamic_cast<const wxButton*>(&control)) {
        // A button's best size includes a minimum width of the platform's; what its text
        // needs is the best size of a button that fits its text exactly.
        auto* probe = new wxButton(control.GetParent(), wxID_ANY, button->GetLabel(), wxDefaultPosition,
                                   wxDefaultSize, wxBU_EXACTFIT);
        probe->Hide();
        probe->SetFont(button->GetFont());
        const wxSize need = probe->GetBestSize();
        probe->Destroy();
        return need;
    }
    if (ShowsText(control)) return control.GetBestSize();
    return wxDefaultSize;
}

void FitControlsToText(wxWindow& dialog) {
    struct Placed {
        wxWindow* window;
        wxRect before, after;
    };
    std::vector<Placed> placed;
    for (wxWindow* child : dialog.GetChildren()) {
        if (child->IsTopLevel()) continue;
        placed.push_back({child, child->GetRect(), child->GetRect()});
    }
    if (placed.empty()) return;
    // From left to right, so a control is pushed by every control it was pushed by.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.before.x < b.before.x; });
    const wxSize client = dialog.GetClientSize();
    int right = 0, bottom = 0;
    for (const Placed& p : placed) {
        right = std::max(right, p.before.GetRight());
        bottom = std::max(bottom, p.before.GetBottom());
    }
    const int marginRight = std::max(0, client.x - 1 - right), marginBottom = std::max(0, client.y - 1 - bottom);
    const int minGap = dialog.ConvertDialogToPixels(wxSize(2, 0)).x;
    int marginLeft = client.x;
    for (const Placed& p : placed) marginLeft = std::min(marginLeft, p.before.x);

    bool changed = false;
    for (Placed& p : placed) {
        if (ShowsText(*p.window)) {
            const wxSize need = TextNeed(*p.window);
            if (need.y > p.after.height) {
                p.after.y -= (need.y - p.after.height) / 2;
                p.after.height = need.y;
            }
            if (need.x > p.after.width && dynamic_cast<wxStaticText*>(p.window)) {
                // A label stands before what it names: it grows to the left into free room
                // of its row first, so what it names stays where it is.
                int freeFrom = marginLeft;
                for (const Placed& left : placed)
                    if (&left != &p && left.after.GetRight() < p.after.x && SameRow(left.after, p.after))
                        freeFrom = std::max(freeFrom, left.after.GetRight() + 1 + minGap);
                const int shift = std::clamp(need.x - p.after.width, 0, std::max(0, p.after.x - freeFrom));
                p.after.x -= shift;
                p.after.width += shift;
            }
            p.after.width = std::max(p.after.width, need.x);
        }
        // Pushed right by any control of its row that stood wholly to its left.
        for (const Placed& left : placed) {
            if (&left == &p) break;
            if (left.before.GetRight() >= p.before.x || !SameRow(left.after, p.after)) continue;
            const int gap = std::min(p.before.x - left.before.GetRight() - 1, minGap);
            p.after.x = std::max(p.after.x, left.after.GetRight() + 1 + gap);
        }
        if (p.after != p.before) {
            p.window->SetSize(p.after);
            changed = true;
        }
    }
    if (!changed) return;
    int newRight = right, newBottom = bottom;
    for (const Placed& p : placed) {
        newRight = std::max(newRight, p.after.GetRight());
        newBottom = std::max(newBottom, p.after.GetBottom());
    }
    dialog.SetClientSize(std::max(client.x, newRight + 1 + marginRight), std::max(client.y, newBottom + 1 + marginBottom));
}

namespace {

// The width of the widest line of `text` in `window`'s font.
int WidestLine(const wxWindow& window, const wxString& text) {
    const wxFont font = window.GetFont();
    int widest = 0;
    for (const wxString& line : wxSplit(text, '\n', '\0')) {
        int w = 0, h = 0;
        window.GetTextExtent(line, &w, &h, nullptr, nullptr, &font);
        widest = std::max(widest, w);
    }
    return widest;
}

}  // namespace

void ShowWrapped(wxStaticText& label, const wxString& text, int minLines) {
    const int width = label.GetSize().x;
    const std::string utf8 = ToUtf8(text);
    // From the columns a full-width character suggests, narrower until every line fits:
    // Latin letters and digits are not all half as wide as a Japanese character.
    const int em = std::max(1, WidestLine(label, U("あ")));
    int columns = std::max(4, 2 * width / em);
    wxString shown = U(WrapMessageText(utf8, columns));
    while (columns > 4 && WidestLine(label, shown) > width)
        shown = U(WrapMessageText(utf8, columns -= 2));
    if (shown != label.GetLabel()) label.SetLabel(shown);
    label.InvalidateBestSize();
    const int lines = static_cast<int>(wxSplit(shown, '\n', '\0').size());
    const int height = std::max(TextNeed(label).y, label.GetCharHeight() * std::max(lines, minLines));
    if (label.GetMinSize().y == height) return;
    label.SetMinSize(wxSize(label.GetMinSize().x, height));
    wxWindow* top = wxGetTopLevelParent(&label);
    if (!top || !top->GetSizer()) return;
    // Grows, never shrinks: a status that comes and goes does not make the window jump.
    const wxSize need = top->GetSizer()->GetMinSize(), client = top->GetClientSize();
    if (need.y > client.y || need.x > client.x)
        top->SetClientSize(std::max(need.x, client.x), std::max(need.y, client.y));
    top->Layout();
}

bool CellCutsText(const wxListCtrl& list, int column, const wxString& text) {
    // The list draws a cell's text inside a margin of a few pixels on each side.
    return text.Find('\n') != wxNOT_FOUND || WidestLine(list, text) + list.FromDIP(8) > list.GetColumnWidth(column);
}

bool FieldCutsText(const wxTextCtrl& field, const wxString& text) {
    const wxSize textSize(WidestLine(field, text), field.GetCharHeight());
    return text.Find('\n') != wxNOT_FOUND || field.GetSizeFromTextSize(textSize).x > field.GetSize().x;
}

void TipWhenCut(wxTextCtrl& field) {
    const wxString value = field.GetValue();
    if (FieldCutsText(field, value))
        field.SetToolTip(value);
    else
        field.UnsetToolTip();
}

}  // namespace corvalle
