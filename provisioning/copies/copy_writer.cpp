#include "provisioning/copies/copy_writer.h"

#include "provisioning/connection/connection.h"
#include "provisioning/copies/copy_format.h"
#include "provisioning/copies/piece_writer.h"
#include "provisioning/copies/registry_programs.h"
#include "provisioning/copies/sql_lexer.h"
#include "provisioning/connection/failure.h"
#include "provisioning/connection/result_fields.h"
#include "provisioning/connection/server_refusals.h"
#include "provisioning/registry/registry_use.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <ranges>
#include <set>
#include <thread>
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
    std::string characterSet;  // a text column's, in lower case; "" for others
};

struct Table {
    std::string name;
    std::vector<Column> columns;
    bool transactional = false;  // InnoDB: its rows are read in the copy's consistent snapshot
    bool readInTwo = false;      // large MyISAM or Aria: its last rows are read on a second session
};

// A locked table of at least this much data has its rows read over two sessions at once.
constexpr std::uint64_t kReadInTwoFromBytes = 8 << 20;
// What the second session's rows may hold of text while the first session's are written.
constexpr std::size_t kRowsBehindBytes = 16 << 20;

// A view, trigger, routine or event: written after the tables, as the server shows it, after
// the statement that drops what may be there under its name, and the SET of the session it was
// made in (a trigger, routine or event runs in it; a view's string literals have its collation).
struct Definition {
    std::string name;
    std::string text;
    std::string drop;
    std::string session;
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

using copy_script::Token;
using TokenKind = Token::Kind;

// Every token of a definition, blanks and comments too, as the server reads it in the copy's
// session (backslash escapes, "…" a string).
std::vector<Token> tokens(std::string_view text)
{
    const copy_script::Reading reading;
    copy_script::SqlLexer lexer(text, 0, reading);
    std::vector<Token> found;
    while (const std::optional<Token> token = lexer.next())
        found.push_back(*token);
    return found;
}

bool isWord(const Token& token, std::string_view word)
{
    return token.kind == TokenKind::word && copy_script::lowered(token.text) == copy_script::lowered(word);
}

// A character set's or collation's name, as a word or a quoted name; empty for anything else.
std::string characterSetName(const Token& token)
{
    if (token.kind == TokenKind::word)
        return copy_script::lowered(token.text);
    if (token.kind == TokenKind::name && token.text.size() >= 2 && token.text.front() == '`')
        return copy_script::lowered(token.text.substr(1, token.text.size() - 2));
    return {};
}

// Reads the tokens of a definition, passing over blanks.
class TokenReader {
public:
    explicit TokenReader(const std::vector<Token>& tokens) : tokens_(tokens) {}

    // The index of the first token at or after `from` that is not blank, or the end.
    std::size_t next(std::size_t from) const
    {
        while (from < tokens_.size() && tokens_[from].kind == TokenKind::blank)
            ++from;
        return from;
    }
    bool is(std::size_t index, std::string_view word) const { return index < tokens_.size() && isWord(tokens_[index], word); }
    bool isSymbol(std::size_t index, char symbol) const
    {
        return index < tokens_.size() && tokens_[index].kind == TokenKind::symbol && tokens_[index].text[0] == symbol;
    }
    bool isQuotedName(std::size_t index) const
    {
        return index < tokens_.size() && tokens_[index].kind == TokenKind::name && tokens_[index].text[0] == '`';
    }
    // After an optional "=" at `index`: the index of what follows it.
    std::size_t afterEquals(std::size_t index) const { return isSymbol(index, '=') ? next(index + 1) : index; }
    std::string name(std::size_t index) const { return index < tokens_.size() ? characterSetName(tokens_[index]) : std::string(); }

private:
    const std::vector<Token>& tokens_;
};

// At a "CHARACTER SET x" or "CHARSET x" (with or without "=") followed by "[DEFAULT] COLLATE y"
// where y is x's default: the tokens that end the character set's name, and that end the
// collation's; {0, 0} anywhere else.
std::pair<std::size_t, std::size_t> defaultCollationAt(const TokenReader& reader, std::size_t index,
                                                       const DefaultCollations& defaults)
{
    std::size_t at = index;
    if (reader.is(at, "CHARACTER") && reader.is(reader.next(at + 1), "SET"))
        at = reader.next(at + 1);
    else if (!reader.is(at, "CHARSET"))
        return {0, 0};
    const std::size_t characterSet = reader.afterEquals(reader.next(at + 1));
    std::size_t collate = reader.next(characterSet + 1);
    if (reader.is(collate, "DEFAULT"))
        collate = reader.next(collate + 1);
    if (!reader.is(collate, "COLLATE"))
        return {0, 0};
    const std::size_t collation = reader.afterEquals(reader.next(collate + 1));
    const auto found = defaults.find(reader.name(characterSet));
    if (found == defaults.end() || found->second != reader.name(collation))
        return {0, 0};
    return {characterSet + 1, collation + 1};
}

// MariaDB's table options that MySQL does not know, each with a value: Aria's, ROW_FORMAT only
// with Aria's value PAGE, and the options an engine defines, which MariaDB shows as quoted
// names (`PAGE_COMPRESSED`='1').
bool isMariaDbTableOption(const TokenReader& reader, std::size_t index)
{
    if (reader.isQuotedName(index))
        return reader.isSymbol(reader.next(index + 1), '=');
    static constexpr std::array<std::string_view, 3> options = {"PAGE_CHECKSUM", "TRANSACTIONAL", "IETF_QUOTES"};
    if (reader.is(index, "ROW_FORMAT"))
        return reader.is(reader.afterEquals(reader.next(index + 1)), "PAGE");
    return std::any_of(options.begin(), options.end(), [&](std::string_view option) { return reader.is(index, option); });
}

// How a byte is written inside a string literal that any sql_mode but NO_BACKSLASH_ESCAPES reads
// back byte for byte (the script clears sql_mode first): itself, or its escape.
std::string_view escapeOf(char c)
{
    switch (c) {
    case '\0': return "\\0";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\\': return "\\\\";
    case '\'': return "\\'";
    case '\x1a': return "\\Z";
    default: return {};
    }
}

constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> escaped{};
    for (const char c : std::string_view("\0\n\r\\'\x1a", 6))
        escaped[static_cast<unsigned char>(c)] = true;
    return escaped;
}();

