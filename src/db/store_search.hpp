#pragma once
// Finding a store's database file near the executable, and opening it.
//
// Candidates, first hit wins: E/resources/FILE; then for E and each of its next four parent
// folders, nearest first, F/FOLDER/FILE and F/resources/FILE (E being the executable's folder).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "util/result.hpp"

namespace morvex::db {

struct StoreNames {
    std::string_view file_name;     // "boq.db"
    std::string_view folder_name;   // "boq"
    std::string_view open_failure;  // "Failed to open BOQ database at {}": {} takes the quoted path
};

inline constexpr StoreNames kBoqStore{"boq.db", "boq", "Failed to open BOQ database at {}"};
inline constexpr StoreNames kKnowledgeBaseStore{"knowledge_base.db", "knowledge_base", "Failed to open database at {}"};

// The running program's path (/proc/self/exe), or "Failed to get executable path".
Result<std::filesystem::path> current_executable_path();

// A path in double quotes with backslashes and quotes escaped, control and combining
// characters as \u{hex} and bytes that are not UTF-8 as \xHH.
std::string quoted_path(const std::filesystem::path& path);

// The search alone. `executable` stands in for the running program's path when given.
Result<std::filesystem::path> find_store_file(const StoreNames& names,
                                              const std::optional<std::filesystem::path>& executable = std::nullopt);

// The search, then the open of the first file found. Failures are the whole text, without causes.
Result<Connection> open_store_database(const StoreNames& names,
                                       const std::optional<std::filesystem::path>& executable = std::nullopt);

}  // namespace morvex::db
