#pragma once
// A thin owner of SQLite connections and statements. Every failure is the text the commands
// answer: SQLite's own message, "{msg} in {sql} at offset {n}" when SQLite points into the
// statement, or the fixed texts of the column readers below.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/fields.hpp"
#include "util/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace morvex::db {

// The storage class of a stored value, named as the failure texts name it.
enum class ValueKind { Null, Integer, Real, Text, Blob };
std::string_view kind_name(ValueKind kind);  // "Null", "Integer", "Real", "Text", "Blob"

inline constexpr std::string_view kNoRows = "Query returned no rows";

// Bytes bound or read as a BLOB.
struct Blob {
    std::span<const std::uint8_t> bytes;
};

class Statement;
class Transaction;

enum class TransactionKind { Deferred, Immediate };

class Connection {
  public:
    // Read-write, created when missing, URI file names, no per-connection mutex, 5 s busy timeout.
    // The failure is SQLite's message (or the system's, when SQLite has none).
    static Result<Connection> open(const std::filesystem::path& path);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    Result<Statement> prepare(std::string_view sql);
    // Prepares and runs one statement without parameters, reading past any rows it gives.
    Status execute(std::string_view sql);
    // Prepares, binds ?1..?N in order and runs one statement.
    template <class... Args>
    Status execute_with(std::string_view sql, const Args&... args);

    std::int64_t last_insert_rowid() const;
    bool in_transaction() const;
    // "BEGIN DEFERRED" or "BEGIN IMMEDIATE"; the transaction rolls back unless committed.
    Result<Transaction> begin(TransactionKind kind = TransactionKind::Deferred);

    sqlite3* handle() const { return db_; }

  private:
    explicit Connection(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
};

class Statement {
  public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1. std::nullopt / nullptr / an empty optional bind NULL.
    Status bind_null(int index);
    Status bind_int64(int index, std::int64_t value);
    Status bind_double(int index, double value);
    Status bind_text(int index, std::string_view value);
    Status bind_blob(int index, std::span<const std::uint8_t> bytes);
    template <class T>
    Status bind(int index, const T& value);
    // Binds the arguments to ?1..?N in order; columns(record) stands for its members in turn.
    template <class... Args>
    Status bind_all(const Args&... args);

    // Advances: true with a row to read, false when the statement is done.
    Result<bool> step();
    // Runs to the end, reading past any rows.
    Status run();
    // Steps once; no row is "Query returned no rows".
    Status expect_row();
    Status reset();

    std::string column_name(int index) const;
    ValueKind kind(int index) const;

    // Reads the current row's column into T, by storage class:
    //   std::string: TEXT that is valid UTF-8        double: REAL, or INTEGER widened
    //   std::int64_t: INTEGER                        std::int32_t: INTEGER within its range
    //   bool: INTEGER (non-zero is true)             std::vector<std::uint8_t>: BLOB
    //   std::optional<any of these>: also NULL, which gives nullopt.
    template <class T>
    Result<T> get(int index) const;

    sqlite3_stmt* handle() const { return stmt_; }

  private:
    friend class Connection;
    Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
    template <class T>
    Status bind_next(int& index, const T& value);
    Error failure() const;
    Error wrong_kind(int index) const;
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* db_ = nullptr;
};

// Rolls back on destruction unless committed; the rollback's own failure is ignored.
class Transaction {
  public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    Status commit();  // "COMMIT"
    void rollback();  // "ROLLBACK" when still inside the transaction

