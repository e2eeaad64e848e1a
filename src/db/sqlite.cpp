/*
 * Runs SQL on SQLite connections and turns SQLite's codes and stored values into Result and Status
 * values. Control goes from Connection to a prepared Statement, whose parameters are bound, whose
 * rows are stepped through and whose columns are read by the Reader specialisations; a Transaction
 * wraps such calls between BEGIN and COMMIT or ROLLBACK. Statement and Transaction hold plain
 * pointers to the connection, so it has to outlive their use. Moved-from objects hold null, and
 * their destructors do nothing.
 */
#include "db/sqlite.hpp"

#include <sqlite3.h>

#include <climits>
#include <utility>

#include "db/utf8.hpp"

namespace morvex::db {

namespace {

Error handle_error(sqlite3* db, int rc) {
    if (db) {
        if (const char* msg = sqlite3_errmsg(db)) return err(msg);
    }
    return err(sqlite3_errstr(rc));
}

ValueKind kind_of(int type) {
    switch (type) {
        case SQLITE_INTEGER: return ValueKind::Integer;
        case SQLITE_FLOAT: return ValueKind::Real;
        case SQLITE_TEXT: return ValueKind::Text;
        case SQLITE_BLOB: return ValueKind::Blob;
        default: return ValueKind::Null;
    }
}

}  // namespace

std::string_view kind_name(ValueKind kind) {
    switch (kind) {
        case ValueKind::Null: return "Null";
        case ValueKind::Integer: return "Integer";
        case ValueKind::Real: return "Real";
        case ValueKind::Text: return "Text";
        case ValueKind::Blob: return "Blob";
    }
    return "Null";
}

// ---- Connection ----

Result<Connection> Connection::open(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use it at
    // the same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The message belongs to the connection, so it is read before the close. SQLite can hand
        // back a handle even when opening fails, and that handle still has to be closed.
        Error e = handle_error(db, rc);
        sqlite3_close(db);
        return e;
    }
    sqlite3_busy_timeout(db, 5000);
    return Connection(db);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The v2 close waits for statements not yet finalized, so a Statement that outlives the
        // connection object can still be finalized.
        if (db_) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    if (db_) sqlite3_close_v2(db_);
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        // Read before another call replaces the connection's last error. It is -1 when SQLite has
        // no position; for "SELEKT 1" it is 0, and the failure ends in "in SELEKT 1 at offset 0".
        const int offset = sqlite3_error_offset(db_);
        Error e = handle_error(db_, rc);
        // Only SQLite's generic SQL error points into the statement text.
        if ((rc & 0xFF) == SQLITE_ERROR && offset >= 0)
            return err(e.message + " in " + std::string(sql) + " at offset " + std::to_string(offset));
        return e;
    }
    if (!stmt) return err("not an SQL statement");  // blank text or a comment only
    return Statement(stmt, db_);
}

Status Connection::execute(std::string_view sql) {
    MORVEX_TRY(stmt, prepare(sql));
    return stmt.run();
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

bool Connection::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

// IMMEDIATE takes the write lock now, DEFERRED only when a statement needs one. SQLite refuses a
// BEGIN inside a transaction, so these do not nest. The returned object points at this Connection,
// which must not be moved or destroyed while it is in use.
Result<Transaction> Connection::begin(TransactionKind kind) {
    MORVEX_CHECK(execute(kind == TransactionKind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
    return Transaction(*this);
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(std::exchange(other.db_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Error Statement::failure() const { return handle_error(db_, sqlite3_errcode(db_)); }

// An index outside the statement's parameters fails, as does binding after a step without a reset
// in between; the same holds for the other binders.
Status Statement::bind_null(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return failure();
    return ok_status();
}

Status Statement::bind_int64(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return failure();
    return ok_status();
}

Status Statement::bind_double(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) return failure();
    return ok_status();
}

// SQLITE_TRANSIENT makes SQLite copy the text during the call, so value may go away before the
// statement runs.
Status Statement::bind_text(int index, std::string_view value) {
    if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        return failure();
    return ok_status();
}

Status Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
    // A zero-length blob must still bind as a BLOB, not as NULL.
    static constexpr std::uint8_t empty = 0;
    const void* data = bytes.empty() ? &empty : bytes.data();
    if (sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK) return failure();
    return ok_status();
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return handle_error(db_, rc);
}

Status Statement::run() {
    for (;;) {
        MORVEX_TRY(row, step());
        if (!row) return ok_status();
    }
}

Status Statement::expect_row() {
    MORVEX_TRY(row, step());
    if (!row) return err(std::string(kNoRows));
    return ok_status();
}

// SQLite returns the last step's error from reset, so after a failed step this fails too, although
// the reset took place. Bound values are kept.
Status Statement::reset() {
    if (sqlite3_reset(stmt_) != SQLITE_OK) return failure();
    return ok_status();
}

std::string Statement::column_name(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    return name ? name : "";
}

// The readers ask for this before fetching a value, since fetching can convert the column and
// leave its type undefined.
ValueKind Statement::kind(int index) const { return kind_of(sqlite3_column_type(stmt_, index)); }

Error Statement::wrong_kind(int index) const {
    return err("Invalid column type " + std::string(kind_name(kind(index))) + " at index: " + std::to_string(index) +
               ", name: " + column_name(index));
}

namespace {

template <class T>
struct Reader;

template <>
struct Reader<std::string> {
    static Result<std::string> read(const Statement& s, int i, auto wrong) {
        if (s.kind(i) != ValueKind::Text) return wrong();
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), i));
        // The byte count is asked for after the text, as it then refers to the UTF-8 form, and it
        // includes zero bytes inside the text.
        const int n = sqlite3_column_bytes(s.handle(), i);
        std::string_view bytes(p ? p : "", p ? static_cast<std::size_t>(n) : 0);
        if (auto fault = utf8_fault(bytes))
            return err("Conversion error from type Text at index: " + std::to_string(i) + ", " + *fault);
        return std::string(bytes);
    }
};

template <>
struct Reader<double> {
    static Result<double> read(const Statement& s, int i, auto wrong) {
        switch (s.kind(i)) {
            case ValueKind::Real: return sqlite3_column_double(s.handle(), i);
            case ValueKind::Integer: return static_cast<double>(sqlite3_column_int64(s.handle(), i));
            default: return wrong();
        }
    }
};

template <>
struct Reader<std::int64_t> {
    static Result<std::int64_t> read(const Statement& s, int i, auto wrong) {
        // A REAL is refused even when it is whole: 2.0 is not read as 2.
        if (s.kind(i) != ValueKind::Integer) return wrong();
        return static_cast<std::int64_t>(sqlite3_column_int64(s.handle(), i));
    }
};

template <>
struct Reader<std::int32_t> {
    static Result<std::int32_t> read(const Statement& s, int i, auto wrong) {
        if (s.kind(i) != ValueKind::Integer) return wrong();
        const sqlite3_int64 v = sqlite3_column_int64(s.handle(), i);
        if (v < INT32_MIN || v > INT32_MAX)
            return err("Integer " + std::to_string(v) + " out of range at index " + std::to_string(i));
        return static_cast<std::int32_t>(v);
    }
};

template <>
struct Reader<bool> {
    static Result<bool> read(const Statement& s, int i, auto wrong) {
        if (s.kind(i) != ValueKind::Integer) return wrong();
        return sqlite3_column_int64(s.handle(), i) != 0;
    }
};

template <>
struct Reader<std::vector<std::uint8_t>> {
    static Result<std::vector<std::uint8_t>> read(const Statement& s, int i, auto wrong) {
        if (s.kind(i) != ValueKind::Blob) return wrong();
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.handle(), i));
        const int n = sqlite3_column_bytes(s.handle(), i);
        // SQLite gives a null pointer for a zero-length BLOB; the kind test above has already
        // ruled out NULL.
        if (!p || n <= 0) return std::vector<std::uint8_t>{};
        return std::vector<std::uint8_t>(p, p + n);
    }
};

