#pragma once
// Whole-file access for the native commands. Paths go to the system unchanged; every failure
// is the system's error text ("… (os error N)") or "stream did not contain valid UTF-8".
#include <string>
#include <string_view>

#include "util/result.hpp"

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
// Replaces or creates the file whole: the bytes go to a new hidden file beside it
// (".name.XXXXXX"), which reaches the disk before it is renamed over the name. On any failure the
// temporary file is removed and whatever the name held stays as it was, so a reader of the name
// (Bazis, the user) sees the old file, the new one or none, never a part. An existing file keeps
// its mode and, where the system allows, its owner; a new one gets `mode` less the umask. A file
// that may not be written is refused as opening it would be. A symbolic link at the name is
// followed and the file it leads to replaced. Only a regular file is replaced: a FIFO, socket or
// device gives kNotRegularFile, a folder the system's is-a-folder error.
Status write_file(const std::string& path, std::string_view bytes, unsigned mode = 0666);
// The same for the entry `name` (one name, no "/") of the folder open as `dir_fd`; the temporary
// file and the rename stay in that folder. A symbolic link at the name is not followed: it is
// refused as kNotRegularFile.
Status write_file_at(int dir_fd, const std::string& name, std::string_view bytes, unsigned mode = 0666);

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
