#include <atomic>
#include <cstdlib>
#include <cstring>

#include "app/run_application.hpp"

namespace {
std::atomic<bool> started{false};
}

// WebKit chooses its allocator for the whole process once, at its first allocation, which one of
// its libraries' initializers makes before main; the switch it reads is `Malloc`. The window's
// process is answered "1" then, so WebKit's objects in it live on the C library's allocator:
// WebKit's own keeps pages it no longer uses, and the window's process would rise in steps over a
// working day. The web and network processes are started later with the environment as it is, and
// keep WebKit's allocator, which their page work needs. Every library's lookup comes here rather
// than to the C library's, so the environment is read as that one reads it, and a `Malloc` it sets
// is answered as set.
extern "C" char* getenv(const char* name) noexcept {
    const std::size_t length = std::strlen(name);
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return *entry + length + 1;
    if (!started.load(std::memory_order_relaxed) && std::strcmp(name, "Malloc") == 0) return const_cast<char*>("1");
    return nullptr;
}

int main(int argc, char** argv) {
    started.store(true, std::memory_order_relaxed);
    morvex::app::run_application(argc, argv);
}
