#include "resources.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/xrc/xmlres.h>

namespace corvalle {

wxString ResourceDir() {
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    exe.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    // Run from the build tree: the source tree's resources. Installed: beside the
    // program in ../share/corvalle, wherever it was installed.
    const wxString buildTree = wxFileName::DirName(CORVALLE_BUILD_DIR).GetPath();
    if (exe.GetPath() == buildTree || exe.GetPath().StartsWith(buildTree + "/")) return CORVALLE_SOURCE_RESOURCES;
    wxFileName installed(exe.GetPath() + "/../share/corvalle/");
    installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return installed.GetPath();
}

bool LoadDialogTemplates() {
    static bool loaded = false;
    if (loaded) return true;
    wxXmlResource::Get()->InitAllHandlers();
    const wxString dir = ResourceDir();
    loaded = wxXmlResource::Get()->Load(dir + "/main_dialog.xrc") && wxXmlResource::Get()->Load(dir + "/about_dialog.xrc");
    return loaded;
}

}  // namespace corvalle
