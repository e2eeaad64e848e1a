#pragma once
// Test fixtures: a throw-away folder with an executable's place and a knowledge_base.db beside it,
// either a copy of the built database or a bare one whose tables accept any shape.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace morvex::knowledge_base::testing {

inline constexpr const char* kBuiltDatabase = MORVEX_BINARY_DIR "/resources/knowledge_base.db";

// The tables with the columns the commands use and no constraint, types or keys, so a test can
// store what the real schema refuses (NULLs, out-of-range integers, repeated keys).
inline constexpr const char* kLaxSchema = R"(
CREATE TABLE onboarding_questions (question_id, category, order_index, question_text_ru, question_text_en,
                                   help_text, is_required);
CREATE TABLE question_options (option_id, question_id, option_text_ru, option_text_en, order_index, is_default,
                               icon_emoji);
CREATE TABLE option_rule_mappings (option_id, action_type, target_global_rule_id, parameter_name, parameter_value,
                                   custom_rule_logic, priority);
CREATE TABLE global_rules (rule_id, category, subcategory, title, description, priority, rule_logic, applies_to,
                           source, is_active);
CREATE TABLE user_questionnaire_answers (user_id, question_id, option_id);
CREATE TABLE user_configurations (user_id, parameter_key, parameter_value, source_option_id, is_active DEFAULT 1);
)";

class TempTree {
  public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvex-kb-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        root_ = pattern;
        std::filesystem::create_directories(root_ / "resources");
    }
    ~TempTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Where the store's search starts: a program file that need not exist.
    std::filesystem::path executable() const { return root_ / "morvex"; }
    // A program five folders down, whose search ends inside the tree without finding anything.
    std::filesystem::path deep_executable() const { return root_ / "a" / "b" / "c" / "d" / "e" / "morvex"; }
    std::string not_found_text() const {
        return "knowledge_base.db not found. Searched in resources/ and knowledge_base/ up 5 levels from \"" +
               deep_executable().parent_path().string() + "\"";
    }
    std::filesystem::path database() const { return root_ / "resources" / "knowledge_base.db"; }

  private:
    std::filesystem::path root_;
};

// Runs SQL (several statements allowed) against a database file.
inline void exec_sql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    const int rc =
        sqlite3_exec(db, ("PRAGMA foreign_keys = ON; PRAGMA synchronous = OFF;" + sql).c_str(), nullptr, nullptr, &msg);
    const std::string text = msg ? msg : "";
    sqlite3_free(msg);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text << "\n" << sql;
}

// One integer from a query.
inline long long query_int(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    long long value = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    else
        ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

// Every row of a query, each value as text ("<null>" for NULL).
inline std::vector<std::vector<std::string>> query_rows(const std::filesystem::path& file, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = sqlite3_column_text(stmt, i);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// A tree holding a copy of the built database.
class BuiltCopy : public TempTree {
  public:
    BuiltCopy() { std::filesystem::copy_file(kBuiltDatabase, database()); }
};

// A tree holding a database of the lax schema, filled by `sql`.
class LaxFixture : public TempTree {
  public:
    explicit LaxFixture(const std::string& sql = "") { exec_sql(database(), std::string(kLaxSchema) + sql); }
};

}  // namespace morvex::knowledge_base::testing