// Adds value to out in quotes, each run of bytes that stand for themselves (plain[byte]) in one
// go and each other byte as text(byte) gives it, at most longest bytes long. Writes into room
// made for the longest it can be, which is quicker than appending piece by piece.
template <typename Text>
void appendInRuns(std::string& out, std::string_view value, const std::array<bool, 256>& plain, const Text& text,
                  std::size_t longest)
{
    const std::size_t had = out.size();
    out.resize(had + value.size() * longest + 2);
    char* to = out.data() + had;
    *to++ = '\'';
    const char* from = value.data();
    const char* const end = from + value.size();
    while (from < end) {
        const char* run = from;
        while (from < end && plain[static_cast<unsigned char>(*from)])
            ++from;
        to = std::copy(run, from, to);
        if (from == end)
            break;
        const std::string_view other = text(static_cast<unsigned char>(*from++));
        to = std::copy(other.begin(), other.end(), to);
    }
    *to++ = '\'';
    out.resize(static_cast<std::size_t>(to - out.data()));
}

// A string literal of value as it is, added to out.
void appendStringLiteral(std::string& out, std::string_view value)
{
    static constexpr std::array<bool, 256> plain = [] {
        std::array<bool, 256> bytes{};
        for (std::size_t b = 0; b < bytes.size(); ++b)
            bytes[b] = !kEscaped[b];
        return bytes;
    }();
    appendInRuns(out, value, plain, [](unsigned char c) { return escapeOf(static_cast<char>(c)); }, 2);
}

// A character set of one byte a character (latin2, cp1250 …), as the server converts it to
// utf8mb4: each byte's character, in UTF-8 and escaped as inside a string literal. The server
// sends the rows unconverted (RowsUnconverted), and the copy converts them itself with what the
// server said, which costs it far less than the server's converting every value.
struct ByteCharacters {
    std::array<std::string, 256> text;
    std::array<bool, 256> plain{};  // the byte is its own character, written as it is
    std::size_t longest = 1;        // of the texts

    // A string literal of a value in the character set, in UTF-8, added to out.
    void appendLiteral(std::string& out, std::string_view value) const
    {
        appendInRuns(out, value, plain, [&](unsigned char c) { return std::string_view(text[c]); }, longest);
    }
};

// The single-byte character sets of the text columns, as the server converts them; a character
// set not among them is converted by the server as it sends the rows.
using ByteCharacterSets = std::map<std::string, ByteCharacters, std::less<>>;

// A character set's name as information_schema gives it: letters, digits and "_" only, so it
// may follow the "_" of an introducer.
bool isPlainName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

ByteCharacterSets byteCharacterSets(Connection& connection, const std::vector<Table>& tables)
{
    std::set<std::string> used;
    for (const Table& table : tables)
        for (const Column& column : table.columns)
            if (column.kind == ValueKind::text && isPlainName(column.characterSet))
                used.insert(column.characterSet);
    ByteCharacterSets sets;
    if (used.empty())
        return sets;
    for (const ResultRow& row : connection.query({"SELECT CHARACTER_SET_NAME FROM information_schema.CHARACTER_SETS WHERE MAXLEN = 1"})) {
        const std::string name = copy_script::lowered(textField(row, 0));
        if (!used.contains(name) || name == "binary")
            continue;
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string select;
        for (std::size_t b = 0; b < 256; ++b)
            select.append(b == 0 ? "SELECT " : ", ").append("CONVERT(_").append(name).append(" X'")
                .append({digits[b >> 4], digits[b & 0x0f]}).append("' USING utf8mb4)");
        const std::vector<ResultRow> converted = connection.query({select});
        if (converted.size() != 1 || converted.front().size() != 256)
            continue;
        ByteCharacters characters;
        bool complete = true;
        for (std::size_t b = 0; b < 256; ++b) {
            const std::optional<std::string>& character = converted.front()[b];
            if (!character || character->empty()) {
                complete = false;
                break;
            }
            const std::string_view escape = character->size() == 1 ? escapeOf((*character)[0]) : std::string_view();
            characters.text[b] = escape.empty() ? *character : std::string(escape);
            characters.plain[b] = *character == std::string(1, static_cast<char>(b)) && escape.empty();
            characters.longest = std::max(characters.longest, characters.text[b].size());
        }
        if (complete)
            sets.emplace(name, std::move(characters));
    }
    return sets;
}

