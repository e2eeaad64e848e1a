#pragma once
// Starting a program without a shell and collecting what it prints.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace morvex::platform {

// The running executable's full path (/proc/self/exe); empty when it cannot be read.
std::optional<std::string> executable_path();
// The folder part of a path ("" for a bare name).
std::string parent_folder(std::string_view path);

// The folders of a PATH-style list, in order. Empty and relative entries are left out, so
// the current folder is never searched.
std::vector<std::string> path_folders(std::string_view path_list);

// The first folder holding an executable regular file `name`, as a full path.
std::optional<std::string> find_program(std::string_view name, const std::vector<std::string>& folders);

struct ChildOutput {
    bool success = false;  // exited with status 0
    int exit_code = -1;    // -1 when ended by a signal
    std::string out;       // standard output, raw bytes
    std::string err;       // standard error, raw bytes
};

// Runs `program` with `args` (argv[0] is the program path), inheriting the current folder
// and the environment; standard input reads as empty; both outputs are read to their ends
// side by side, then the child is waited for without a time limit. A failure to start the
// child or to read its outputs answers the operating-system error text.
Result<ChildOutput> run_captured(const std::string& program, const std::vector<std::string>& args);

}  // namespace morvex::platform
