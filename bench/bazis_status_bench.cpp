// Median time of one bazis_status call (a full look at the process list).
//   bazis_status_bench [extra-processes] [runs]
// starts that many extra sleeping processes first (500 by default) and ends them afterwards.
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

#include "lib/bazis_detect.hpp"
#include "platform/process_list.hpp"

extern char** environ;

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
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        running = morvex::lib::bazis_status().running;
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());

    for (pid_t pid : sleepers) kill(pid, SIGKILL);
    for (pid_t pid : sleepers) waitpid(pid, nullptr, 0);

    std::printf("bazis_status: %zu processes listed (%zu extra), %d runs, median %.3f ms, p90 %.3f ms, running=%s\n",
                listed, sleepers.size(), runs, ms[ms.size() / 2], ms[ms.size() * 9 / 10], running ? "true" : "false");
    return 0;
}