std::string stringLiteral(std::string_view value)
{
    std::string literal;
    appendStringLiteral(literal, value);
    return literal;
}

// Bytes as hexadecimal digits after 0x, or '' when there are none.
void appendHex(std::string& out, std::string_view value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    if (value.empty()) {
        out += "''";
        return;
    }
    out += "0x";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 0x0f];
    }
}

// A value of a column; a text column's in its single-byte character set, when characters says
// which, else already in utf8mb4.
void appendValue(std::string& out, const std::optional<std::string_view>& value, ValueKind kind,
                 const ByteCharacters* characters)
{
    if (!value)
        out += "NULL";
    else if (kind == ValueKind::number)
        out.append(*value);
    else if (kind == ValueKind::bytes)
        appendHex(out, *value);
    else if (characters != nullptr)
        characters->appendLiteral(out, *value);
    else
        appendStringLiteral(out, *value);
}

// Collects the script and hands it on in pieces, which write takes on a thread of its own.
class Script {
public:
    explicit Script(const std::function<void(std::string_view)>& write) : writer_(write)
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
        if (text_.empty())
            return;
        flushed_ += text_.size();
        writer_.hand(std::move(text_));
        text_ = writer_.take();
        text_.reserve(kPieceBytes + kStatementBytes);
    }

    // The script is complete: once every piece is written, or raises the writing's failure.
    void finish()
    {
        flush();
        writer_.finish();
    }

    // The text not yet handed on, for adding to without handing it on: the caller's next
    // operator<<, flush or handOn does.
    std::string& text() { return text_; }

    void handOnWhenFull()
    {
        if (text_.size() >= kPieceBytes)
            flush();
    }

    // Text made elsewhere, handed on as it is after what came before it.
    void handOn(std::string piece)
    {
        flush();
        flushed_ += piece.size();
        writer_.hand(std::move(piece));
    }

    // Bytes of the script so far, handed on or not.
    std::uint64_t size() const { return flushed_ + text_.size(); }

private:
    PieceWriter writer_;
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
    for (const ResultRow& row : connection.query({"SELECT TABLE_NAME, TABLE_TYPE, ENGINE, DATA_LENGTH FROM information_schema.TABLES",
                                                  "WHERE TABLE_SCHEMA = 'zelmora' ORDER BY TABLE_NAME"})) {
        const std::string name = textField(row, 0);
        const std::string type = textField(row, 1);
        const std::string engine = copy_script::lowered(textField(row, 2));
        // MyISAM and Aria keep their row count and give a locked table's rows in one order.
        const bool large = row.size() > 3 && row[3] && unsignedField(row[3]) >= kReadInTwoFromBytes;
        if (type == "BASE TABLE")
            tables.push_back({name, {}, engine == "innodb", large && (engine == "myisam" || engine == "aria")});
        else if (type == "VIEW")
            views.push_back(name);
        else
            throw Failure("A(z) „" + name + "” objektumot (" + type
                          + ") a program nem tudja hiánytalanul lemásolni.");
    }
    // Generated columns are computed again on restoring; the server refuses values for them.
    const std::vector<ResultRow> columns = connection.query(
        {"SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_SET_NAME FROM information_schema.COLUMNS",
         "WHERE TABLE_SCHEMA = 'zelmora'",
         "AND EXTRA NOT IN ('VIRTUAL GENERATED', 'STORED GENERATED', 'VIRTUAL', 'PERSISTENT')",
         "ORDER BY TABLE_NAME, ORDINAL_POSITION"});
    for (const ResultRow& row : columns) {
        const std::string table = textField(row, 0);
        const auto found = std::find_if(tables.begin(), tables.end(),
                                        [&](const Table& t) { return t.name == table; });
        if (found != tables.end())
            found->columns.push_back({textField(row, 1), kindOf(textField(row, 2)),
                                      row.size() > 3 && row[3] ? copy_script::lowered(*row[3]) : std::string()});
    }
}

// The answer to "SHOW CREATE … `zelmora`.`name`" (or of the database itself without a name),
// with the definition in its column; raises Failure when the account may not see it.
ResultRow shownRow(Connection& connection, const std::string& show, std::size_t column, const std::string& name = {})
{
    std::vector<ResultRow> rows =
        connection.query({show + " " + (name.empty() ? quotedIdentifier("zelmora") : qualified(name))});
    if (rows.empty() || rows.front().size() <= column || !rows.front().at(column))
        throw Failure("A(z) „" + (name.empty() ? std::string("zelmora") : name) + "” definícióját a szerver nem adta ki.");
    return std::move(rows.front());
}

