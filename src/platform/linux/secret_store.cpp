#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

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

}  // namespace

SecretStore::SecretStore(std::string app_identifier) : identifier_(std::move(app_identifier)), keyring_(new Keyring{}) {
    keyring_->schema.name = identifier_.c_str();
    keyring_->schema.flags = SECRET_SCHEMA_NONE;
    keyring_->schema.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    keyring_->schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
}

SecretStore::~SecretStore() {
    for (auto& [key, item] : keyring_->items) g_object_unref(item);
    if (keyring_->service) g_object_unref(keyring_->service);
    delete keyring_;
}

Result<std::optional<std::string>> SecretStore::get(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = memory_.find(key); it != memory_.end()) return std::optional<std::string>(it->second);
    Keyring& k = *keyring_;
    GError* error = nullptr;
    if (auto it = k.items.find(key); it != k.items.end()) {
        if (secret_item_load_secret_sync(it->second, nullptr, &error)) return text_of(it->second);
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
    return out;
}

Status SecretStore::set(const std::string& key, const std::string& value) {
    const std::string label = identifier_ + " " + key;
    GError* error = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    keyring_->forget(key);
    const gboolean stored = secret_password_store_sync(&keyring_->schema, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       value.c_str(), nullptr, &error, "key", key.c_str(), nullptr);
    if (stored && !error) {
        memory_.erase(key);
        return ok_status();
    }
    if (error) g_error_free(error);
    memory_[key] = value;
    return err(kKeyringUnavailable);
}

Status SecretStore::remove(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.erase(key);
    keyring_->forget(key);
    GError* error = nullptr;
    secret_password_clear_sync(&keyring_->schema, nullptr, &error, "key", key.c_str(), nullptr);
    if (error) {
        g_error_free(error);
        return err("The system keyring is not available.");
    }
    return ok_status();
}

}  // namespace morvex::platform
