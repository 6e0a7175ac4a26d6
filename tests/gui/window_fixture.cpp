/*
 * Helpers for the window tests, built in layers: RunUntil keeps the event loop running until a
 * condition holds, WaitFor adds a test failure when it times out, and WaitUntilDeleted,
 * RunQueuedEvents and WindowTest::Open all wait through WaitFor. WindowTest keeps the main window
 * in `dlg_`, whose deleter calls Destroy(). TearDown therefore waits for the actual deletion
 * before the next test starts. Click, Toggle and ClickItem send synthetic events straight to the
 * control's own handler.
 */
#include "window_fixture.h"
#include "folder.h"

#include "codepage.h"
#include "ping_run.h"
#include "toolinfo.h"
#include "text_fit.h"
#include "x_input.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/tokenzr.h>

namespace corvalle::test {

void WriteToolInfo(const std::string& title, const std::string& startPage, const std::string* message) {
    std::optional<std::string> msg;
    if (message) msg = *Utf8ToCp932(*message);
    auto made = MakeToolInfo(*Utf8ToCp932(title), *Utf8ToCp932(startPage), msg);
    WriteFile(kToolInfoFileName, ScrambledBytes(std::get<TOOLINFO>(made)));
}

// The loop yields before every check and sleeps 5 ms between checks. Because it is a do-while, an
// `ms` of 0 still yields and checks once. The final check counts a condition that came true during
// the last sleep.
bool RunUntil(const std::function<bool()>& done, int ms) {
    wxStopWatch watch;
    do {
        wxTheApp->Yield(true);
        if (done()) return true;
        wxMilliSleep(5);
    } while (watch.Time() < ms);
    return done();
}

bool WaitFor(const std::function<bool()>& done, const std::string& what, int ms) {
    if (RunUntil(done, ms)) return true;
    // Integer division: kWaitMs of 30000 prints 30, and anything under 1000 prints 0.
    ADD_FAILURE() << "within " << ms / 1000 << " s, this never happened: " << what;
    return false;
}

void WaitUntilDeleted(wxWindow* window, const std::string& what) {
    WaitFor([&] { return !wxTheApp->IsScheduledForDestruction(window); }, what + " was deleted");
}

void RunQueuedEvents() {
    bool reached = false;
    // CallAfter queues behind the events already pending, so `reached` turns true only after those
    // have run.
    wxTheApp->CallAfter([&reached] { reached = true; });
    WaitFor([&] { return reached; }, "the events queued before ran");
}

void ExpectShownWhole(const wxStaticText& label, const wxString& said) {
    auto bare = [](wxString text) {
        // Line breaks, ASCII spaces and ideographic spaces are removed before comparing, so text
        // wrapped by inserting breaks still matches.
        for (const wxString& blank : {wxString("\n"), wxString(" "), wxString::FromUTF8("　")}) text.Replace(blank, "");
        return text;
    };
    const wxString shown = label.GetLabel();
    EXPECT_EQ(bare(shown), bare(said)) << "every character is shown: " << shown;
    const wxSize size = label.GetSize(), need = TextNeed(label);
    for (const wxString& line : wxSplit(shown, '\n', '\0'))
        EXPECT_LE(label.GetTextExtent(line).x, size.x) << "a line wider than the label: " << line;
    EXPECT_GE(size.x, need.x) << shown;
    EXPECT_GE(size.y, need.y) << shown;
    // Inside each window it stands in, up to its dialog.
    wxRect rect = label.GetScreenRect();
    // Walks up from the parent through each window, stopping after the first top-level one, and
    // checks the label against each client area.
    for (const wxWindow* w = label.GetParent(); w; w = w->IsTopLevel() ? nullptr : w->GetParent()) {
        const wxRect inside(w->ClientToScreen(wxPoint(0, 0)), w->GetClientSize());
        EXPECT_TRUE(inside.Contains(rect)) << "cut by " << w->GetName() << ": " << shown;
    }
}

void WindowTest::SetUp() {}

void WindowTest::TearDown() {
    // Destroy() deletes the window once its pending events have run: the next test starts
    // without it.
    CMainDlg* window = dlg_.get();
    // The raw pointer is saved before reset, because reset empties `dlg_` and hands the window to
    // Destroy().
    dlg_.reset();
    if (window) WaitUntilDeleted(window, "the main window");
}

bool WindowTest::Open(const Folder& folder) {
    // Any window from an earlier Open is destroyed through the deleter here.
    dlg_.reset(new CMainDlg(folder));
    if (!dlg_->OnInitDialog()) return false;
    dlg_->Show();
    // The result is ignored: a window that never shows adds a failure, but Open still returns
    // true.
    WaitFor([&] { return Viewable(*dlg_); }, "the main window showed on the screen");
    return true;
}

void WindowTest::Click(int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    wxWindow* button = dlg_->FindWindow(id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

void WindowTest::ClickItem(int index) {
    CBlogListBox* list = dlg_->list();
    // Finds a point on the item as the list lays it out, then clicks there.
    for (int y = 0; y < list->GetClientSize().y; ++y) {
        if (list->VirtualHitTest(y) == index) {
            wxMouseEvent down(wxEVT_LEFT_DOWN);
            down.SetPosition(wxPoint(10, y + 1));
            down.SetEventObject(list);
            list->GetEventHandler()->ProcessEvent(down);
            return;
        }
    }
    ADD_FAILURE() << "item " << index << " is not visible in the list";
}

void WindowTest::Toggle(int id) {
    auto* check = Ctl<wxCheckBox>(id);
    // The value is set before the event is sent, so handlers read the new state just as they would
    // after a real click.
    check->SetValue(!check->GetValue());
    wxCommandEvent click(wxEVT_CHECKBOX, id);
    click.SetEventObject(check);
    click.SetInt(check->GetValue());
    check->GetEventHandler()->ProcessEvent(click);
}

std::vector<int> WindowTest::Selection() {
    wxArrayInt selected;
    dlg_->list()->GetSelections(selected);
    std::vector<int> out(selected.begin(), selected.end());
    // Sorted, so callers can compare against a fixed list whatever order GetSelections returns.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace corvalle::test
