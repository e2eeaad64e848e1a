// Makes a database from an SQL script: make_db SCRIPT.sql OUT.db (OUT.db is replaced).
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

// Builds the database under a temporary name and renames it at the end, so a failing script leaves
// an existing OUT.db as it was. Exits with 2 for wrong arguments.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_db SCRIPT.sql OUT.db\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "make_db: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream sql;
    sql << in.rdbuf();

    std::filesystem::path out(argv[2]);
    std::filesystem::create_directories(out.parent_path());
    std::filesystem::path tmp = out;
    // Appends to the file name, as in a/x.db to a/x.db.tmp, which keeps the rename within one
    // folder.
    tmp += ".tmp";
    // A leftover from a failed run would otherwise be opened with its old tables.
    std::filesystem::remove(tmp);

    sqlite3* db = nullptr;
    if (sqlite3_open(tmp.c_str(), &db) != SQLITE_OK) {
        std::cerr << "make_db: " << sqlite3_errmsg(db) << "\n";
        return 1;
    }
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        std::cerr << "make_db: " << argv[1] << ": " << (msg ? msg : "error") << "\n";
        sqlite3_free(msg);
        sqlite3_close(db);
        return 1;
    }
    sqlite3_close(db);
    std::filesystem::rename(tmp, out);
    return 0;
}
