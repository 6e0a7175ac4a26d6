/*
 * Drives real X input for GUI tests by running xdotool, xwininfo, xprop and xclip on this
 * process's own display. XWindowOf finds the X id of a control's top-level window through GTK
 * calls looked up at run time. FocusOn runs the FocusFunction script on that id in the background
 * and lets events run until the script writes its status. Each click and key calls FocusOn first
 * and sends nothing if it fails. Background commands report through numbered files in the current
 * folder, which the returned checks read.
 */
#include "x_input.h"

#include "private_display.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <wx/toplevel.h>
#include <wx/window.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvalle::test {

namespace {
// Wraps text in single quotes for sh and turns each embedded quote into '\'' (close, escaped
// quote, reopen): it's becomes 'it'\''s', and an empty text becomes ''.
std::string Quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file of this process's work folder that no other background command uses.
std::filesystem::path FreshFile(const char* stem) {
    // Shared by every call in this process and atomic, so no two calls get the same suffix:
    // background-done-0, then background-done-1.
    static std::atomic<int> counter{0};
    return std::filesystem::current_path() / (std::string(stem) + std::to_string(counter++));
}

// wxGetTopLevelParent takes a non-const pointer, hence the cast; the result may be null, and
// callers check for that.
const wxWindow* TopOf(const wxWindow& window) { return wxGetTopLevelParent(const_cast<wxWindow*>(&window)); }

// Presses keys or types with xdotool once `in` has the focus.
void Xdotool(const wxWindow& in, const std::string& args) {
    // When FocusOn fails it has already added a test failure, so the input is dropped rather than
    // sent to whatever window holds the focus.
    if (FocusOn(in)) Shell("xdotool " + args, OwnDisplay());
}
}  // namespace

std::string OwnDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

std::string XWindowOf(const wxWindow& window) {
    // GTK's own calls, looked up in the libraries wxWidgets has loaded.
    using WidgetWindow = void* (*)(void*);
    using WindowXid = unsigned long (*)(void*);
    // Looked up once per process through the global symbol scope; if either symbol is not found,
    // the pointer is null and every call returns empty.
    static const auto widgetWindow = reinterpret_cast<WidgetWindow>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto windowXid = reinterpret_cast<WindowXid>(::dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    const wxWindow* top = TopOf(window);
    // Stays empty until the top-level window has a GTK handle, so callers can poll until an id
    // appears.
    if (!widgetWindow || !windowXid || !top || !top->GetHandle()) return "";
    void* gdkWindow = widgetWindow(top->GetHandle());
    return gdkWindow ? std::to_string(windowXid(gdkWindow)) : "";
}

bool Viewable(const wxWindow& window) {
    const std::string id = XWindowOf(window);
    // Looks for xwininfo's map state text; stderr is dropped, so an id xwininfo cannot resolve
    // reads as not viewable.
    return !id.empty() && Shell("xwininfo -id " + id + " 2>/dev/null", OwnDisplay()).find("IsViewable") != std::string::npos;
}

std::string FocusFunction() {
    // Polls every 50 ms for up to 30 s. It activates the window when the root window advertises a
    // window manager and focuses it directly otherwise. It then climbs from the focused window
    // through the "Parent window id" lines until it meets the target, returning 0, or reaches an
    // id of 1 or less or an empty one. Ids are compared arithmetically, so hex and decimal forms
    // match.
    return R"sh(corvalle_focus() {
  end=$(( $(date +%s) + 30 ))
  while [ "$(date +%s)" -lt "$end" ]; do
    if xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; then
      if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
        timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1
      else
        timeout 10 xdotool windowfocus --sync "$1" >/dev/null 2>&1
      fi
      f=$(xdotool getwindowfocus -f 2>/dev/null)
      while [ -n "$f" ] && [ "$(( f ))" -gt 1 ]; do
        [ "$(( f ))" -eq "$(( $1 ))" ] && return 0
        f=$(xwininfo -id "$f" -tree 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-fA-F]*\).*/\1/p')
      done
    fi
    sleep 0.05
  done
  return 1
}
)sh";
}

std::string FocusCommand(const std::string& id, const std::string& then) {
    // The whole script is one quoted sh -c argument, so `then` runs only after corvalle_focus
    // returns 0.
    return "sh -c " + Quoted(FocusFunction() + "corvalle_focus " + id + " && " + then);
}

