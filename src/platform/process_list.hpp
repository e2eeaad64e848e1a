#pragma once
// The running processes as the system lists them: id and executable file name.
#include <cstdint>
#include <string>
#include <vector>

namespace morvex::platform {

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string name;  // raw bytes as the system gives them (normally UTF-8)
};

// Every process under `proc_root` (the /proc file system; another folder of the same
// shape in tests), in directory order. A process whose details cannot be read keeps its
// place with the name the system list gives it; one that ended meanwhile is left out.
std::vector<ProcessEntry> list_processes(const std::string& proc_root = "/proc");

// The name of one process from what /proc offers: `comm` holds at most 15 bytes, so a name
// of that length may be cut; then the base name of argv[0] or of the executable that
// continues it is taken. Programs under Wine show their Windows name in `comm` and argv[0].
std::string process_name(const std::string& comm, const std::string& argv0, const std::string& exe_target);

}  // namespace morvex::platform
