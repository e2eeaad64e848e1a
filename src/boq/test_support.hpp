/*
 * Gives tests a throwaway directory tree holding a real SQLite file, plus short builders for panel
 * and hardware records. The constructor of the fixture creates the tree and fills the database,
 * its helpers open a connection per call to run or query SQL, and its destructor removes the tree.
 * The store and the direct SQL helpers work on the same file, so a test can change rows behind the
 * store and then look at the result.
 */
#pragma once
// Test helpers: a private copy of the built boq.db in a temporary tree, found by the store's own
// search from a stand-in executable path.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "boq/records.hpp"
#include "boq/store.hpp"
#include "db/sqlite.hpp"

namespace morvex::boq::testing {

namespace fs = std::filesystem;

inline fs::path make_temp_dir() {
    // mkdtemp overwrites the six X characters in place, so the template has to be a mutable string
    // and not a temporary path.
    std::string tmpl = (fs::temp_directory_path() / "morvex-boq-XXXXXX").string();
    return fs::path(::mkdtemp(tmpl.data()));
}

class TempStore {
  public:
    // With `schema_sql` the database is made from it instead of copied from the build.
    explicit TempStore(const std::optional<std::string>& schema_sql = std::nullopt) : root_(make_temp_dir()) {
        // Both branches below need this directory: neither opening a database nor copying a file
        // creates missing parents.
        fs::create_directories(root_ / "bin" / "resources");
        if (schema_sql) {
            auto c = db::Connection::open(db_path());
            EXPECT_TRUE(c.ok());
            for (const auto& stmt : split(*schema_sql)) EXPECT_TRUE(c->execute(stmt).ok()) << stmt;
        } else {
            fs::copy_file(MORVEX_BINARY_DIR "/resources/boq.db", db_path());
        }
    }
    ~TempStore() {
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // A copy would hold the same root, and whichever object died first would delete the tree under
    // the other.
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    fs::path root() const { return root_; }
    // Nothing creates this file. It only gives the store a place to start from, with the resources
    // directory beside it.
    fs::path executable() const { return root_ / "bin" / "app"; }
    fs::path db_path() const { return root_ / "bin" / "resources" / "boq.db"; }
    BoqStore store() const { return BoqStore(executable()); }

    db::Connection connect() const {
        auto c = db::Connection::open(db_path());
        EXPECT_TRUE(c.ok());
        return std::move(c).value();
    }
    void sql(const std::string& text) const {
        auto c = connect();
        for (const auto& stmt : split(text)) {
            auto s = c.execute(stmt);
            EXPECT_TRUE(s.ok()) << stmt << ": " << (s.ok() ? "" : s.error());
        }
    }
    double number(const std::string& query) const {
        auto c = connect();
        auto q = c.prepare(query);
        EXPECT_TRUE(q.ok()) << query;
        // The row has to be fetched before column 0 is read.
        EXPECT_TRUE(q->expect_row().ok()) << query;
        return *q->get<double>(0);
    }
    std::string text(const std::string& query) const {
        auto c = connect();
        auto q = c.prepare(query);
        EXPECT_TRUE(q.ok()) << query;
        EXPECT_TRUE(q->expect_row().ok()) << query;
        return *q->get<std::string>(0);
    }

  private:
    // Statements separated by ";\n" (no statement in these fixtures holds one inside).
    static std::vector<std::string> split(const std::string& text) {
        // For "A;\nB;\n" the first find gives 1, so "A" is kept and start becomes 3; then "B" is
        // kept and start becomes 6. The last pass sees an empty tail, which is dropped as blank. A
        // final statement without the newline keeps its own semicolon.
        std::vector<std::string> out;
        std::size_t start = 0;
        for (;;) {
            auto end = text.find(";\n", start);
            std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (part.find_first_not_of(" \n\t") != std::string::npos) out.push_back(part);
            if (end == std::string::npos) break;
            start = end + 2;
        }
        return out;
    }
    fs::path root_;
};

inline BoqPanel panel(std::string material, double width, double depth, int quantity, std::string pattern,
                      std::optional<double> cost_per_m2 = std::nullopt,
                      std::optional<double> edge_cost = std::nullopt) {
    BoqPanel p;
    // Type and thickness are fixed for callers; costs left out stay empty, which differs from a
    // cost of 0.
    p.panel_type = "shelf";
    p.material_code = std::move(material);
    p.width = width;
    p.depth = depth;
    p.thickness = 16;
    p.quantity = quantity;
    p.edge_pattern = std::move(pattern);
    p.cost_per_m2 = cost_per_m2;
    p.edge_cost = edge_cost;
    return p;
}

inline BoqHardware fitting(std::string code, int quantity, double cost_per_unit = 0) {
    BoqHardware h;
    h.hardware_code = std::move(code);
    h.quantity = quantity;
    h.cost_per_unit = cost_per_unit;
    return h;
}

}  // namespace morvex::boq::testing
