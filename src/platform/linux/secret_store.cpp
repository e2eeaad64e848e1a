#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

#include "platform/file_io.hpp"

namespace morvex::platform {

// The schema, and for each key the keyring item last found for it. A search of the keyring
// costs the library about a kilobyte that it never gives back, and the pages read the token
// before every billing request; so an item once found is only read again (its secret fetched
// anew each time), and searched for again only when that read fails.
struct SecretStore::Keyring {
    SecretSchema schema{};
    SecretService* service = nullptr;
    std::map<std::string, SecretItem*> items;

    void forget(const std::string& key) {
        if (auto it = items.find(key); it != items.end()) {
            g_object_unref(it->second);
            items.erase(it);
        }
    }
};

namespace {

std::optional<std::string> text_of(SecretItem* item) {
    SecretValue* value = secret_item_get_secret(item);
    if (!value) return std::nullopt;
    const gchar* text = secret_value_get_text(value);
    std::optional<std::string> out = text ? std::optional<std::string>(text) : std::nullopt;
    secret_value_unref(value);
    return out;
}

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
    : identifier_(std::move(app_identifier)), keyring_(new Keyring{}), given_up_(std::move(given_up_file)) {
    keyring_->schema.name = identifier_.c_str();
    keyring_->schema.flags = SECRET_SCHEMA_NONE;
    keyring_->schema.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    keyring_->schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
}

SecretStore::SecretStore(std::string app_identifier)
    : SecretStore(app_identifier, given_up_keys_path(app_identifier)) {}

SecretStore::~SecretStore() {
    for (auto& [key, item] : keyring_->items) g_object_unref(item);
    if (keyring_->service) g_object_unref(keyring_->service);
    delete keyring_;
}

std::optional<bool> SecretStore::clear_keyring(const std::string& key) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        keyring_->forget(key);
    }
    GError* error = nullptr;
    // Items of a locked collection are skipped here without an error: what is left tells.
    secret_password_clear_sync(&keyring_->schema, nullptr, &error, "key", key.c_str(), nullptr);
    if (error) g_clear_error(&error);
    GList* left =
        secret_password_search_sync(&keyring_->schema, SECRET_SEARCH_ALL, nullptr, &error, "key", key.c_str(), nullptr);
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
    std::lock_guard<std::mutex> lock(mutex_);
    Keyring& k = *keyring_;
    GError* error = nullptr;
    if (auto it = k.items.find(key); it != k.items.end()) {
        if (secret_item_load_secret_sync(it->second, nullptr, &error)) {
            std::optional<std::string> out = text_of(it->second);
            if (out) held_.insert(key);
            return out;
        }
        // Removed, replaced or locked meanwhile: look for it again.
        g_clear_error(&error);
        k.forget(key);
    }
    if (!k.service) k.service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!k.service) {
        g_clear_error(&error);
        return std::optional<std::string>();
    }
    GHashTable* attributes = secret_attributes_build(&k.schema, "key", key.c_str(), nullptr);
    GList* found = secret_service_search_sync(
        k.service, &k.schema, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
    g_hash_table_unref(attributes);
    g_clear_error(&error);
    std::optional<std::string> out;
    if (found) {
        auto* item = static_cast<SecretItem*>(g_object_ref(found->data));
        k.items[key] = item;
        out = text_of(item);
    }
    g_list_free_full(found, g_object_unref);
    if (out) held_.insert(key);
    return out;
}

Status SecretStore::set(const std::string& key, const std::string& value) {
    if (has_nul(key) || has_nul(value)) return err(kNulInArgument);
    if (given_up_.contains(key) && clear_keyring(key) == true) (void)given_up_.drop(key);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        keyring_->forget(key);
    }
    const std::string label = identifier_ + " " + key;
    GError* error = nullptr;
    const gboolean stored = has_default_collection() &&
                            secret_password_store_sync(&keyring_->schema, SECRET_COLLECTION_DEFAULT, label.c_str(),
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
