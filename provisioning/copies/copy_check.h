#pragma once

// The check of a copy's statements, one at a time, for checkRegistryCopy, for the restore that
// sends them (copy_restore.cpp) and for the tests.
#include "provisioning/copies/copy_source.h"
#include "provisioning/copies/sql_lexer.h"
#include "provisioning/copies/statement_splitter.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace provisioning {

// Reads the whole copy once and checks that every statement is one the program's own copies
// hold: their header and session settings, the database `zelmora` made and used, its tables
// dropped, made and filled with literal rows, its views, triggers, routines and events made, none
// of them naming another database; and that the copy is complete. Raises Failure naming the
// statement and its line otherwise, and for a file that cannot be read. Sends nothing anywhere.
CopyContents checkRegistryCopy(CopySource& copy);

// The copy's header and base tables with their rows from its closing "-- Sorok:" line, reading
// only its start and its end; for a copy without that line (an earlier version's), or one whose
// length is unknown, checkRegistryCopy's answer. Raises Failure as checkRegistryCopy does.
CopyContents readCopySummary(CopySource& copy);

// The database a restore builds the copy in before the copy takes the registry's place; one that
// a restore cut off by a crash left behind is dropped by the next. The restore's other databases
// (the registry set aside, the parts loaded side by side) are named after it, and a copy may name
// none of them.
inline constexpr std::string_view kRestoreDatabase = "zelmora_visszaallitas";

namespace copy_script {

// The session a restore starts in, and starts in again before it makes the copy's views, triggers,
// routines and events: the client's character set utf8mb4 and no sql_mode that changes how text
// is read, as CopyChecker assumes at the copy's start.
inline constexpr std::string_view kRestoreSessionStart = "SET NAMES utf8mb4, SESSION sql_mode = ''";

// What a statement of an accepted copy does.
enum class StatementKind {
    sessionSetting,  // SET of the session's character set, sql_mode, time zone, checks
    createDatabase,  // CREATE DATABASE IF NOT EXISTS `zelmora` …
    useDatabase,     // USE `zelmora`
    dropTable,
    createTable,
    insertRows,
    dropObject,      // DROP VIEW / TRIGGER / FUNCTION / PROCEDURE / EVENT IF EXISTS
    createView,
    createTrigger,
    createRoutine,
    createEvent,
};

struct CheckedStatement {
    StatementKind kind = StatementKind::sessionSetting;
    std::string name;        // the table or object it names
    std::uint64_t rows = 0;  // the rows an INSERT adds
    // Where the text names the database `zelmora` itself (as a qualifier, or the database made
    // or used): offsets of those names in the statement's text, each as long as its token.
    std::vector<std::pair<std::size_t, std::size_t>> databaseNames;
    // For a view, trigger, routine or event: the text to send, its DEFINER the application
    // account's.
    std::string objectText;
};

// The session settings that decide how the server reads text, as a copy's SETs leave them on
// one vendor's server, and what its user variables saved of them (SET @OLD_SQL_MODE = @@SQL_MODE).
struct ReadingSession {
    struct Saved {
        std::string setting;  // the session variable it was saved from, in lower case
        Reading reading;
        std::string clientCharacterSet;
    };
    Reading reading;
    std::string clientCharacterSet = "utf8mb4";
    std::map<std::string, Saved> saved;  // by the user variable's name in lower case
};

// Checks a copy's pieces in order against the shapes of the program's own copies, and gathers
// what it holds. Raises Failure (in Hungarian, naming the statement by its number, line and kind)
// for any other. Follows the copy's session from kRestoreSessionStart on, on MariaDB and MySQL
// alike, and refuses a setting after which either would read text otherwise than reading() says.
// How a large copy is checked in parts side by side: from a copy of fromBytes on, in parts of
// about partBytes, on `workers` threads.
struct CheckInParts {
    std::uint64_t fromBytes = 0;
    std::uint64_t partBytes = 0;
    std::size_t workers = 0;

    static CheckInParts forThisMachine();
};

// The copy checked as checkRegistryCopy checks it, its parts split and counted side by side
// where the source reads anywhere; none where it does not, where the copy is smaller, and
// wherever the parts do not show what reading it in turn shows: a copy refused, or one whose
// parts are not all between two statements under the plainest reading.
std::optional<CopyContents> checkInParts(CopySource& copy, const CheckInParts& parts);
// The copy checked in turn, from its start, on one thread splitting and another checking.
CopyContents checkInTurn(CopySource& copy);

class CopyChecker {
public:
    CheckedStatement statement(const Piece& piece);
    // An INSERT whose text up to its rows is `head`, and whose rows elsewhere counted as the
    // plainest literals under the reading the checker has: `rows` of them. Refused where the
    // statement is not then read as one of rows.
    CheckedStatement countedInsert(const Piece& head, std::uint64_t rows);
    // How the next statement is read; the ScriptReader of the same copy reads under it.
    const Reading& reading() const { return reading_; }
    void comment(const Piece& piece);
    // At the script's end: raises Failure for a copy that is not complete.
    CopyContents finish();

private:
    CheckedStatement insertStatement(const Piece& piece, std::optional<std::uint64_t> rowsAfterValues);
    CheckedStatement databaseStatement(const Piece& piece, const std::vector<Token>& tokens);
    CheckedStatement tableStatement(const Piece& piece, const std::vector<Token>& tokens);
    CheckedStatement objectStatement(const Piece& piece, const std::vector<Token>& tokens);
    [[noreturn]] void refuse(const Piece& piece, const std::string& reason) const;
    std::size_t tokenizeStatement(const Piece& piece, std::size_t from, std::string_view stopAfter);
    void sessionStatement(const Piece& piece, const std::vector<Token>& tokens);
    void checkNames(const Piece& piece, const std::vector<Token>& tokens, std::size_t from,
                    CheckedStatement& checked) const;
    std::size_t objectName(const Piece& piece, const std::vector<Token>& tokens, std::size_t at,
                           CheckedStatement& checked) const;

    CopyContents contents_;
    Reading reading_;
    ReadingSession mariaDb_;  // the session as a MariaDB server has it, running /*M!…*/
    ReadingSession mySql_;    // as MySQL has it, skipping /*M!…*/
    std::vector<Token> tokens_;  // the statement's, its room kept for the next
    std::vector<std::string> headerComments_;
    std::vector<std::string> trailingComments_;  // those after the last statement
    std::uint64_t statements_ = 0;
    bool databaseMade_ = false;  // CREATE DATABASE seen
    bool databaseUsed_ = false;  // USE seen: bare names are the registry's from here on
};

} // namespace copy_script
} // namespace provisioning