std::string shownDefinition(Connection& connection, const std::string& show, std::size_t column,
                            const std::string& name = {})
{
    return *shownRow(connection, show, column, name).at(column);
}

// Of a comma-separated sql_mode, the words that MySQL and MariaDB both know.
std::string modesOfBothVendors(std::string_view sqlMode)
{
    static constexpr std::array<std::string_view, 20> known = {
        "ALLOW_INVALID_DATES", "ANSI_QUOTES", "ERROR_FOR_DIVISION_BY_ZERO", "HIGH_NOT_PRECEDENCE",
        "IGNORE_SPACE", "NO_AUTO_VALUE_ON_ZERO", "NO_BACKSLASH_ESCAPES", "NO_DIR_IN_CREATE",
        "NO_ENGINE_SUBSTITUTION", "NO_UNSIGNED_SUBTRACTION", "NO_ZERO_DATE", "NO_ZERO_IN_DATE",
        "ONLY_FULL_GROUP_BY", "PAD_CHAR_TO_FULL_LENGTH", "PIPES_AS_CONCAT", "REAL_AS_FLOAT",
        "STRICT_ALL_TABLES", "STRICT_TRANS_TABLES", "ANSI", "TRADITIONAL"};
    std::string both;
    for (const auto word : std::views::split(sqlMode, ',')) {
        const std::string_view mode(word.begin(), word.end());
        if (std::find(known.begin(), known.end(), mode) != known.end())
            both.append(both.empty() ? "" : ",").append(mode);
    }
    return both;
}

// What a view, trigger, routine or event was made under, as SHOW CREATE gives it.
struct MadeUnder {
    std::optional<std::string> sqlMode;  // none for a view
    std::string collation;               // of its string literals
    std::optional<std::string> timeZone; // an event's
};

