#include "provisioning/registry_copy.h"

#include "provisioning/connection.h"
#include "provisioning/failure.h"
#include "provisioning/registry_use.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <vector>

namespace provisioning {
namespace {

constexpr std::size_t kPieceBytes = 1 << 20;
// An INSERT ends after the row that takes it past this size: far below the smallest
// max_allowed_packet of the servers and clients in use (4 MB).
constexpr std::size_t kStatementBytes = 512 * 1024;
constexpr std::uint64_t kRowsBetweenReports = 4096;

// How a column's values are written: numbers as the server gives them, binary values in hex
// (no character set may touch them), everything else as a quoted string.
enum class ValueKind { number, bytes, text };

struct Column {
    std::string name;
    ValueKind kind = ValueKind::text;
};

struct Table {
    std::string name;
    std::vector<Column> columns;
};

// A view, trigger, routine or event: written after the tables, as the server shows it, after
// the statement that drops what may be there under its name.
struct Definition {
    std::string name;
    std::string text;
    std::string drop;
};

ValueKind kindOf(std::string_view dataType)
{
    static constexpr std::array<std::string_view, 12> numbers = {
        "tinyint", "smallint", "mediumint", "int", "integer", "bigint",
        "decimal", "numeric", "float", "double", "real", "year"};
    static constexpr std::array<std::string_view, 16> bytes = {
        "binary", "varbinary", "tinyblob", "blob", "mediumblob", "longblob", "bit", "geometry",
        "point", "linestring", "polygon", "multipoint", "multilinestring", "multipolygon",
        "geometrycollection", "geomcollection"};
    if (std::find(numbers.begin(), numbers.end(), dataType) != numbers.end())
        return ValueKind::number;
    if (std::find(bytes.begin(), bytes.end(), dataType) != bytes.end())
        return ValueKind::bytes;
    return ValueKind::text;
}

std::string field(const ResultRow& row, std::size_t index)
{
    return row.at(index).value_or("");
}

// Collects the script and hands it on in pieces.
class Script {
public:
    explicit Script(const std::function<void(std::string_view)>& write) : write_(write)
    {
        text_.reserve(kPieceBytes + kStatementBytes);
    }

    Script& operator<<(std::string_view text)
    {
        text_ += text;
        if (text_.size() >= kPieceBytes)
            flush();
        return *this;
    }

    void flush()
    {
        if (!text_.empty())
            write_(text_);
        flushed_ += text_.size();
        text_.clear();
    }

    // A string literal that any sql_mode but NO_BACKSLASH_ESCAPES reads back byte for byte
    // (the script clears sql_mode first).
    void appendQuoted(std::string_view value)
    {
        text_ += '\'';
        std::size_t start = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char* escaped = nullptr;
            switch (value[i]) {
            case '\0': escaped = "\\0"; break;
            case '\n': escaped = "\\n"; break;
            case '\r': escaped = "\\r"; break;
            case '\\': escaped = "\\\\"; break;
            case '\'': escaped = "\\'"; break;
            case '\x1a': escaped = "\\Z"; break;
            default: continue;
            }
            text_.append(value.substr(start, i - start));
            text_ += escaped;
            start = i + 1;
        }
        text_.append(value.substr(start));
        text_ += '\'';
    }

    void appendHex(std::string_view value)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        if (value.empty()) {
            text_ += "''";
            return;
        }
        text_ += "0x";
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            text_ += digits[byte >> 4];
            text_ += digits[byte & 0x0f];
        }
    }

    void appendValue(const std::optional<std::string_view>& value, ValueKind kind)
    {
        if (!value)
            text_ += "NULL";
        else if (kind == ValueKind::number)
            text_.append(*value);
        else if (kind == ValueKind::bytes)
            appendHex(*value);
        else
            appendQuoted(*value);
    }

    // Bytes of the script so far, handed on or not.
    std::uint64_t size() const { return flushed_ + text_.size(); }

private:
    const std::function<void(std::string_view)>& write_;
    std::string text_;
    std::uint64_t flushed_ = 0;
};

std::string qualified(const std::string& name)
{
    return "`zelmora`." + quotedIdentifier(name);
}

// The tables and views of the registry database, by name; anything else (MariaDB's sequences
// and system-versioned tables, whose rows a plain SELECT does not give in full) is refused
// rather than copied in part.
void listTables(Connection& connection, std::vector<Table>& tables, std::vector<std::string>& views)
{
    for (const ResultRow& row : connection.query({"SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES",
                                                  "WHERE TABLE_SCHEMA = 'zelmora' ORDER BY TABLE_NAME"})) {
        const std::string name = field(row, 0);
        const std::string type = field(row, 1);
        if (type == "BASE TABLE")
            tables.push_back({name, {}});
        else if (type == "VIEW")
            views.push_back(name);
        else
            throw Failure("A(z) „" + name + "” objektumot (" + type
                          + ") a program nem tudja hiánytalanul lemásolni.");
    }
    // Generated columns are computed again on restoring; the server refuses values for them.
    const std::vector<ResultRow> columns = connection.query(
        {"SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS",
         "WHERE TABLE_SCHEMA = 'zelmora'",
         "AND EXTRA NOT IN ('VIRTUAL GENERATED', 'STORED GENERATED', 'VIRTUAL', 'PERSISTENT')",
         "ORDER BY TABLE_NAME, ORDINAL_POSITION"});
    for (const ResultRow& row : columns) {
        const std::string table = field(row, 0);
        const auto found = std::find_if(tables.begin(), tables.end(),
                                        [&](const Table& t) { return t.name == table; });
        if (found != tables.end())
            found->columns.push_back({field(row, 1), kindOf(field(row, 2))});
    }
}