bool FocusOn(const wxWindow& window) {
    // The title only labels the failure messages.
    const wxString title = TopOf(window) ? TopOf(window)->GetLabel() : wxString();
    const std::string what = "the window \"" + std::string(title.utf8_str()) + "\" ";
    std::string id;
    // The assignment inside the lambda keeps the id from the last poll for the command below.
    if (!WaitFor([&] { return !(id = XWindowOf(window)).empty(); }, what + "got an X window")) return false;
    // In the background: the window's own process (this one) answers while it is focused.
    const auto status = InBackgroundWithStatus(FocusFunction() + "corvalle_focus " + id);
    // The status becomes non-negative once the script has written its exit code; the extra 10000
    // ms leaves room for the script's own timeouts.
    if (!WaitFor([&] { return status() >= 0; }, what + "was given the keyboard focus", kWaitMs + 10000)) return false;
    // 0 means the walk up from the focused window met this window; 1 means the half minute ran
    // out.
    if (status() == 0) return true;
    ADD_FAILURE() << what << "never held the keyboard focus";
    return false;
}

void ClickAt(const wxWindow& in, wxPoint screen, int button) {
    if (!FocusOn(in)) return;
    // --sync waits until the pointer has arrived so the click lands on the point, and timeout caps
    // that wait at 10 seconds.
    Shell("timeout 10 xdotool mousemove --sync " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
              "; xdotool click " + std::to_string(button),
          OwnDisplay());
}

void ClickOn(const wxWindow& window, int button) {
    // The control's place as X has it now (wxGTK asks the server for the window's origin).
    if (!FocusOn(window)) return;
    // Read after FocusOn, so the rect is the mapped, activated window's; a rect of (100,200,80,30)
    // is clicked at 140,215.
    const wxRect rect = window.GetScreenRect();
    Shell("timeout 10 xdotool mousemove --sync " + std::to_string(rect.x + rect.width / 2) + " " +
              std::to_string(rect.y + rect.height / 2) + "; xdotool click " + std::to_string(button),
          OwnDisplay());
}

// --delay 2 leaves 2 ms between keystrokes, and -- stops a text that starts with a dash from being
// read as an option.
void TypeText(const wxWindow& in, const std::string& text) { Xdotool(in, "type --delay 2 -- " + Quoted(text)); }

void PressKey(const wxWindow& in, const std::string& key) { Xdotool(in, "key " + Quoted(key)); }

std::function<int()> InBackgroundWithStatus(const std::string& command) {
    // A new name on every call, so concurrent background commands never share a status file.
    const std::filesystem::path done = FreshFile("background-done-");
    const std::string part = done.string() + ".part";
    // In a subshell, so that an exit in the command still leaves its status; written
    // whole, then named, so that a reader never sees half of it.
    const std::string script = "(\n" + command + "\n)\necho $? > " + part + "; mv " + part + " " + done.string();
    // The trailing & makes system return once the shell is launched, and all output is discarded.
    const std::string line = "DISPLAY=" + OwnDisplay() + " sh -c " + Quoted(script) + " >/dev/null 2>&1 &";
    // A non-zero result here means the launching shell failed, not that the command did.
    if (std::system(line.c_str()) != 0) ADD_FAILURE() << "cannot start: " << command;
    return [done] {
        std::ifstream in(done);
        int status = -1;
        // -1 until the file exists and holds a number.
        return in && (in >> status) ? status : -1;
    };
}

std::function<bool()> InBackground(const std::string& command) {
    const auto status = InBackgroundWithStatus(command);
    // Done as soon as any status has been written, whatever its value.
    return [status] { return status() >= 0; };
}

std::string ReadSelection(const std::string& selection, int ms) {
    const std::filesystem::path out = FreshFile("selection-");
    // Run in the background because this process owns the selection and must answer xclip's
    // request during RunUntil; timeout stops xclip after 10 seconds.
    auto done = InBackground("timeout 10 xclip -o -selection " + selection + " > " + out.string());
    // If ms ends first, the file may be missing or partial, and the text returned is whatever it
    // holds, possibly empty.
    RunUntil(done, ms);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace corvalle::test