// The SET that gives the restoring session what an object was made under: the collation of its
// string literals, and for a trigger, routine or event its sql_mode, which decides how its text
// is read and how it runs (on MariaDB, the words MySQL lacks in a comment only MariaDB reads),
// and an event's time zone. A collation that was its character set's default here is given as
// the character set alone, through SET NAMES, the one form that takes the restoring server's own
// default (MariaDB 11's character_set_collations included); the client's character set then
// goes back to the copy's. Every value is a name the server gave, written as a string literal.
std::string sessionOf(const MadeUnder& made, bool mariaDb, const DefaultCollations& defaults)
{
    std::vector<std::string> settings;
    const std::string collation = copy_script::lowered(made.collation);
    const auto isDefault = std::find_if(defaults.begin(), defaults.end(),
                                        [&](const auto& entry) { return entry.second == collation; });
    if (isDefault != defaults.end())
        settings.push_back("NAMES " + stringLiteral(isDefault->first)
                           + ", character_set_client = 'utf8mb4', character_set_results = 'utf8mb4'");
    else if (!collation.empty())
        settings.push_back("SESSION collation_connection = " + stringLiteral(collation));
    if (made.sqlMode) {
        const std::string& fullMode = *made.sqlMode;
        const std::string bothVendors = mariaDb ? modesOfBothVendors(fullMode) : fullMode;
        settings.push_back("SESSION sql_mode = " + stringLiteral(bothVendors)
                           + (bothVendors != fullMode ? " /*M!100000 , sql_mode = " + stringLiteral(fullMode) + " */" : ""));
    }
    if (made.timeZone)
        settings.push_back("SESSION time_zone = " + stringLiteral(*made.timeZone));
    std::string set;
    for (const std::string& setting : settings)
        set += (set.empty() ? "SET " : ", ") + setting;
    return set;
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
std::vector<Definition> programs(Connection& connection, bool mariaDb, const DefaultCollations& defaults)
{
    std::vector<Definition> found;
    for (RegistryProgram& program : registryPrograms(connection)) {
        const std::string drop = "DROP " + program.kind + " IF EXISTS " + quotedIdentifier(program.name);
        const std::string session = sessionOf({program.sqlMode, program.collation, program.timeZone}, mariaDb, defaults);
        found.push_back({program.name, std::move(program.text), drop, session});
    }
    return found;
}

// The session settings every reading session gets: TIMESTAMP values read in the time zone the
// script sets, undone at the end.
constexpr std::string_view kReadingTimeZone =
    "SET @zelmora_copy_time_zone = @@SESSION.time_zone, SESSION time_zone = '+00:00'";

// The copy is one moment of the registry, while the registry application may go on writing.
// The first session locks every table but the InnoDB ones for reading at once (LOCK TABLES …
// READ): from then on no one writes them, and readers go on. Where there are InnoDB tables, a
// second session of the same login then starts a consistent snapshot, so their rows are read as
// they were at a moment within the lock, and opens each of them, which keeps their definitions as
// they are. The InnoDB tables are not locked: a transaction that writes them never waits for the
// copy (nor meets it in a deadlock). The first session reads the locked tables' rows and lets the
// lock go, so writers of those wait only for that part; the second reads the InnoDB rows. Every
// wait for a lock ends within the sessions' lock wait timeout, with its own message. Nothing is
// written: only locks, a read-only transaction and session settings. Undone at the end, also
// after a failure or a stop.
class OneMoment {
public:
    OneMoment(Connection& connection, const std::vector<Table>& tables) : locking_(connection)
    {
        locking_.query({std::string(kReadingTimeZone)});
        if (tables.empty())
            return;
        try {
            if (std::any_of(tables.begin(), tables.end(), [](const Table& table) { return !table.transactional; }))
                lockForReading(tables);
            if (std::any_of(tables.begin(), tables.end(), [](const Table& table) { return table.transactional; }))
                startSnapshot(tables);
            if (locked_ && std::any_of(tables.begin(), tables.end(), [](const Table& table) { return table.readInTwo; }))
                openSecondReader(tables);
        } catch (...) {
            end();
            throw;
        }
    }
    ~OneMoment() { end(); }
    OneMoment(const OneMoment&) = delete;
    OneMoment& operator=(const OneMoment&) = delete;

    // The session that reads the rows of the table: an InnoDB table's in the snapshot.
    Connection& readerOf(const Table& table) { return table.transactional && snapshot_ ? *snapshot_ : locking_; }

    // The second session that reads the last rows of a locked table read in two, or none.
    Connection* secondReader() { return second_.get(); }

    // Once the rows of every table but the InnoDB ones are read: writers may go on.
    void lockedTablesRead()
    {
        second_.reset();
        if (locked_)
            locking_.query({"UNLOCK TABLES"});
        locked_ = false;
    }

private:
    void lockForReading(const std::vector<Table>& tables)
    {
        std::string list;
        for (const Table& table : tables)
            if (!table.transactional)
                list += (list.empty() ? "" : ", ") + qualified(table.name) + " READ";
        waitingForLocks([&] { locking_.query({"LOCK TABLES " + list}); });
        locked_ = true;
    }

    void startSnapshot(const std::vector<Table>& tables)
    {
        snapshot_ = locking_.anotherSession();
        snapshot_->query({std::string(kReadingTimeZone)});
        snapshot_->query({"SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ"});
        snapshot_->query({"START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"});
        for (const Table& table : tables)
            if (table.transactional)
                waitingForLocks([&] { snapshot_->query({"SELECT 1 FROM " + qualified(table.name) + " LIMIT 0"}); });
    }

    // A second session under the lock, with the tables read in two opened in a transaction that
    // holds them: its reads then need no lock of their own. Opening them waits for no one: where
    // a writer's LOCK TABLES … WRITE already waits for the copy's lock, the server would hold the
    // opening up behind it, so the first session, seeing it wait, ends it. Then, or where the
    // server gives no second session, the first session reads all the rows.
    void openSecondReader(const std::vector<Table>& tables)
    {
        try {
            std::unique_ptr<Connection> second = locking_.anotherSession();
            second->query({std::string(kReadingTimeZone)});
            const std::string id = textField(second->query({"SELECT CONNECTION_ID()"}).at(0), 0);
            second->query({"START TRANSACTION"});
            std::string opening;
            for (const Table& table : tables)
                if (table.readInTwo)
                    opening += (opening.empty() ? "SELECT 1 FROM " : ", ") + qualified(table.name);
            std::future<void> opened = std::async(std::launch::async, [&] { second->query({opening + " LIMIT 0"}); });
            bool ended = false;
            while (!ended && opened.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
                ended = !locking_.query({"SELECT 1 FROM information_schema.PROCESSLIST WHERE ID = " + id,
                                         "AND STATE LIKE 'Waiting for%'"}).empty();
            if (ended)
                locking_.execute({"KILL QUERY " + id});
            opened.get();
            if (!ended)
                second_ = std::move(second);
        } catch (const Failure&) {
            // One session reads them all.
        }
    }

    // A statement that waits for other sessions' locks; the server's timeout as the copy's own refusal.
    static void waitingForLocks(const std::function<void()>& statement)
    {
        try {
            statement();
        } catch (const Failure& failure) {
            if (!isLockWaitTimeout(failure))
                throw;
            throw Failure("A másolathoz a program nem kapta meg időben a táblák olvasási zárát: egy másik "
                          "kapcsolat (például a nyilvántartó program) éppen hosszan írja vagy zárolja őket. "
                          "Az adatbázis nem változott; próbálja újra néhány perc múlva.",
                          failure.errorNumber());
        }
    }

    void end()
    {
        second_.reset();
        snapshot_.reset();  // its session ends, and the read-only transaction with it
        try {
            lockedTablesRead();
            locking_.query({"SET SESSION time_zone = @zelmora_copy_time_zone"});
        } catch (const Failure&) {
            // A lost connection took the locks and the session with it.
        }
    }

    Connection& locking_;
    std::unique_ptr<Connection> snapshot_;
    std::unique_ptr<Connection> second_;
    bool locked_ = false;
};

// While it lasts, the session sends the values of the rows unconverted, in each column's own
// character set (character_set_results = binary): utf8 as it is, a single-byte character set's
// for the copy to convert. Then as before.
class RowsUnconverted {
public:
    explicit RowsUnconverted(Connection& connection) : connection_(connection)
    {
        connection_.query({"SET @zelmora_copy_results = @@SESSION.character_set_results, "
                           "SESSION character_set_results = binary"});
    }
    ~RowsUnconverted()
    {
        try {
            connection_.query({"SET SESSION character_set_results = @zelmora_copy_results"});
        } catch (const Failure&) {
            // A lost connection took the session with it.
        }
    }
    RowsUnconverted(const RowsUnconverted&) = delete;
    RowsUnconverted& operator=(const RowsUnconverted&) = delete;

private:
    Connection& connection_;
};

// Whether a text column of the character set comes in UTF-8 as it is stored: utf8mb4, utf8mb3,
// and the values that have no character set (dates, times, MySQL's JSON).
bool storedInUtf8(std::string_view characterSet)
{
    return characterSet.empty() || characterSet.starts_with("utf8");
}

// How a table's rows are read and written: the SELECT that reads them unconverted (a text column
// of a single-byte character set is converted by the copy, one of another character set than
// UTF-8 by the server, CONVERT … USING utf8mb4), and the INSERTs that give them back.
class RowFormat {
public:
    RowFormat(const Table& table, const ByteCharacterSets& characters) : table_(table)
    {
        std::string columns;
        for (const Column& column : table.columns) {
            const std::string name = quotedIdentifier(column.name);
            const auto found = column.kind == ValueKind::text ? characters.find(column.characterSet) : characters.end();
            converted_.push_back(found == characters.end() ? nullptr : &found->second);
            columns += (columns.empty() ? "" : ", ") + name;
            const bool byServer = column.kind == ValueKind::text && !converted_.back() && !storedInUtf8(column.characterSet);
            selected_ += (selected_.empty() ? "" : ", ") + (byServer ? "CONVERT(" + name + " USING utf8mb4)" : name);
        }
        insert_ = "INSERT INTO " + quotedIdentifier(table.name) + " (" + columns + ") VALUES\n";
    }

    // The rows from the table's first as it is read, `limit` of them or all: without an index, so
    // that two reads of parts of a locked table give its rows in one order.
    std::string select(std::uint64_t first = 0, std::optional<std::uint64_t> limit = std::nullopt) const
    {
        std::string select = "SELECT " + selected_ + " FROM " + qualified(table_.name);
        if (first > 0 || limit)
            select += " USE INDEX () LIMIT " + std::to_string(first) + ", "
                + std::to_string(limit.value_or(std::numeric_limits<std::uint64_t>::max()));
        return select;
    }

    // The row into out, in the INSERT that is open or in a new one; the INSERT ends after the row
    // that takes it past kStatementBytes.
    void add(std::string& out, RowView row)
    {
        const std::size_t before = out.size();
        if (open_) {
            out += ",\n(";
        } else {
            out += insert_;
            out += '(';
            open_ = true;
            statementBytes_ = 0;
        }
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                out += ',';
            appendValue(out, row[i], table_.columns[i].kind, converted_[i]);
        }
        out += ')';
        statementBytes_ += out.size() - before;
        if (statementBytes_ >= kStatementBytes)
            end(out);
    }

    // Ends the open INSERT, if there is one.
    void end(std::string& out)
    {
        if (open_)
            out += ";\n";
        open_ = false;
    }

private:
    const Table& table_;
    std::vector<const ByteCharacters*> converted_;
    std::string selected_;
    std::string insert_;
    bool open_ = false;
    std::size_t statementBytes_ = 0;
};

// The last rows of a large locked table, read on a second session while the first session reads
// the others: made into INSERTs on a thread of its own and held, at most about kRowsBehindBytes,
// until the first session's rows are written; past that the reading waits (and the server with
// it). The table's lock stays with the first session all the while.
class RowsBehind {
public:
    struct Piece {
        std::string text;
        std::uint64_t rows = 0;
    };

    RowsBehind(Connection& session, RowFormat format, std::uint64_t first)
        : session_(session), format_(std::move(format)), first_(first), reader_([this] { read(); })
    {
    }
    ~RowsBehind()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        reader_.join();
    }
    RowsBehind(const RowsBehind&) = delete;
    RowsBehind& operator=(const RowsBehind&) = delete;

    // The next piece in the rows' order, none after the last; raises the reading's failure in
    // its place.
    std::optional<Piece> next()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
        if (ready_.empty()) {
            if (failure_)
                std::rethrow_exception(failure_);
            return std::nullopt;
        }
        Piece piece = std::move(ready_.front());
        ready_.pop_front();
        heldBytes_ -= piece.text.size();
        changed_.notify_all();
        return piece;
    }

