/*
 * Tests the SQLite wrapper, the UTF-8 fault texts, the quoting of paths and the search for a
 * store's database file, mostly by comparing exact error strings. The SQLite tests each run on an
 * in-memory connection from memory(); the store tests mostly lay out folders in a TempDir and pass
 * a made-up executable path inside it to the search. Because the texts are compared whole,
 * changing the wording of a message breaks the matching test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "db/sqlite.hpp"
#include "db/store_search.hpp"
#include "db/utf8.hpp"

namespace fs = std::filesystem;
using namespace morvex;
using namespace morvex::db;

namespace {

// A fresh folder under the system's temporary folder, removed at the end of the test.
struct TempDir {
    fs::path path;
    // mkdtemp replaces the six X in the buffer it is given, so the template has to be a writable
    // string.
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "morvex-db-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The file stays empty, which SQLite accepts as a new database; OpensTheFileFound depends on that.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "";
}

// Each ":memory:" connection has a database of its own, so tests do not see each other's tables.
Connection memory() {
    auto c = Connection::open(":memory:");
    EXPECT_TRUE(c.ok());
    return std::move(c).value();
}

}  // namespace

TEST(Utf8, FaultsAreDescribedLikeTheDecoder) {
    // A sequence cut short by a wrong byte is reported with the number of bytes that fitted: in x
    // E2 82 z the lead at index 1 and one continuation fit, then z does not, giving 2 bytes from
    // index 1. Input that ends inside a sequence, such as ok E2 82, is called incomplete instead.
    struct Case {
        std::string bytes;
        std::optional<std::string> fault;
    } cases[] = {
        {"plain ascii", std::nullopt},
        {"Плита ЛДСП", std::nullopt},
        {"\xF0\x9F\x98\x80", std::nullopt},
        {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong lead
        {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong second byte
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
        {"x\xE2\x82z", "invalid utf-8 sequence of 2 bytes from index 1"},
        {"\xF0\x9F\x98z", "invalid utf-8 sequence of 3 bytes from index 0"},
        {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // past U+10FFFF
        {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
        {"\xD0", "incomplete utf-8 byte sequence from index 0"},
        {"\xF0\x9F", "incomplete utf-8 byte sequence from index 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_fault(c.bytes), c.fault) << c.bytes;
}

TEST(Sqlite, ColumnsReadByStorageClass) {
    auto db = memory();
    // The columns have no declared type, so SQLite converts nothing and each value keeps the
    // storage class it was bound with.
    ASSERT_TRUE(db.execute("CREATE TABLE t (a, b, c, d, e, f)").ok());
    // a TEXT, b REAL, c INTEGER, d NULL, e BLOB, f big INTEGER
    {
        auto ins = db.prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        ASSERT_TRUE(ins.ok());
        std::vector<std::uint8_t> blob{1, 2, 3};
        ASSERT_TRUE(ins->bind_all(std::string("text"), 2.5, 600, std::nullopt, blob, std::int64_t{3000000000}).ok());
        ASSERT_TRUE(ins->run().ok());
    }
    auto q = db.prepare("SELECT a, b, c, d, e, f AS big FROM t");
    ASSERT_TRUE(q.ok());
    ASSERT_TRUE(q->expect_row().ok());

    EXPECT_EQ(*q->get<std::string>(0), "text");
    EXPECT_EQ(*q->get<double>(1), 2.5);
    EXPECT_EQ(*q->get<double>(2), 600.0);  // INTEGER widens
    EXPECT_EQ(*q->get<std::int64_t>(2), 600);
    EXPECT_EQ(*q->get<std::int32_t>(2), 600);
    EXPECT_TRUE(*q->get<bool>(2));
    EXPECT_EQ(*q->get<std::optional<std::string>>(3), std::nullopt);
    EXPECT_EQ(*q->get<std::optional<double>>(1), 2.5);
    EXPECT_EQ(q->get<std::vector<std::uint8_t>>(4)->size(), 3u);

    // Turns a result into text; a read that succeeds by mistake becomes "<read>" and fails the
    // comparison.
    const auto text = [](const auto& r) { return r.ok() ? std::string("<read>") : r.error(); };
    EXPECT_EQ(text(q->get<double>(0)), "Invalid column type Text at index: 0, name: a");
    EXPECT_EQ(text(q->get<std::int64_t>(1)), "Invalid column type Real at index: 1, name: b");
    EXPECT_EQ(text(q->get<std::string>(2)), "Invalid column type Integer at index: 2, name: c");
    EXPECT_EQ(text(q->get<double>(3)), "Invalid column type Null at index: 3, name: d");
    EXPECT_EQ(text(q->get<std::optional<std::string>>(4)), "Invalid column type Blob at index: 4, name: e");
    // 3000000000 is above the 32-bit maximum of 2147483647; the value is refused rather than cut
    // down.
    EXPECT_EQ(text(q->get<std::int32_t>(5)), "Integer 3000000000 out of range at index 5");
    // The optional form adds only NULL, so the range failure of the inner type comes through
    // unchanged.
    EXPECT_EQ(text(q->get<std::optional<std::int32_t>>(5)), "Integer 3000000000 out of range at index 5");
    EXPECT_FALSE(*q->step());
}

TEST(Sqlite, TextThatIsNotUtf8FailsWithTheConversionText) {
    auto db = memory();
    // The cast relabels the bytes 41 FF as TEXT without checking them; 41 is a valid "A", so the
    // fault lies at index 1.
    auto q = db.prepare("SELECT CAST(x'41FF' AS TEXT) AS name");
    ASSERT_TRUE(q.ok());
    ASSERT_TRUE(q->expect_row().ok());
    auto v = q->get<std::string>(0);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error(), "Conversion error from type Text at index: 0, invalid utf-8 sequence of 1 bytes from index 1");
}

TEST(Sqlite, StatementFailuresCarrySqlitesText) {
    auto db = memory();
    ASSERT_TRUE(db.execute("CREATE TABLE p (id INTEGER PRIMARY KEY, name TEXT NOT NULL)").ok());

    auto missing = db.prepare("SELECT x FROM nowhere");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "no such table: nowhere");

    const std::string bad = "SELEKT 1";
    auto syntax = db.prepare(bad);
    ASSERT_FALSE(syntax.ok());
    EXPECT_EQ(syntax.error(), "near \"SELEKT\": syntax error in SELEKT 1 at offset 0");

    auto none = db.prepare("SELECT name FROM p WHERE id = ?1");
    ASSERT_TRUE(none.ok());
    ASSERT_TRUE(none->bind(1, 7).ok());
    auto row = none->expect_row();
    ASSERT_FALSE(row.ok());
    EXPECT_EQ(row.error(), "Query returned no rows");

    // NULL passes preparing and binding; the constraint fails only when the statement runs.
    auto constraint = db.execute_with("INSERT INTO p (name) VALUES (?1)", std::nullopt);
    ASSERT_FALSE(constraint.ok());
    EXPECT_EQ(constraint.error(), "NOT NULL constraint failed: p.name");
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
    auto db = memory();
    ASSERT_TRUE(db.execute("CREATE TABLE t (v INTEGER)").ok());
    {
        // tx is not committed, so its destructor at the end of this block has to roll back the
        // insert.
        auto tx = db.begin();
        ASSERT_TRUE(tx.ok());
        ASSERT_TRUE(db.execute_with("INSERT INTO t VALUES (?1)", 1).ok());
        EXPECT_TRUE(db.in_transaction());
    }
    EXPECT_FALSE(db.in_transaction());
    {
        auto tx = db.begin(TransactionKind::Immediate);
        ASSERT_TRUE(tx.ok());
        ASSERT_TRUE(db.execute_with("INSERT INTO t VALUES (?1)", 2).ok());
        ASSERT_TRUE(tx->commit().ok());
    }
    // group_concat joins the rows that are left: "2" shows that 1 was undone and 2 was kept.
    auto q = db.prepare("SELECT group_concat(v) FROM t");
    ASSERT_TRUE(q.ok() && q->expect_row().ok());
    EXPECT_EQ(*q->get<std::string>(0), "2");
}

TEST(QuotedPath, EscapesLikeADebugString) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"/opt/morvex", "\"/opt/morvex\""},
        {"C:\\Apps\\Estimator", "\"C:\\\\Apps\\\\Estimator\""},
        {"a\"b", "\"a\\\"b\""},
        {"tab\there\nnl", "\"tab\\there\\nnl\""},
        {"/home/Пётр/it's", "\"/home/Пётр/it's\""},
        {"e\xCC\x81", "\"e\\u{301}\""},
        {"bad\xFF", "\"bad\\xFF\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_path(c.in), c.out);
}

TEST(StoreSearch, CandidatesInOrder) {
    // Executable at T/a/b/c/d/e/f/bin/app: E = .../bin.
    struct Case {
        const char* name;
        std::vector<std::string> files;  // relative to T
        std::string expected;            // relative to T
    } cases[] = {
        {"resources beside the executable beat the store's folder",
         {"a/b/c/d/e/f/bin/resources/boq.db", "a/b/c/d/e/f/bin/boq/boq.db"},
         "a/b/c/d/e/f/bin/resources/boq.db"},
        {"the nearer folder beats a parent's resources",
         {"a/b/c/d/e/f/bin/boq/boq.db", "a/b/c/d/e/f/resources/boq.db"},
         "a/b/c/d/e/f/bin/boq/boq.db"},
        {"within a folder the store's own subfolder comes first",
         {"a/b/c/d/e/f/boq/boq.db", "a/b/c/d/e/f/resources/boq.db"},
         "a/b/c/d/e/f/boq/boq.db"},
        {"the fifth folder is still searched", {"a/b/c/d/resources/boq.db"}, "a/b/c/d/resources/boq.db"},
        {"a folder of that name counts", {"a/b/c/d/e/f/bin/resources/boq.db/x"}, "a/b/c/d/e/f/bin/resources/boq.db"},
    };
    for (const auto& c : cases) {
        TempDir t;
        for (const auto& f : c.files) touch(t.path / f);
        // No file named app is created: the search takes only the folders from this path.
        auto found = find_store_file(kBoqStore, t.path / "a/b/c/d/e/f/bin/app");
        ASSERT_TRUE(found.ok()) << c.name << ": " << found.error();
        EXPECT_EQ(*found, t.path / c.expected) << c.name;
    }
}

TEST(StoreSearch, FailureTexts) {
    TempDir t;
    touch(t.path / "a/b/c/resources/boq.db");  // six levels up: out of reach
    // Counted from bin, the five folders searched are bin, g, f, e and d; the file lies under c.
    const fs::path bin = t.path / "a/b/c/d/e/f/g/bin";
    auto deep = find_store_file(kBoqStore, bin / "app");
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(),
              "boq.db not found. Searched in resources/ and boq/ up 5 levels from \"" + bin.string() + "\"");

    auto kb = find_store_file(kKnowledgeBaseStore, bin / "app");
    ASSERT_FALSE(kb.ok());
    EXPECT_EQ(kb.error(),
              "knowledge_base.db not found. Searched in resources/ and knowledge_base/ up 5 levels from \"" +
                  bin.string() + "\"");

    // The walk reaches the root before five folders.
    auto shallow = find_store_file(kBoqStore, fs::path("/morvex-nowhere/app"));
    ASSERT_FALSE(shallow.ok());
    // Only /morvex-nowhere and / can be searched, and running out of parents has its own text,
    // without the list of places.
    EXPECT_EQ(shallow.error(), "Failed to find boq directory");
    auto shallow_kb = find_store_file(kKnowledgeBaseStore, fs::path("/morvex-nowhere/app"));
    EXPECT_EQ(shallow_kb.error(), "Failed to find knowledge_base directory");

    // In std::filesystem the parent of "/" is "/" itself; here it has to count as having none.
    auto root = find_store_file(kBoqStore, fs::path("/"));
    EXPECT_EQ(root.error(), "Failed to get parent directory");
}

TEST(StoreSearch, OpenFailureNamesThePath) {
    TempDir t;
    fs::create_directories(t.path / "bin/resources/boq.db");  // a folder: found, but cannot be opened
    // The search accepts a folder by that name, so the failure comes from opening it, not from
    // searching.
    auto conn = open_store_database(kBoqStore, t.path / "bin/app");
    ASSERT_FALSE(conn.ok());
    EXPECT_EQ(conn.error(), "Failed to open BOQ database at \"" + (t.path / "bin/resources/boq.db").string() + "\"");

    // A file whose path is not UTF-8 text is found but not opened.
    touch(t.path / "bin\xFF/resources/boq.db");
    auto odd = open_store_database(kBoqStore, t.path / "bin\xFF/app");
    ASSERT_FALSE(odd.ok());
    EXPECT_EQ(odd.error(), "Failed to open BOQ database at \"" + t.path.string() + "/bin\\xFF/resources/boq.db\"");

    fs::create_directories(t.path / "kb/resources/knowledge_base.db");
    auto kb = open_store_database(kKnowledgeBaseStore, t.path / "kb/app");
    ASSERT_FALSE(kb.ok());
    EXPECT_EQ(kb.error(),
              "Failed to open database at \"" + (t.path / "kb/resources/knowledge_base.db").string() + "\"");
}

TEST(StoreSearch, OpensTheFileFound) {
    TempDir t;
    touch(t.path / "bin/boq/boq.db");
    auto conn = open_store_database(kBoqStore, t.path / "bin/app");
    ASSERT_TRUE(conn.ok()) << conn.error();
    // Creating a table writes to the file, so this also shows that the connection is not
    // read-only.
    ASSERT_TRUE(conn->execute("CREATE TABLE x (v)").ok());
    auto exe = current_executable_path();
    ASSERT_TRUE(exe.ok());
    // The name is that of the test program itself, so renaming the build target breaks this line.
    EXPECT_EQ(exe->filename(), "morvex_db_tests");
}
