#include "window_fixture.h"

#include "codepage.h"
#include "ping_run.h"
#include "toolinfo.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>

namespace corvalle::test {

void WriteToolInfo(const std::string& title, const std::string& startPage, const std::string* message) {
    std::optional<std::string> msg;
    if (message) msg = *Utf8ToCp932(*message);
    auto made = MakeToolInfo(*Utf8ToCp932(title), *Utf8ToCp932(startPage), msg);
    WriteFile(kToolInfoFileName, ScrambledBytes(std::get<TOOLINFO>(made)));
}

bool RunUntil(const std::function<bool()>& done, int ms) {
    wxStopWatch watch;
    do {
        wxTheApp->Yield(true);
        if (done()) return true;
        wxMilliSleep(5);
    } while (watch.Time() < ms);
    return done();
}

void Pump(int ms) { RunUntil([] { return false; }, ms); }

void WindowTest::SetUp() {}

void WindowTest::TearDown() {
    dlg_.reset();
    Pump(20);
}

bool WindowTest::Open() {
    dlg_.reset(new CMainDlg);
    if (!dlg_->OnInitDialog()) return false;
    dlg_->Show();
    Pump();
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

void WindowTest::ToggleWait() {
    auto* check = Ctl<wxCheckBox>(IDC_WAIT);
    check->SetValue(!check->GetValue());
    wxCommandEvent click(wxEVT_CHECKBOX, IDC_WAIT);
    click.SetEventObject(check);
    click.SetInt(check->GetValue());
    check->GetEventHandler()->ProcessEvent(click);
}

std::vector<int> WindowTest::Selection() {
    wxArrayInt selected;
    dlg_->list()->GetSelections(selected);
    std::vector<int> out(selected.begin(), selected.end());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace corvalle::test
