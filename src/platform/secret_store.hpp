#pragma once
// Per-user protected storage of small secrets (the session token) in the Secret Service,
// under a schema named after the application identifier with one attribute, "key".
// Where no Secret Service answers, a value that is set lives in this object's memory for
// the rest of the run and the caller is told so. Values are never logged.
//
// A removal the keyring refuses (a locked collection whose unlock prompt was cancelled, say)
// is answered as a failure and the key is remembered as given up (GivenUpKeys): its value is
// never answered again, and its removal is tried again at every later get, set or remove,
// also after a restart, until the keyring lets it go or a new value replaces it.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/given_up_keys.hpp"
#include "util/result.hpp"

namespace morvex::platform {

// What `set` answers when the value could only be kept in memory.
inline constexpr char kKeyringUnavailable[] =
    "The system keyring is not available; you will stay signed in only until the program closes.";
// What `remove` answers when a value may still be in the keyring.
inline constexpr char kKeyringKeptValue[] =
    "The system keyring did not remove the value; it will not be used again and will be removed when the keyring "
    "allows.";

class SecretStore {
  public:
    // `given_up_file`: where given-up keys are remembered (see given_up_keys_path).
    SecretStore(std::string app_identifier, std::string given_up_file);
    explicit SecretStore(std::string app_identifier);
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // Keys and values go to the keyring as C strings, so a NUL in either is refused
    // (kNulInArgument) before anything is touched.

    // The stored value, or none. A keyring that does not answer reads as nothing stored;
    // a given-up key reads as nothing stored.
    Result<std::optional<std::string>> get(const std::string& key);
    // Stores the value in the default collection. Without a keyring, or where the default
    // collection would first have to be created (the system would ask for a new keyring
    // password behind the window), keeps it in memory and answers kKeyringUnavailable.
    Status set(const std::string& key, const std::string& value);
    // Removes the value from memory and from the keyring; kKeyringKeptValue when the keyring
    // still holds one afterwards, or was reachable no more after holding one in this run.
    Status remove(const std::string& key);

  private:
    struct Keyring;
    // Removes every item of `key`; true when none is left, also none that is locked;
    // nothing when the keyring cannot be asked.
    std::optional<bool> clear_keyring(const std::string& key);

    std::string identifier_;
    Keyring* keyring_;
    GivenUpKeys given_up_;
    std::mutex mutex_;
    std::map<std::string, std::string> memory_;
    std::set<std::string> held_;  // keys the keyring held a value of in this run
};

}  // namespace morvex::platform