// The definition column of the answer to "SHOW CREATE … `zelmora`.`name`" (or of the database
// itself without a name); NULL when the account may not see it.
std::string shownDefinition(Connection& connection, const std::string& show, std::size_t column,
                            const std::string& name = {})
{
    const std::vector<ResultRow> rows =
        connection.query({show + " " + (name.empty() ? quotedIdentifier("zelmora") : qualified(name))});
    if (rows.empty() || rows.front().size() <= column || !rows.front().at(column))
        throw Failure("A(z) „" + (name.empty() ? std::string("zelmora") : name) + "” definícióját a szerver nem adta ki.");
    return *rows.front().at(column);
}

// Views in an order that creates each after the views it reads from. A view names another
// qualified on MariaDB (`zelmora`.`v`) and bare on MySQL (`v`), so any mention of the quoted name
// counts; one that is no reading only moves a view later.
std::vector<Definition> viewsInOrder(std::vector<Definition> views)
{
    std::vector<Definition> ordered;
    while (!views.empty()) {
        auto ready = std::find_if(views.begin(), views.end(), [&](const Definition& view) {
            return std::none_of(views.begin(), views.end(), [&](const Definition& other) {
                return &other != &view && view.text.find(quotedIdentifier(other.name)) != std::string::npos;
            });
        });
        if (ready == views.end())
            ready = views.begin();
        ordered.push_back(std::move(*ready));
        views.erase(ready);
    }
    return ordered;
}

// Triggers, stored routines and events of the registry database, as the server shows them.
std::vector<Definition> programs(Connection& connection)
{
    struct Kind {
        StatementText list;
        std::string show;
        std::size_t column;
        std::string drop;
    };
    const std::array<Kind, 4> kinds = {{
        {{"SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = 'zelmora'",
          "ORDER BY EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, ACTION_ORDER"},
         "SHOW CREATE TRIGGER", 2, "DROP TRIGGER IF EXISTS "},
        {{"SELECT ROUTINE_NAME FROM information_schema.ROUTINES",
          "WHERE ROUTINE_SCHEMA = 'zelmora' AND ROUTINE_TYPE = 'FUNCTION' ORDER BY ROUTINE_NAME"},
         "SHOW CREATE FUNCTION", 2, "DROP FUNCTION IF EXISTS "},
        {{"SELECT ROUTINE_NAME FROM information_schema.ROUTINES",
          "WHERE ROUTINE_SCHEMA = 'zelmora' AND ROUTINE_TYPE = 'PROCEDURE' ORDER BY ROUTINE_NAME"},
         "SHOW CREATE PROCEDURE", 2, "DROP PROCEDURE IF EXISTS "},
        {{"SELECT EVENT_NAME FROM information_schema.EVENTS WHERE EVENT_SCHEMA = 'zelmora'",
          "ORDER BY EVENT_NAME"},
         "SHOW CREATE EVENT", 3, "DROP EVENT IF EXISTS "},
    }};
    std::vector<Definition> found;
    for (const Kind& kind : kinds) {
        const std::vector<ResultRow> rows = connection.query(kind.list);
        std::transform(rows.begin(), rows.end(), std::back_inserter(found), [&](const ResultRow& row) {
            return Definition{field(row, 0), shownDefinition(connection, kind.show, kind.column, field(row, 0)),
                              kind.drop + quotedIdentifier(field(row, 0))};
        });
    }
    return found;
}

// While the rows are read: the time zone that TIMESTAMP values are read in (the script sets the
// same), and the base tables locked for reading. Both undone at the end, also after a failure.
// Sent as queries, like every statement of the copy: none changes what the server stores.
class ReadingSession {
public:
    ReadingSession(Connection& connection, const std::vector<Table>& tables) : connection_(connection)
    {
        connection_.query({"SET @zelmora_copy_time_zone = @@SESSION.time_zone, SESSION time_zone = '+00:00'"});
        if (tables.empty())
            return;
        std::string list;
        for (const Table& table : tables)
            list += (list.empty() ? "" : ", ") + qualified(table.name) + " READ";
        try {
            connection_.query({"LOCK TABLES " + list});
        } catch (...) {
            restoreTimeZone();
            throw;
        }
        locked_ = true;
    }
    ~ReadingSession()
    {
        try {
            if (locked_)
                connection_.query({"UNLOCK TABLES"});
            restoreTimeZone();
        } catch (const Failure&) {
            // A lost connection took the locks and the session with it.
        }
    }
    ReadingSession(const ReadingSession&) = delete;
    ReadingSession& operator=(const ReadingSession&) = delete;

private:
    void restoreTimeZone() { connection_.query({"SET SESSION time_zone = @zelmora_copy_time_zone"}); }