private:
    struct Stopped {};

    void read()
    {
        try {
            Piece piece;
            const RowsUnconverted unconverted(session_);
            session_.forEachRow({format_.select(first_)}, [&](RowView row) {
                format_.add(piece.text, row);
                ++piece.rows;
                if (piece.text.size() >= kPieceBytes)
                    handOver(piece);
            });
            format_.end(piece.text);
            handOver(piece);
        } catch (const Stopped&) {
            // The copy ended before these rows were needed.
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

    void handOver(Piece& piece)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || heldBytes_ < kRowsBehindBytes; });
        if (stopping_)
            throw Stopped{};
        heldBytes_ += piece.text.size();
        ready_.push_back(std::move(piece));
        piece = Piece{};
        piece.text.reserve(kPieceBytes + kStatementBytes);
        changed_.notify_all();
    }

    Connection& session_;
    RowFormat format_;
    const std::uint64_t first_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> ready_;
    std::size_t heldBytes_ = 0;
    std::exception_ptr failure_;
    bool finished_ = false;
    bool stopping_ = false;
    std::thread reader_;  // last: started once the rest is in place
};

// Rows as INSERTs into the script, with the progress of each kRowsBetweenReports.
struct RowsWritten {
    Script& script;
    CopyProgress& progress;
    const std::function<void(const CopyProgress&)>& report;

