#pragma once
// Test support: a fresh folder under the system's temporary folder, removed with all it holds;
// reading a file whole; writing a shell script; setting an environment variable for a while.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace morvex::platform {

class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvex-platform-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
        else
            ADD_FAILURE() << "mkdtemp failed";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// Every byte of the file; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A /bin/sh script with `body`, its folders made as needed.
inline void write_script(const std::filesystem::path& p, const std::string& body, mode_t mode = 0755) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n" << body;
    ::chmod(p.c_str(), mode);
}

// A FIFO at `path` for as long as the object lives. Should the code under test open it and
// wait for the other end, the guard keeps opening that end from `patience` on, so the test
// ends with a failure instead of hanging; `fired()` tells whether it had to.
class FifoGuard {
  public:
    explicit FifoGuard(std::filesystem::path path, std::chrono::milliseconds patience = std::chrono::seconds(3))
        : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo failed";
        thread_ = std::thread([this, patience] {
            const auto end = std::chrono::steady_clock::now() + patience;
            while (!done_ && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Keeps opening the other end until the test is done with the FIFO.
            while (!done_) {
                fired_ = true;
                const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);  // both ends: never waits
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (fd >= 0) ::close(fd);
            }
        });
    }
    ~FifoGuard() {
        done_ = true;
        thread_.join();
    }
    bool fired() const { return fired_; }

  private:
    std::filesystem::path path_;
    std::atomic<bool> done_{false}, fired_{false};
    std::thread thread_;
};

// Sets an environment variable, or removes it (std::nullopt), for the life of the object.
class EnvVar {
  public:
    EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace morvex::platform
