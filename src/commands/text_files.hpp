#pragma once
// Whole-file text access for the pages at any path the process may open.
#include <optional>
#include <string>

#include "util/result.hpp"

namespace morvex::commands {

// The file's content; it must be valid UTF-8 and comes back byte for byte (a BOM stays).
// Fails with "read {path}: {cause}".
Result<std::string> read_text_file(const std::string& path);

// Replaces or creates the file with exactly `content`, creating the folders above it first.
// Fails with "mkdir: {cause}" or "write {path}: {cause}".
Status write_text_file(const std::string& path, const std::string& content);

// Everything before the path's last component: "" for a bare name, none for the root or the
// empty path.
std::optional<std::string> parent_folder(const std::string& path);

}  // namespace morvex::commands
