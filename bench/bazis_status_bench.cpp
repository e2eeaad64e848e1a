// Median time of one bazis_status call (a full look at the process list), beside a bare scan of
// /proc that only reads each process's comm, the least any such look can do.
//   bazis_status_bench [extra-processes] [runs]
// starts that many extra sleeping processes first (500 by default) and ends them afterwards.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bazis/detect.hpp"
#include "platform/process_list.hpp"

extern char** environ;

namespace {

// Every process's comm, read once: the floor for a look at the process list.
std::size_t bare_scan() {
    std::size_t seen = 0;
    DIR* dir = ::opendir("/proc");
    if (!dir) return 0;
    const int root = ::dirfd(dir);
    char path[300], buf[64];
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::snprintf(path, sizeof path, "%s/comm", e->d_name);
        const int fd = ::openat(root, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::read(fd, buf, sizeof buf) > 0) ++seen;
        ::close(fd);
    }
    ::closedir(dir);
    return seen;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int extra = argc > 1 ? std::atoi(argv[1]) : 500;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;

    std::vector<pid_t> sleepers;
    std::string prog = "/bin/sleep", arg = "600";
    char* child_argv[] = {prog.data(), arg.data(), nullptr};
    for (int i = 0; i < extra; ++i) {
        pid_t pid = 0;
        if (posix_spawn(&pid, prog.c_str(), nullptr, nullptr, child_argv, environ) != 0) break;
        sleepers.push_back(pid);
    }

    const std::size_t listed = morvex::platform::list_processes().size();
    bool running = false;
    std::size_t scanned = 0;
    std::vector<double> ms, bare;
    using clock = std::chrono::steady_clock;
    // Interleaved, so both see the same machine.
    for (int i = 0; i < runs; ++i) {
        auto start = clock::now();
        running = morvex::bazis::bazis_status().running;
        auto end = clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        start = clock::now();
        scanned = bare_scan();
        end = clock::now();
        bare.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());

    for (pid_t pid : sleepers) kill(pid, SIGKILL);
    for (pid_t pid : sleepers) waitpid(pid, nullptr, 0);

    std::printf("bazis_status: %zu processes listed (%zu extra), %d runs, median %.3f ms, p90 %.3f ms, running=%s\n",
                listed, sleepers.size(), runs, ms[ms.size() / 2], ms[ms.size() * 9 / 10], running ? "true" : "false");
    std::printf("bare /proc scan: %zu processes, median %.3f ms; bazis_status / bare scan = %.2f\n", scanned,
                median(bare), ms[ms.size() / 2] / median(bare));
    return 0;
}
