#pragma once
// The keys of the token store whose value the user gave up (signed out) while the keyring
// would not remove it. Kept in one small file so that neither a reload nor the next start
// answers such a value, and its removal is tried again at the next chance. The file names
// each key by its SHA-256 digest and never holds a value; it is replaced whole (written under
// a temporary name, flushed, renamed into place) and removed once it would be empty.
#include <mutex>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace morvex::platform {

class GivenUpKeys {
  public:
    explicit GivenUpKeys(std::string path) : path_(std::move(path)) {}

    // A file that exists but cannot be read counts as naming every key: better to ask for a
    // new sign-in than to sign a signed-out user back in.
    bool contains(const std::string& key) const;
    // The folder is made when missing.
    Status add(const std::string& key);
    Status drop(const std::string& key);

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    mutable std::mutex mutex_;
};

// The file's place for an application: its folder in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share); empty when neither that nor HOME is set.
std::string given_up_keys_path(std::string_view app_identifier);

}  // namespace morvex::platform
