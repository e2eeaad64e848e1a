#pragma once
// Whole-file access for the native commands. Paths go to the system unchanged; every failure
// is the system's error text ("… (os error N)") or "stream did not contain valid UTF-8".
#include <functional>
#include <string>
#include <string_view>

#include "util/result.hpp"

struct stat;

namespace morvex::platform {

// The separator the platform puts between a folder and a name.
inline constexpr char kPathSeparator = '/';

// The cause given for a path or argument that holds a NUL: the system would take the text
// only up to it and so act on another name.
inline constexpr char kNulInPath[] = "path contains a NUL character";
inline constexpr char kNulInArgument[] = "argument contains a NUL character";
// The cause given for a FIFO, socket or device where a file is read or written whole.
inline constexpr char kNotRegularFile[] = "not a regular file";

inline bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Every byte of the file. Only a regular file is read: a FIFO, socket or device is refused
// without waiting on it (a folder gives the system's is-a-folder error).
Result<std::string> read_file(const std::string& path);
// The same for a file opened here (O_NONBLOCK, so opening a FIFO did not wait); `fd` stays open.
Result<std::string> read_open_file(int fd);
// The same, refusing content that is not valid UTF-8.
Result<std::string> read_utf8_file(const std::string& path);
// Creates (with `mode`, less the umask) or truncates the file and writes all of `bytes`.
// A failure to close counts: it can be the first news of a write that did not reach the disk.
// Only a regular file is written, as for reading.
Status write_file(const std::string& path, std::string_view bytes, unsigned mode = 0666);
// The same for a file opened here for writing (O_NONBLOCK); closes `fd` in every case.
Status write_open_file(int fd, std::string_view bytes);
// The cause for a failed open for writing with `code`: kNotRegularFile for a FIFO without a
// reader or a socket (`stat_target` fills in what the path names), else the system's text.
std::string open_for_write_error(int code, const std::function<int(struct stat&)>& stat_target);

// Opens `rel`, a path relative to the folder `dir_fd` without "..", beneath that folder:
// neither a symbolic link nor anything else on the way may lead out of it. Uses openat2 with
// RESOLVE_BENEATH; where the kernel refuses that call, walks the path one name at a time and
// refuses every symbolic link on the way. The fd, or -1 with errno (EXDEV for a way out).
int open_beneath(int dir_fd, const std::string& rel, int flags, unsigned mode = 0);
// The walk alone (for tests of the fallback).
int open_beneath_walk(int dir_fd, const std::string& rel, int flags, unsigned mode = 0);

// Creates the folder and every missing folder above it, outermost first. A folder that exists
// counts as made; anything else in the way fails with the system's already-exists error.
// The empty path is already there.
Status create_dir_all(const std::string& path);
// Whether the system gives any information on the path (a dangling link counts as missing;
// a path with a NUL is missing).
bool path_exists(const std::string& path);
// Removes one file (not a folder).
Status remove_file(const std::string& path);

bool is_valid_utf8(std::string_view bytes);

}  // namespace morvex::platform