    Connection& connection_;
    bool locked_ = false;
};

void writeRows(Connection& connection, Script& script, const Table& table, CopyProgress& progress,
               const std::function<void(const CopyProgress&)>& report)
{
    std::string columns;
    for (const Column& column : table.columns)
        columns += (columns.empty() ? "" : ", ") + quotedIdentifier(column.name);
    const std::string insert = "INSERT INTO " + quotedIdentifier(table.name) + " (" + columns + ") VALUES\n";
    bool open = false;
    std::uint64_t statementStart = 0;
    connection.forEachRow({"SELECT " + columns + " FROM " + qualified(table.name)}, [&](RowView row) {
        if (!open) {
            script << insert;
            statementStart = script.size();
            open = true;
        } else {
            script << ",\n";
        }
        script << "(";
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                script << ",";
            script.appendValue(row[i], table.columns[i].kind);
        }
        script << ")";
        if (script.size() - statementStart >= kStatementBytes) {
            script << ";\n";
            open = false;
        }
        ++progress.tableRows;
        ++progress.rowsInAll;
        if (progress.tableRows % kRowsBetweenReports == 0)
            report(progress);
    });
    if (open)
        script << ";\n";
}

} // namespace

void writeRegistryCopy(Connection& connection, const std::function<void(std::string_view)>& write,
                       const std::function<void(const CopyProgress&)>& progress)
{
    std::vector<Table> tables;
    std::vector<std::string> viewNames;
    listTables(connection, tables, viewNames);
    const std::string database =
        shownDefinition(connection, "SHOW CREATE DATABASE", 1);
    std::vector<Definition> views(viewNames.size());
    std::transform(viewNames.begin(), viewNames.end(), views.begin(), [&](const std::string& name) {
        return Definition{name, shownDefinition(connection, "SHOW CREATE VIEW", 1, name),
                          "DROP VIEW IF EXISTS " + quotedIdentifier(name)};
    });
    const std::vector<Definition> routines = programs(connection);

    Script script(write);
    script << "-- A zelmora adatbázis másolata (" << connection.serverVersion() << ").\n"
           << "-- Visszaállítás: mariadb < fájl  vagy  mysql < fájl (Windowson: mysql.exe).\n\n"
           << "SET NAMES utf8mb4;\n"
           << "SET @OLD_SQL_MODE = @@SQL_MODE, SQL_MODE = 'NO_AUTO_VALUE_ON_ZERO';\n"
           << "SET @OLD_TIME_ZONE = @@TIME_ZONE, TIME_ZONE = '+00:00';\n"
           << "SET @OLD_FOREIGN_KEY_CHECKS = @@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS = 0;\n"
           << "SET @OLD_UNIQUE_CHECKS = @@UNIQUE_CHECKS, UNIQUE_CHECKS = 0;\n\n";
    // SHOW CREATE DATABASE gives "CREATE DATABASE `zelmora` ..."; restoring keeps what is there.
    constexpr std::string_view createDatabase = "CREATE DATABASE ";
    script << "CREATE DATABASE IF NOT EXISTS "
           << std::string_view(database).substr(database.rfind(createDatabase, 0) == 0 ? createDatabase.size() : 0)
           << ";\nUSE `zelmora`;\n";

    CopyProgress done;
    {
        const ReadingSession session(connection, tables);
        for (const Table& table : tables) {
            const std::string definition = shownDefinition(connection, "SHOW CREATE TABLE", 1, table.name);
            done.table = table.name;
            done.tableRows = 0;
            progress(done);
            script << "\nDROP TABLE IF EXISTS " << quotedIdentifier(table.name) << ";\n"
                   << definition << ";\n";
            writeRows(connection, script, table, done, progress);
        }
    }
    const std::vector<Definition> orderedViews = viewsInOrder(std::move(views));
    for (const Definition& view : orderedViews)
        script << "\n" << view.drop << ";\n" << view.text << ";\n";
    if (!routines.empty()) {
        script << "\nDELIMITER ;;\n";
        for (const Definition& routine : routines)
            script << routine.drop << ";;\n" << routine.text << ";;\n";
        script << "DELIMITER ;\n";
    }
    script << "\nSET SQL_MODE = @OLD_SQL_MODE, TIME_ZONE = @OLD_TIME_ZONE,"
              " FOREIGN_KEY_CHECKS = @OLD_FOREIGN_KEY_CHECKS, UNIQUE_CHECKS = @OLD_UNIQUE_CHECKS;\n"
           << "-- A másolat teljes.\n";
    script.flush();
}

} // namespace provisioning
