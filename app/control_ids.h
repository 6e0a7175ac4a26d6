// The ids of the main window's controls, shared by the dialog and its tests.
#pragma once

#include <wx/window.h>

#include <stdexcept>
#include <string>

namespace corvalle {

enum ControlId : int {
    IDC_CLOSE = 2,  // 「終了」: also what Esc presses
    IDC_PING = 1000,
    IDC_STATUS = 1002,
    IDC_LIST = 1005,
    IDC_ADD = 1006,
    IDC_DELETE = 1007,
    IDC_URL = 1008,
    IDC_TITLE = 1009,
    IDC_VER = 1015,
    IDC_WAIT = 1017,
    IDC_INTERVAL = 1018,
    IDC_RESULTS = 1020,  // 「送信結果」
};

// The control `id` of `parent` as a `T`; a missing id or another type fails loudly.
template <typename T>
T& Ctrl(const wxWindow& parent, int id) {
    T* control = dynamic_cast<T*>(parent.FindWindow(id));
    if (!control) throw std::logic_error("no control of the expected type with id " + std::to_string(id));
    return *control;
}

}  // namespace corvalle
