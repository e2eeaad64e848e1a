#pragma once
// Showing a file or folder in the desktop's file manager.
#include <functional>
#include <string>

#include "util/result.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace morvex::platform {

// The item to show: the full path of an existing file or folder, links resolved. A path with
// a NUL, an empty one or one that names nothing fails; nothing here is ever taken as a URL.
Result<std::string> reveal_target(const std::string& path);

// Opens a folder with the handler of folders (inode/directory); "" or the failure text.
std::string open_folder(const std::string& folder);

// Shows `path` (checked by reveal_target, whose failure is the answer) selected in the file
// manager: org.freedesktop.FileManager1.ShowItems on the session bus (`bus`, or the session
// bus when null). When no file manager answers there, `fallback` gets the folder itself (the
// item when it is a folder, else the folder holding it). The bus call does not wait: it is
// finished by the thread-default main loop. "" once the call is on its way.
std::string reveal_in_file_manager(const std::string& path, GDBusConnection* bus = nullptr,
                                   std::function<void(const std::string& folder)> fallback = open_folder);

}  // namespace morvex::platform
