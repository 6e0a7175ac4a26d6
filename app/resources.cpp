#include "resources.h"

#include "control_ids.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/xrc/xmlres.h>

namespace corvalle {

namespace {
bool InBuildTree() {
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    exe.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    const wxString buildTree = wxFileName::DirName(CORVALLE_BUILD_DIR).GetPath();
    return exe.GetPath() == buildTree || exe.GetPath().StartsWith(buildTree + "/");
}
}  // namespace

wxString ResourceDir() {
    // Run from the build tree: the source tree's resources. Installed: beside the
    // program in ../share/corvalle, wherever it was installed.
    if (InBuildTree()) return CORVALLE_SOURCE_RESOURCES;
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    exe.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    wxFileName installed(exe.GetPath() + "/../share/corvalle/");
    installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return installed.GetPath();
}

wxString SeedDir() { return InBuildTree() ? wxString(CORVALLE_BUILD_DIR "/seed-build") : ResourceDir(); }

bool LoadDialogTemplates() {
    static bool loaded = false;
    if (loaded) return true;
    wxXmlResource::Get()->InitAllHandlers();
    // XRC gives a name the id registered for it before the files are read.
    for (const NamedId& named : kNamedIds) wxXmlResource::GetXRCID(named.name, named.id);
    const wxString dir = ResourceDir();
    loaded = wxXmlResource::Get()->Load(dir + "/main_dialog.xrc") && wxXmlResource::Get()->Load(dir + "/about_dialog.xrc");
    return loaded;
}

}  // namespace corvalle