  private:
    friend class Connection;
    explicit Transaction(Connection& conn) : conn_(&conn) {}
    Connection* conn_ = nullptr;
};

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

// A member declared optional that a column must fill: read_columns reads it as the required kind.
template <class T>
struct Required {
    std::optional<T>& target;
};
template <class T>
Required<T> required(std::optional<T>& target) {
    return Required<T>{target};
}

// Reads the current row's columns 0, 1, ... into `outs` in order, stopping at the first failure.
template <class... Outs>
Status read_columns(const Statement& row, Outs&&... outs);

// The members of `record` that the store does not assign, in table order, as parameters of
// bind_all or execute_with.
template <HasFields R>
struct Columns {
    const R& record;
};
template <HasFields R>
Columns<R> columns(const R& record) {
    return Columns<R>{record};
}

// Reads the current row's columns 0, 1, ... into the members of `out` in table order, stopping at
// the first failure. A member the store assigns must not be NULL; a list (no column) is passed over.
template <HasFields R>
Status read_record(const Statement& row, R& out);

// Steps through the rest of the statement's rows, adding each as a record to `out`.
template <HasFields R>
Status read_records(Statement& query, std::vector<R>& out);

template <class T>
Status Statement::bind(int index, const T& value) {
    if constexpr (detail::is_optional<T>::value) {
        if (!value) return bind_null(index);
        return bind(index, *value);
    } else if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>) {
        return bind_null(index);
    } else if constexpr (std::is_same_v<T, bool>) {
        return bind_int64(index, value ? 1 : 0);
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(!(std::is_unsigned_v<T> && sizeof(T) >= 8), "a 64-bit unsigned value may not fit");
        return bind_int64(index, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return bind_double(index, static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, Blob>) {
        return bind_blob(index, value.bytes);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        return bind_blob(index, value);
    } else {
        static_assert(std::is_convertible_v<const T&, std::string_view>, "no binding for this type");
        return bind_text(index, std::string_view(value));
    }
}

namespace detail {
template <class T>
struct IsColumns : std::false_type {};
template <class R>
struct IsColumns<Columns<R>> : std::true_type {};
}  // namespace detail

template <class T>
Status Statement::bind_next(int& index, const T& value) {
    if constexpr (detail::IsColumns<T>::value) {
        using R = std::remove_cvref_t<decltype(value.record)>;
        Status status = ok_status();
        each_field<R>([&](const auto& f) {
            if (f.stored) return true;
            status = bind(++index, f.of(value.record));
            return status.ok();
        });
        return status;
    } else {
        return bind(++index, value);
    }
}

template <class... Args>
Status Statement::bind_all(const Args&... args) {
    int index = 0;
    Status status = ok_status();
    // Stops at the first failure.
    ((status.ok() ? (status = bind_next(index, args), 0) : 0), ...);
    return status;
}

template <class... Args>
Status Connection::execute_with(std::string_view sql, const Args&... args) {
    MORVEX_TRY(stmt, prepare(sql));
    MORVEX_CHECK(stmt.bind_all(args...));
    return stmt.run();
}

namespace detail {
template <class Out>
Status read_one(const Statement& row, int index, Out& out) {
    auto v = row.get<Out>(index);
    if (!v.ok()) return std::move(v).take_error();
    out = std::move(v).value();
    return ok_status();
}
template <class T>
Status read_one(const Statement& row, int index, Required<T>& out) {
    auto v = row.get<T>(index);
    if (!v.ok()) return std::move(v).take_error();
    out.target = std::move(v).value();
    return ok_status();
}
}  // namespace detail

template <class... Outs>
Status read_columns(const Statement& row, Outs&&... outs) {
    int index = 0;
    Status status = ok_status();
    ((status.ok() ? (status = detail::read_one(row, index++, outs), 0) : 0), ...);
    return status;
}

namespace detail {
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::bool_constant<!std::is_same_v<T, std::uint8_t>> {};
}  // namespace detail

template <HasFields R>
Status read_record(const Statement& row, R& out) {
    int index = 0;
    Status status = ok_status();
    each_field<R>([&](const auto& f) {
        using M = std::remove_cvref_t<decltype(f.of(out))>;
        if constexpr (!detail::IsList<M>::value) {
            if constexpr (detail::is_optional<M>::value) {
                if (f.stored) {
                    Required<typename M::value_type> target{f.of(out)};
                    status = detail::read_one(row, index++, target);
                    return status.ok();
                }
            }
            status = detail::read_one(row, index++, f.of(out));
        }
        return status.ok();
    });
    return status;
}

template <HasFields R>
Status read_records(Statement& query, std::vector<R>& out) {
    for (;;) {
        MORVEX_TRY(row, query.step());
        if (!row) return ok_status();
        MORVEX_CHECK(read_record(query, out.emplace_back()));
    }
}

extern template Result<std::string> Statement::get<std::string>(int) const;
extern template Result<double> Statement::get<double>(int) const;
extern template Result<std::int64_t> Statement::get<std::int64_t>(int) const;
extern template Result<std::int32_t> Statement::get<std::int32_t>(int) const;
extern template Result<bool> Statement::get<bool>(int) const;
extern template Result<std::vector<std::uint8_t>> Statement::get<std::vector<std::uint8_t>>(int) const;
extern template Result<std::optional<std::string>> Statement::get<std::optional<std::string>>(int) const;
extern template Result<std::optional<double>> Statement::get<std::optional<double>>(int) const;
extern template Result<std::optional<std::int64_t>> Statement::get<std::optional<std::int64_t>>(int) const;
extern template Result<std::optional<std::int32_t>> Statement::get<std::optional<std::int32_t>>(int) const;
extern template Result<std::optional<bool>> Statement::get<std::optional<bool>>(int) const;
extern template Result<std::optional<std::vector<std::uint8_t>>>
Statement::get<std::optional<std::vector<std::uint8_t>>>(int) const;

}  // namespace morvex::db
