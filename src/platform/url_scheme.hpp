#pragma once
// Registers the program as the current user's handler of its URL schemes: an XDG desktop
// entry named after the application identifier, made the default for each scheme in the
// user's mimeapps.list (other lines of that file are kept).
#include <string>
#include <vector>

#include "util/result.hpp"

namespace morvex::platform {

struct XdgDirs {
    std::string data_home;    // desktop entries go to data_home + "/applications"
    std::string config_home;  // holds mimeapps.list
};

// $XDG_DATA_HOME and $XDG_CONFIG_HOME, else ~/.local/share and ~/.config (relative values
// are ignored, as the XDG rules say); an error when neither they nor HOME are set.
Result<XdgDirs> xdg_dirs_from_env();

struct SchemeRegistration {
    std::string identifier;       // names the desktop entry: identifier + ".desktop"
    std::string app_name;         // the entry's Name
    std::string executable_path;  // the running executable's full path
    std::vector<std::string> schemes;
};

// Writes the desktop entry (Exec="<executable>" %u, MimeType=x-scheme-handler/<scheme>;…)
// and sets x-scheme-handler/<scheme>=<identifier>.desktop under [Default Applications].
// Both files are replaced whole through a temporary file; missing folders are made.
Status register_url_schemes(const SchemeRegistration& registration, const XdgDirs& dirs);

// The text of mimeapps.list after making `desktop_file` the default for each of `mime_types`.
std::string updated_mimeapps(const std::string& current, const std::vector<std::string>& mime_types,
                             const std::string& desktop_file);

}  // namespace morvex::platform
