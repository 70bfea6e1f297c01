#pragma once

// The pieces of a registry copy as checkRegistryCopy reads them, one statement at a time, for
// the restore that sends them (registry_restore.cpp) and for the tests.
#include "provisioning/copies/copy_source.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace provisioning::copy_script {

// How the server reads the text of a statement, as the session's sql_mode decides it: whether a
// backslash escapes the next character in a string, and whether "…" quotes a name (ANSI_QUOTES)
// rather than a string. The splitter, the tokens and the check all read under one Reading, the
// one the server is in at that statement.
struct Reading {
    bool backslashEscapes = true;
    bool ansiQuotes = false;

    bool operator==(const Reading&) const = default;
};

// The session a restore starts in, and starts in again before it makes the copy's views, triggers,
// routines and events: the client's character set utf8mb4 and no sql_mode that changes how text
// is read, as CopyChecker assumes at the copy's start.
inline constexpr std::string_view kRestoreSessionStart = "SET NAMES utf8mb4, SESSION sql_mode = ''";

// A statement of the script as the standard client would send it (without its delimiter), or a
// line comment ("-- …", "# …") between statements.
struct Piece {
    enum class Kind { statement, lineComment, end };
    Kind kind = Kind::end;
    std::string text;          // a comment's text after "--" or "#", without the line break
    std::uint64_t line = 0;    // where it starts, from 1
    std::uint64_t number = 0;  // a statement's number in the script, from 1
    bool terminated = true;    // false for text that the file's end cut off before its delimiter
};

// Splits a script into statements the way the mysql/mariadb client does: quotes ('…', "…",
// `…`) with backslash escapes and doubled quotes, "-- " and "#" and /* */ comments, versioned
// comments /*!NNNNN … */ kept as code, and DELIMITER lines. Streams: holds one statement at a
// time, and raises Failure for one over kLargestCopyStatement. Quotes are read under `reading`,
// which the checker changes as the copy's session settings go by.
class ScriptReader {
public:
    ScriptReader(CopySource& source, const Reading& reading);
    Piece next();

private:
    // Whether `ahead` bytes from the position are in the buffer, reading more when they are not.
    bool fill(std::size_t ahead) { return buffer_.size() - position_ >= ahead || refill(ahead); }
    bool refill(std::size_t ahead);
    char at(std::size_t ahead) const { return buffer_[position_ + ahead]; }
    bool lineCommentStarts();
    bool escapes(char quote) const;
    void skipBlockComment(std::string* text);
    std::string restOfLine(std::uint64_t line);
    Piece statement();

    CopySource& source_;
    const Reading& reading_;
    std::string buffer_;
    std::size_t position_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t statements_ = 0;
    std::string delimiter_ = ";";
};

// A token of SQL text as the server reads it under a Reading. Blanks, comments and the marks that
// open and close a versioned comment ("/*!40100", "/*M!100000", "*/") are tokens too, so that the
// tokens of a text put together give it back byte for byte; what a versioned comment holds counts
// as code. `unreadable` is the rest of the text where servers could read it otherwise than the
// tokens do: a versioned comment that a server skips up to a "*/" that the tokens place inside a
// quote or a comment, a comment inside one, or a version number the vendors read differently.
struct Token {
    enum class Kind { blank, comment, versionedStart, versionedEnd, word, name, text, number, variable, symbol, unreadable };
    Kind kind = Kind::symbol;
    std::string_view text;  // as written: a name with its backticks, a text with its quotes
    std::size_t offset = 0;
    bool conditional = false;  // inside /*!NNNNN … */ or /*M!… */: not run by every server
    bool mariaDbOnly = false;  // inside /*M!… */, which MySQL skips
};

// The one lexer of SQL text, for the copy's writer and its check alike: quotes with the escapes
// and doubled quotes the reading has, "-- " and "#" and /* */ comments, versioned comments.
class SqlLexer {
public:
    SqlLexer(std::string_view text, std::size_t from, const Reading& reading);
    // The next token, or none at the text's end (also after an unreadable token).
    std::optional<Token> next();
    // Where the next token starts.
    std::size_t position() const { return at_; }
    // Whether the lexer is inside a versioned comment.
    bool inVersionedComment() const { return versionedEnd_ != std::string_view::npos; }

private:
    Token make(Token::Kind kind, std::size_t start);

    std::string_view text_;
    std::size_t at_;
    const Reading& reading_;
    // The "*/" that ends the versioned comment the lexer is in: where a server that skips the
    // comment goes on, so no quote or comment may reach past it.
    std::size_t versionedEnd_ = std::string_view::npos;
    bool conditional_ = false;
    bool mariaDbOnly_ = false;
    // The last token that was not a blank, comment or mark, for a number such as ".5".
    std::size_t lastEnd_ = std::string_view::npos;
    Token::Kind lastKind_ = Token::Kind::blank;
};

// Where the quoted text whose opening quote is at `at` ends: its closing quote (backslash escapes
// where the reading has them, doubled quotes), or the text's length when the text ends first.
std::size_t closingQuote(std::string_view text, std::size_t at, const Reading& reading);
// Whether a backslash escapes the next character inside this quote under the reading.
bool backslashEscapes(char quote, const Reading& reading);
// Whether "--" followed by c begins a comment to the server: a blank or a control character.
bool endsDashes(char c);

// The code tokens of a statement (no blanks, comments or versioned comments' marks) into
// tokens, which keeps its room from one statement to the next.
void tokenize(std::string_view statement, std::vector<Token>& tokens, const Reading& reading = {});
// Adds the code tokens from offset `from` on; with stopAfter, stops after the first word token
// outside a versioned comment that is it (in any case). Returns where it stopped: the statement's
// length at its end.
std::size_t tokenizeFrom(std::string_view statement, std::size_t from, std::vector<Token>& tokens,
                         std::string_view stopAfter, const Reading& reading = {});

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
class CopyChecker {
public:
    CheckedStatement statement(const Piece& piece);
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

// The name of a word or backticked name token, backticks removed and doubled ones made single.
std::string nameOf(const Token& token);

// What the header comments say: the server's version and when the copy was made.
void readHeader(const std::vector<std::string>& comments, CopyContents& contents);

// The "-- Sorok: `t`=1, …" comment's tables, or none when the text is not one.
std::optional<std::vector<CopiedTable>> parseRowSummary(std::string_view comment);

} // namespace provisioning::copy_script