template <class T>
struct Reader<std::optional<T>> {
    static Result<std::optional<T>> read(const Statement& s, int i, auto wrong) {
        // Only NULL is handled here; other kinds go to the reader of T, whose failure is passed on
        // unchanged. An optional double therefore still takes an INTEGER.
        if (s.kind(i) == ValueKind::Null) return std::optional<T>{};
        auto r = Reader<T>::read(s, i, wrong);
        if (!r.ok()) return std::move(r).take_error();
        return std::optional<T>(std::move(r).value());
    }
};

}  // namespace

// The lambda lets the readers report through the private wrong_kind() and builds the text only on
// a mismatch.
template <class T>
Result<T> Statement::get(int index) const {
    return Reader<T>::read(*this, index, [&]() -> Error { return wrong_kind(index); });
}

// The readers are local to this file, so get() has to be instantiated here for the types used
// elsewhere. A new type needs a Reader, a line here and the matching extern template line in the
// header.
template Result<std::string> Statement::get<std::string>(int) const;
template Result<double> Statement::get<double>(int) const;
template Result<std::int64_t> Statement::get<std::int64_t>(int) const;
template Result<std::int32_t> Statement::get<std::int32_t>(int) const;
template Result<bool> Statement::get<bool>(int) const;
template Result<std::vector<std::uint8_t>> Statement::get<std::vector<std::uint8_t>>(int) const;
template Result<std::optional<std::string>> Statement::get<std::optional<std::string>>(int) const;
template Result<std::optional<double>> Statement::get<std::optional<double>>(int) const;
template Result<std::optional<std::int64_t>> Statement::get<std::optional<std::int64_t>>(int) const;
template Result<std::optional<std::int32_t>> Statement::get<std::optional<std::int32_t>>(int) const;
template Result<std::optional<bool>> Statement::get<std::optional<bool>>(int) const;
template Result<std::optional<std::vector<std::uint8_t>>> Statement::get<std::optional<std::vector<std::uint8_t>>>(
    int) const;

// ---- Transaction ----

Transaction::Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}

Transaction::~Transaction() { rollback(); }

// A failed COMMIT, for example on a busy database, keeps conn_, so the caller can try again or let
// the destructor roll back. A second call after success does nothing and reports success.
Status Transaction::commit() {
    if (!conn_) return ok_status();
    Status s = conn_->execute("COMMIT");
    if (s.ok()) conn_ = nullptr;
    return s;
}

void Transaction::rollback() {
    if (!conn_) return;
    // SQLite ends the transaction itself after some errors, such as a full disk; ROLLBACK would
    // then fail, so it is sent only while one is open.
    if (conn_->in_transaction()) (void)conn_->execute("ROLLBACK");
    // With conn_ cleared, the destructor does not touch a transaction begun later on the same
    // connection.
    conn_ = nullptr;
}

}  // namespace morvex::db
