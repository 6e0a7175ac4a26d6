#include "x_input.h"

#include "private_display.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <wx/window.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvalle::test {

namespace {
std::string Quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file of this process's work folder that no other background command uses.
std::filesystem::path FreshFile(const char* stem) {
    static std::atomic<int> counter{0};
    return std::filesystem::current_path() / (std::string(stem) + std::to_string(counter++));
}
}  // namespace

std::string OwnDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

void ClickAt(wxPoint screen, int button) {
    Shell("xdotool mousemove --sync " + std::to_string(screen.x) + " " + std::to_string(screen.y) + " click " +
              std::to_string(button),
          OwnDisplay());
}

void ClickOn(const wxWindow& window, int button) {
    const wxRect rect = window.GetScreenRect();
    ClickAt(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2), button);
}

void TypeText(const std::string& text) { Shell("xdotool type --delay 2 -- " + Quoted(text), OwnDisplay()); }

void PressKey(const std::string& key) { Shell("xdotool key " + Quoted(key), OwnDisplay()); }

std::function<bool()> InBackground(const std::string& command) {
    const std::filesystem::path done = FreshFile("background-done-");
    const std::string line =
        "DISPLAY=" + OwnDisplay() + " sh -c " + Quoted(command + "; touch " + done.string()) + " >/dev/null 2>&1 &";
    if (std::system(line.c_str()) != 0) ADD_FAILURE() << "cannot start: " << command;
    return [done] { return std::filesystem::exists(done); };
}

std::string ReadSelection(const std::string& selection, int ms) {
    const std::filesystem::path out = FreshFile("selection-");
    auto done = InBackground("timeout 10 xclip -o -selection " + selection + " > " + out.string());
    RunUntil(done, ms);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace corvalle::test
