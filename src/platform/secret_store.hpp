#pragma once
// Per-user protected storage of small secrets (the session token) in the Secret Service,
// under a schema named after the application identifier with one attribute, "key".
// Where no Secret Service answers, a value that is set lives in this object's memory for
// the rest of the run and the caller is told so. Values are never logged.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace morvex::platform {

// What `set` answers when the value could only be kept in memory.
inline constexpr char kKeyringUnavailable[] =
    "The system keyring is not available; you will stay signed in only until the program closes.";

class SecretStore {
  public:
    explicit SecretStore(std::string app_identifier);
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // The stored value, or none. A keyring that does not answer reads as nothing stored.
    Result<std::optional<std::string>> get(const std::string& key);
    // Stores the value; without a keyring keeps it in memory and answers kKeyringUnavailable.
    Status set(const std::string& key, const std::string& value);
    // Removes the value from memory and from the keyring.
    Status remove(const std::string& key);

  private:
    struct Keyring;
    std::string identifier_;
    Keyring* keyring_;
    std::mutex mutex_;
    std::map<std::string, std::string> memory_;
};

}  // namespace morvex::platform
