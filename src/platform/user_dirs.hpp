#pragma once
// The user's own folders, as they are at run time.
#include <string>

namespace morvex::platform {

// The user's home: $HOME when it is an absolute path, else the user's entry in the password
// database; empty when neither gives one.
std::string home_dir();

// The user's documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs ($XDG_CONFIG_HOME, else
// ~/.config), which a localised desktop names in its language; else ~/Documents. Empty without
// a home.
std::string documents_dir();

}  // namespace morvex::platform
