#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

namespace morvex::platform {

struct SecretStore::Schema {
    SecretSchema schema;
};

SecretStore::SecretStore(std::string app_identifier) : identifier_(std::move(app_identifier)), schema_(new Schema{}) {
    schema_->schema.name = identifier_.c_str();
    schema_->schema.flags = SECRET_SCHEMA_NONE;
    schema_->schema.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_->schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
}

SecretStore::~SecretStore() { delete schema_; }

Result<std::optional<std::string>> SecretStore::get(const std::string& key) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = memory_.find(key); it != memory_.end()) return std::optional<std::string>(it->second);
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
    return out;
}

Status SecretStore::set(const std::string& key, const std::string& value) {
    const std::string label = identifier_ + " " + key;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(&schema_->schema, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       value.c_str(), nullptr, &error, "key", key.c_str(), nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    if (stored && !error) {
        memory_.erase(key);
        return ok_status();
    }
    if (error) g_error_free(error);
    memory_[key] = value;
    return err(kKeyringUnavailable);
}

Status SecretStore::remove(const std::string& key) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        memory_.erase(key);
    }
    GError* error = nullptr;
    secret_password_clear_sync(&schema_->schema, nullptr, &error, "key", key.c_str(), nullptr);
    if (error) {
        g_error_free(error);
        return err("The system keyring is not available.");
    }
    return ok_status();
}

}  // namespace morvex::platform