    void add(RowFormat& format, RowView row)
    {
        format.add(script.text(), row);
        script.handOnWhenFull();
        counted(1);
    }
    void counted(std::uint64_t rows)
    {
        const std::uint64_t before = progress.tableRows;
        progress.tableRows += rows;
        progress.rowsInAll += rows;
        if (progress.tableRows / kRowsBetweenReports != before / kRowsBetweenReports)
            report(progress);
    }
};

// The rows of a table, read on its session, or for a table read in two, the first half there and
// the rest on the second session at the same time.
void writeRows(Connection& connection, Connection* second, Script& script, const Table& table,
               const ByteCharacterSets& characters, CopyProgress& progress,
               const std::function<void(const CopyProgress&)>& report)
{
    RowsWritten written{script, progress, report};
    RowFormat format(table, characters);
    const RowsUnconverted unconverted(connection);
    const std::uint64_t rows = second == nullptr ? 0
        : unsignedField(connection.query({"SELECT COUNT(*) FROM " + qualified(table.name)}).at(0).at(0));
    if (rows < 2) {
        connection.forEachRow({format.select()}, [&](RowView row) { written.add(format, row); });
        format.end(script.text());
        return;
    }
    const std::uint64_t firstHalf = rows / 2;
    RowsBehind behind(*second, format, firstHalf);
    connection.forEachRow({format.select(0, firstHalf)}, [&](RowView row) { written.add(format, row); });
    format.end(script.text());
    while (std::optional<RowsBehind::Piece> piece = behind.next()) {
        script.handOn(std::move(piece->text));
        written.counted(piece->rows);
    }
}

} // namespace

