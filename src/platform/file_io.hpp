#pragma once
// Whole-file access for the native commands. Paths go to the system unchanged; every failure
// is the system's error text ("… (os error N)") or "stream did not contain valid UTF-8".
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace morvex::platform {

// The separator the platform puts between a folder and a name.
inline constexpr char kPathSeparator = '/';

// Every byte of the file.
Result<std::string> read_file(const std::string& path);
// The same, refusing content that is not valid UTF-8.
Result<std::string> read_utf8_file(const std::string& path);
// Creates (with `mode`, less the umask) or truncates the file and writes all of `bytes`.
// A failure to close counts: it can be the first news of a write that did not reach the disk.
Status write_file(const std::string& path, std::string_view bytes, unsigned mode = 0666);
// Creates the folder and every missing folder above it, outermost first. A folder that exists
// counts as made; anything else in the way fails with the system's already-exists error.
// The empty path is already there.
Status create_dir_all(const std::string& path);
// Whether the system gives any information on the path (a dangling link counts as missing).
bool path_exists(const std::string& path);
// Removes one file (not a folder).
Status remove_file(const std::string& path);

bool is_valid_utf8(std::string_view bytes);

}  // namespace morvex::platform
