// A main window in a fresh working folder with the given inputs, shown, its message
// boxes answered by the test.
#pragma once

#include "control_ids.h"
#include "main_dlg.h"
#include "message_box.h"
#include "support/scripted_messages.h"
#include "support/work_dir.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>

namespace corvalle::test {

// Writes toolinfo.dat with the given fields (UTF-8 converted to CP932 by hand where needed).
void WriteToolInfo(const std::string& title, const std::string& startPage, const std::string* message = nullptr);

// How long a test waits for what it needs before it gives up: long enough for a machine
// kept busy by other work.
inline constexpr int kWaitMs = 30000;

// Lets events run until `done` holds or `ms` milliseconds have passed; returns `done()`.
bool RunUntil(const std::function<bool()>& done, int ms);
// Lets events run until `done` holds, at most `ms` milliseconds; when it never does, adds
// a failure that says `what` never happened. Returns `done()`.
bool WaitFor(const std::function<bool()>& done, const std::string& what, int ms = kWaitMs);
// Waits until `window`, given to Destroy(), has been deleted (once its pending events ran).
void WaitUntilDeleted(wxWindow* window, const std::string& what);
// Lets every event queued so far run (a call queued now runs after them all), so that
// what they would do has been done when this returns.
void RunQueuedEvents();

// `label` shows every character of `said` (broken into lines at most), each line within
// the label's width, and the label lies whole inside its parent and its window: nothing
// of it is cut.
void ExpectShownWhole(const wxStaticText& label, const wxString& said);

class WindowTest : public InWorkDir {
protected:
    ScriptedMessages messages_;
    ScopedMessageBoxHandler answering_{
        [this](std::string_view text, MsgButtons buttons) { return messages_.Answer(text, buttons); }};
    std::unique_ptr<CMainDlg, void (*)(CMainDlg*)> dlg_{nullptr, [](CMainDlg* d) { d->Destroy(); }};

    void SetUp() override;
    void TearDown() override;

    // Creates and initialises the window working in `folder` and waits until it is on
    // the screen; false when start-up failed.
    bool Open(const Folder& folder = Folder("."));

    template <typename T = wxWindow>
    T* Ctl(int id) {
        return &Ctrl<T>(*dlg_, id);
    }
    void Click(int id);      // a button as the user clicks it
    void ClickItem(int index);  // a list item, through the list's mouse handler
    void Type(int id, const wxString& text) { Ctl<wxTextCtrl>(id)->ChangeValue(text); }
    void Toggle(int id);  // a check box, as a click changes it
    void ToggleWait() { Toggle(IDC_WAIT); }
    std::vector<int> Selection();
};

}  // namespace corvalle::test