DefaultCollations defaultCollations(Connection& connection)
{
    DefaultCollations defaults;
    for (const ResultRow& row :
         connection.query({"SELECT CHARACTER_SET_NAME, DEFAULT_COLLATE_NAME FROM information_schema.CHARACTER_SETS"}))
        defaults[copy_script::lowered(textField(row, 0))] = copy_script::lowered(textField(row, 1));
    // "utf8mb4=utf8mb4_uca1400_ai_ci,…": what a new session (the restoring client's) takes, also
    // where this one was told otherwise. No such variable on MySQL and older MariaDB.
    for (const ResultRow& row : connection.query({"SHOW GLOBAL VARIABLES LIKE 'character_set_collations'"})) {
        const std::string list = copy_script::lowered(textField(row, 1));
        for (std::size_t start = 0; start < list.size();) {
            const std::size_t end = std::min(list.find(',', start), list.size());
            const std::string_view pair = std::string_view(list).substr(start, end - start);
            if (const std::size_t equals = pair.find('='); equals != std::string_view::npos)
                defaults[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
            start = end + 1;
        }
    }
    return defaults;
}

std::string portableDefinition(std::string_view definition, const DefaultCollations& defaults)
{
    const std::vector<Token> all = tokens(definition);
    const TokenReader reader(all);
    const std::size_t first = reader.next(0);
    const bool table = reader.is(first, "CREATE") && reader.is(reader.next(first + 1), "TABLE");
    std::string portable;
    portable.reserve(definition.size() + 32);
    int depth = 0;
    bool pastColumns = false;  // a table's options follow the list of its columns
    bool inVersioned = false;
    for (std::size_t i = 0; i < all.size();) {
        if (const auto [kept, skipped] = defaultCollationAt(reader, i, defaults); skipped != 0) {
            for (; i < kept; ++i)
                portable += all[i].text;
            i = skipped;
            continue;
        }
        if (table && pastColumns && depth == 0 && !inVersioned && isMariaDbTableOption(reader, i)) {
            const std::size_t value = reader.afterEquals(reader.next(i + 1));
            portable += "/*M!100000 ";
            for (; i <= value && i < all.size(); ++i)
                portable += all[i].text;
            portable += " */";
            continue;
        }
        const Token& token = all[i];
        if (token.kind == TokenKind::versionedStart)
            inVersioned = true;
        else if (token.kind == TokenKind::versionedEnd)
            inVersioned = false;
        else if (reader.isSymbol(i, '('))
            ++depth;
        else if (reader.isSymbol(i, ')') && --depth == 0)
            pastColumns = true;
        portable += token.text;
        ++i;
    }
    return portable;
}

void writeRegistryCopy(Connection& connection, const std::function<void(std::string_view)>& write,
                       const std::function<void(const CopyProgress&)>& progress)
{
    const DefaultCollations defaults = defaultCollations(connection);
    const bool mariaDb = connection.serverVersion().find("MariaDB") != std::string::npos;
    const auto portable = [&](const std::string& definition) { return portableDefinition(definition, defaults); };
    std::vector<Table> tables;
    std::vector<std::string> viewNames;
    listTables(connection, tables, viewNames);
    const std::string database = portable(shownDefinition(connection, "SHOW CREATE DATABASE", 1));
    std::vector<Definition> views(viewNames.size());
    std::transform(viewNames.begin(), viewNames.end(), views.begin(), [&](const std::string& name) {
        // the definition, character_set_client, collation_connection
        const ResultRow shown = shownRow(connection, "SHOW CREATE VIEW", 1, name);
        return Definition{name, portable(*shown.at(1)), "DROP VIEW IF EXISTS " + quotedIdentifier(name),
                          sessionOf({std::nullopt, textField(shown, 3), std::nullopt}, mariaDb, defaults)};
    });
    const ByteCharacterSets characters = byteCharacterSets(connection, tables);
    std::vector<Definition> routines = programs(connection, mariaDb, defaults);
    for (Definition& routine : routines)
        routine.text = portable(routine.text);

    Script script(write);
    script << kCopyHeaderStart << connection.serverVersion() << ").\n"
           << "-- Visszaállítás a programmal: az ablakában „Visszaállítás másolatból…”,\n"
           << "-- vagy parancssorból: zelmora-setup --restore FÁJL\n"
           << "-- Visszaállítás a szerver parancssori ügyfelével: mariadb < FÁJL  vagy  mysql < FÁJL"
              " (Windowson: mysql.exe).\n"
           << "-- MySQL- és MariaDB-szerveren egyaránt visszaállítható; ahol a másolat nem nevez meg rendezési\n"
           << "-- sorrendet (collation), ott a visszaállító szerver a karakterkészlet saját alapértelmezését adja.\n\n"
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
    std::vector<std::pair<std::string, std::uint64_t>> written;
    {
        // The locked tables first, so that writers wait only for their rows.
        std::stable_partition(tables.begin(), tables.end(), [](const Table& table) { return !table.transactional; });
        OneMoment moment(connection, tables);
        std::vector<std::string> definitions(tables.size());
        std::transform(tables.begin(), tables.end(), definitions.begin(), [&](const Table& table) {
            return portable(shownDefinition(moment.readerOf(table), "SHOW CREATE TABLE", 1, table.name));
        });
        for (std::size_t k = 0; k < tables.size(); ++k) {
            const Table& table = tables[k];
            if (table.transactional)
                moment.lockedTablesRead();
            done.table = table.name;
            done.tableRows = 0;
            progress(done);
            script << "\nDROP TABLE IF EXISTS " << quotedIdentifier(table.name) << ";\n"
                   << definitions[k] << ";\n";
            writeRows(moment.readerOf(table), table.readInTwo ? moment.secondReader() : nullptr, script, table,
                      characters, done, progress);
            written.emplace_back(table.name, done.tableRows);
        }
    }
    const std::vector<Definition> orderedViews = viewsInOrder(std::move(views));
    for (const Definition& view : orderedViews)
        script << "\n" << view.drop << ";\n" << (view.session.empty() ? "" : view.session + ";\n") << view.text << ";\n";
    if (!routines.empty()) {
        script << "\nDELIMITER ;;\n";
        for (const Definition& routine : routines)
            script << routine.drop << ";;\n" << (routine.session.empty() ? "" : routine.session + ";;\n")
                   << routine.text << ";;\n";
        script << "DELIMITER ;\n";
    }
    script << "\nSET SQL_MODE = @OLD_SQL_MODE, TIME_ZONE = @OLD_TIME_ZONE,"
              " FOREIGN_KEY_CHECKS = @OLD_FOREIGN_KEY_CHECKS, UNIQUE_CHECKS = @OLD_UNIQUE_CHECKS;\n"
           << "-- " << copy_script::kCompleteLine << "\n"
           << copy_script::rowSummaryLine(written);
    script.finish();
}

} // namespace provisioning
