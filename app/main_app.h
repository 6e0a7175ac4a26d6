// The application object: shows the main window and ends when it is gone.
#pragma once

#include <wx/app.h>

#include <optional>
#include <string>

namespace corvalle {

class CMainApp : public wxApp {
public:
    bool OnInit() override;
    int exitStatus() const { return m_nExitStatus; }
    // The FOLDER named on the command line, if any.
    void SetFolderArgument(std::optional<std::string> folder) { m_folderArgument = std::move(folder); }

private:
    int m_nExitStatus = 0;
    std::optional<std::string> m_folderArgument;
};

}  // namespace corvalle
