#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

#include "platform/file_io.hpp"

namespace morvex::platform {

struct SecretStore::Schema {
    SecretSchema schema;
};

namespace {

// Whether the keyring has a default collection to store into. Storing without one would make
// the Secret Service ask for a new keyring's password, and the sign-in would wait for it.
bool has_default_collection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        if (error) g_error_free(error);
        return false;
    }
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_object_unref(service);
    if (error) g_error_free(error);
    if (!collection) return false;
    g_object_unref(collection);
    return true;
}

}  // namespace

SecretStore::SecretStore(std::string app_identifier, std::string given_up_file)
    : identifier_(std::move(app_identifier)), schema_(new Schema{}), given_up_(std::move(given_up_file)) {
    schema_->schema.name = identifier_.c_str();
    schema_->schema.flags = SECRET_SCHEMA_NONE;
    schema_->schema.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_->schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
}

SecretStore::SecretStore(std::string app_identifier)
    : SecretStore(app_identifier, given_up_keys_path(app_identifier)) {}

SecretStore::~SecretStore() { delete schema_; }

std::optional<bool> SecretStore::clear_keyring(const std::string& key) {
    GError* error = nullptr;
    // Items of a locked collection are skipped here without an error: what is left tells.
    secret_password_clear_sync(&schema_->schema, nullptr, &error, "key", key.c_str(), nullptr);
    if (error) g_clear_error(&error);
    GList* left =
        secret_password_search_sync(&schema_->schema, SECRET_SEARCH_ALL, nullptr, &error, "key", key.c_str(), nullptr);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    const bool none = left == nullptr;
    g_list_free_full(left, g_object_unref);
    return none;
}

Result<std::optional<std::string>> SecretStore::get(const std::string& key) {
    if (has_nul(key)) return err(kNulInArgument);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = memory_.find(key); it != memory_.end()) return std::optional<std::string>(it->second);
    }
    if (given_up_.contains(key)) {
        // Never answered again; let it go now if the keyring allows.
        if (clear_keyring(key) == true) (void)given_up_.drop(key);
        return std::optional<std::string>();
    }
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(&schema_->schema, nullptr, &error, "key", key.c_str(), nullptr);
    if (error) {
        g_error_free(error);
        return std::optional<std::string>();
    }
    if (!value) return std::optional<std::string>();
    std::optional<std::string> out(value);
    secret_password_free(value);
    std::lock_guard<std::mutex> lock(mutex_);
    held_.insert(key);
    return out;
}

Status SecretStore::set(const std::string& key, const std::string& value) {
    if (has_nul(key) || has_nul(value)) return err(kNulInArgument);
    if (given_up_.contains(key) && clear_keyring(key) == true) (void)given_up_.drop(key);
    const std::string label = identifier_ + " " + key;
    GError* error = nullptr;
    const gboolean stored = has_default_collection() &&
                            secret_password_store_sync(&schema_->schema, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       value.c_str(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) g_error_free(error);
    if (stored && !error) {
        // The new value took the place of any given-up one.
        (void)given_up_.drop(key);
        std::lock_guard<std::mutex> lock(mutex_);
        memory_.erase(key);
        held_.insert(key);
        return ok_status();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    memory_[key] = value;
    return err(kKeyringUnavailable);
}

Status SecretStore::remove(const std::string& key) {
    if (has_nul(key)) return err(kNulInArgument);
    bool held = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        memory_.erase(key);
        held = held_.count(key) > 0;
    }
    const std::optional<bool> cleared = clear_keyring(key);
    if (cleared == true) {
        (void)given_up_.drop(key);
        std::lock_guard<std::mutex> lock(mutex_);
        held_.erase(key);
        return ok_status();
    }
    // Whatever the keyring may still hold under the key is given up, also a value stored in
    // an earlier run while it cannot be asked now.
    (void)given_up_.add(key);
    if (!cleared && !held) return ok_status();
    return err(kKeyringKeptValue);
}

}  // namespace morvex::platform
