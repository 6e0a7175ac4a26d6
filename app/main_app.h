// The application object: runs the main window modally and ends with it.
#pragma once

#include <wx/app.h>

namespace corvalle {

class CMainApp : public wxApp {
public:
    bool OnInit() override;
    int exitStatus() const { return m_nExitStatus; }

private:
    int m_nExitStatus = 0;
};

}  // namespace corvalle
