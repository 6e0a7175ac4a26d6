#include "resources.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/xrc/xmlres.h>

namespace corvalle {

wxString ResourceDir() {
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    wxFileName installed(exe.GetPath() + "/../share/corvalle/main_dialog.xrc");
    installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    if (installed.FileExists()) return installed.GetPath();
    return CORVALLE_SOURCE_RESOURCES;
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
