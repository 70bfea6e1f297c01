#include "provisioning/copies/copy_check.h"

#include "provisioning/registry/account_grant.h"
#include "provisioning/copies/copy_bytes_guard.h"
#include "provisioning/copies/copy_format.h"
#include "provisioning/connection/failure.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <numeric>
#include <optional>
#include <ranges>
#include <set>
#include <thread>

namespace provisioning {

std::uint64_t CopyContents::rowsInAll() const
{
    return std::accumulate(tables.begin(), tables.end(), std::uint64_t{0},
                           [](std::uint64_t rows, const CopiedTable& table) { return rows + table.rows; });
}

namespace copy_script {
namespace {

constexpr std::string_view kRegistryName = "zelmora";

} // namespace

namespace {

using Kind = Token::Kind;

bool isWord(const Token& token, std::string_view word)
{
    return token.kind == Kind::word && sameWord(token.text, word);
}

bool isSymbol(const Token& token, char symbol)
{
    return token.kind == Kind::symbol && token.text.size() == 1 && token.text[0] == symbol;
}

// Past "IF NOT EXISTS" at k, where there is one.
std::size_t afterIfNotExists(const std::vector<Token>& tokens, std::size_t k)
{
    const auto word = [&](std::size_t at, std::string_view w) { return at < tokens.size() && isWord(tokens[at], w); };
    return word(k, "if") && word(k + 1, "not") && word(k + 2, "exists") ? k + 3 : k;
}

bool isName(const Token& token)
{
    return token.kind == Kind::word || token.kind == Kind::name;
}

// What kind of statement it is, for a refusal's text, from SQL's own words only ("GRANT",
// "CREATE VIEW"): never the file's own text, which in a file given by mistake may be a secret.
std::string kindOf(const std::vector<Token>& tokens)
{
    static const std::set<std::string, std::less<>> statements = {
        "alter", "analyze", "begin", "call", "change", "check", "commit", "create", "deallocate", "delete",
        "delimiter", "describe", "do", "drop", "execute", "explain", "flush", "grant", "handler", "help",
        "insert", "install", "kill", "load", "lock", "optimize", "prepare", "purge", "rename", "repair",
        "replace", "reset", "revoke", "rollback", "savepoint", "select", "set", "show", "shutdown", "source",
        "start", "stop", "table", "truncate", "uninstall", "unlock", "update", "use", "values", "with", "xa"};
    static const std::set<std::string, std::less<>> objects = {
        "database", "event", "function", "index", "procedure", "role", "schema", "server", "table",
        "tablespace", "trigger", "user", "view"};
    if (tokens.empty() || tokens.front().kind != Kind::word || statements.count(lowered(tokens.front().text)) == 0)
        return "ismeretlen fajtájú";
    std::string kind = lowered(tokens.front().text);
    if (kind == "create" || kind == "drop" || kind == "alter") {
        const auto object = std::find_if(tokens.begin() + 1, tokens.begin() + std::min<std::size_t>(tokens.size(), 12),
                                         [](const Token& token) {
                                             return token.kind == Kind::word && objects.count(lowered(token.text)) > 0;
                                         });
        if (object != tokens.begin() + std::min<std::size_t>(tokens.size(), 12))
            kind += " " + lowered(object->text);
    }
    std::transform(kind.begin(), kind.end(), kind.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return kind;
}

// A session variable's name as a SET names it, without "@@SESSION." and the like, in lower case.
std::string settingName(std::string_view variable)
{
    std::string name = lowered(variable);
    for (const std::string_view prefix : {"@@session.", "@@local.", "@@"})
        if (name.starts_with(prefix)) {
            name.erase(0, prefix.size());
            break;
        }
    return name;
}

// The session settings a copy makes and puts back (the writer's header and its last statement;
// mysqldump's set some of the same).
bool isSessionSetting(std::string_view variable)
{
    static const std::set<std::string, std::less<>> settings = {
        "sql_mode", "time_zone", "foreign_key_checks", "unique_checks", "character_set_client",
        "character_set_results", "character_set_connection", "collation_connection", "sql_notes"};
    return settings.count(settingName(variable)) > 0;
}

// Words that a view, trigger, routine, event or table of the registry never needs, and that
// would reach accounts, files, other databases, other sessions or the server beyond the registry.
bool reachesBeyond(const std::vector<Token>& tokens, std::size_t at)
{
    static const std::set<std::string, std::less<>> words = {
        "grant", "revoke", "outfile", "dumpfile", "load_file", "prepare", "shutdown", "install",
        "uninstall", "directory", "connection", "sql_log_bin", "kill", "flush", "purge", "binlog", "restart",
        "clone"};
    static const std::set<std::pair<std::string_view, std::string_view>> pairs = {
        {"create", "user"}, {"alter", "user"}, {"drop", "user"}, {"rename", "user"},
        {"create", "role"}, {"drop", "role"}, {"set", "role"}, {"set", "default"},
        {"set", "password"}, {"load", "data"}, {"load", "xml"}, {"set", "global"}, {"set", "persist"},
        {"set", "persist_only"}, {"create", "database"}, {"create", "schema"}, {"alter", "database"},
        {"alter", "schema"}, {"drop", "database"}, {"drop", "schema"}, {"create", "server"},
        {"alter", "server"}, {"drop", "server"}, {"alter", "instance"}, {"lock", "instance"},
        {"change", "master"}, {"change", "replication"}, {"start", "slave"}, {"start", "replica"},
        {"stop", "slave"}, {"stop", "replica"}, {"reset", "master"}, {"reset", "slave"},
        {"reset", "replica"}, {"reset", "binary"}, {"reset", "persist"}};
    const Token& token = tokens[at];
    if (token.kind == Kind::variable)
        return lowered(token.text).starts_with("@@global.") || lowered(token.text).starts_with("@@persist");
    if (token.kind != Kind::word)
        return false;
    const std::string word = lowered(token.text);
    if (words.count(word) > 0)
        return true;
    if (at + 1 < tokens.size() && tokens[at + 1].kind == Kind::word) {
        const std::string following = lowered(tokens[at + 1].text);
        return pairs.count({word, following}) > 0;
    }
    return false;
}

} // namespace

void CopyChecker::refuse(const Piece& piece, const std::string& reason) const
{
    throw Failure("A fájl nem a program másolata, ezért nem állítható vissza: a(z) " + std::to_string(piece.number)
                  + ". utasítás (" + std::to_string(piece.line) + ". sor, " + kindOf(tokens_) + " utasítás) "
                  + reason + ".");
}

// Tokens of the piece from `from` on into tokens_, under the reading the server is in; refuses
// a text that servers could read otherwise.
std::size_t CopyChecker::tokenizeStatement(const Piece& piece, std::size_t from, std::string_view stopAfter)
{
    const std::size_t end = tokenizeFrom(piece.text, from, tokens_, stopAfter, reading_);
    if (!tokens_.empty() && tokens_.back().kind == Kind::unreadable)
        refuse(piece, "olyan feltételes megjegyzést tartalmaz, amelyet a szerverek másként olvashatnak");
    return end;
}

// Every dotted name from `from` on: a database qualifier must be `zelmora`; a two-part name's
// first part may also be a table's or view's alias, NEW or OLD. What counts as an alias is a
// name that the statement also uses on its own, and never a system database.
void CopyChecker::checkNames(const Piece& piece, const std::vector<Token>& tokens, std::size_t from,
                             CheckedStatement& checked) const
{
    static const std::set<std::string, std::less<>> systemDatabases = {
        "mysql", "information_schema", "performance_schema", "sys"};
    // The restore's own databases: the staging one, the registry set aside, the parts.
    const auto restoresOwn = [](const std::string& name) { return lowered(name).starts_with(kRestoreDatabase); };
    std::set<std::string, std::less<>> alone = {"new", "old"};
    for (const CopiedTable& table : contents_.tables)
        alone.insert(lowered(table.name));
    for (const std::string& view : contents_.views)
        alone.insert(lowered(view));
    const auto dotted = [&](std::size_t k) {
        return (k > 0 && isSymbol(tokens[k - 1], '.')) || (k + 1 < tokens.size() && isSymbol(tokens[k + 1], '.'));
    };
    for (std::size_t k = from; k < tokens.size(); ++k)
        if (isName(tokens[k]) && !dotted(k))
            alone.insert(lowered(unquotedName(tokens[k])));
    for (std::size_t k = from; k < tokens.size(); ++k) {
        if (reachesBeyond(tokens, k))
            refuse(piece, "a zelmora adatbázison túl is elérne valamit");
        const bool chainStarts = isName(tokens[k]) && (k == 0 || !isSymbol(tokens[k - 1], '.'))
            && k + 2 < tokens.size() && isSymbol(tokens[k + 1], '.')
            && (isName(tokens[k + 2]) || isSymbol(tokens[k + 2], '*'));
        if (!chainStarts)
            continue;
        const std::string qualifier = unquotedName(tokens[k]);
        const bool threeParts = k + 4 < tokens.size() && isSymbol(tokens[k + 3], '.');
        if (qualifier == kRegistryName) {
            checked.databaseNames.emplace_back(tokens[k].offset, tokens[k].text.size());
        } else if (threeParts || systemDatabases.count(lowered(qualifier)) > 0 || restoresOwn(qualifier)
                   || alone.count(lowered(qualifier)) == 0) {
            refuse(piece, "másik adatbázist nevez meg („" + qualifier + "”)");
        }
    }
}

// The object's name at `at`, bare or qualified with `zelmora`; returns where it ends.
std::size_t CopyChecker::objectName(const Piece& piece, const std::vector<Token>& tokens, std::size_t at,
                                    CheckedStatement& checked) const
{
    if (at >= tokens.size() || !isName(tokens[at]))
        refuse(piece, "nem nevez meg objektumot");
    if (at + 2 < tokens.size() && isSymbol(tokens[at + 1], '.')) {
        if (unquotedName(tokens[at]) != kRegistryName || !isName(tokens[at + 2]))
            refuse(piece, "másik adatbázist nevez meg („" + unquotedName(tokens[at]) + "”)");
        checked.databaseNames.emplace_back(tokens[at].offset, tokens[at].text.size());
        at += 2;
    }
    checked.name = unquotedName(tokens[at]);
    return at + 1;
}

namespace {

// A setting's value written as a word or a quoted text of letters, digits, "_" and ",": in lower
// case, or none for any other.
std::optional<std::string> plainValue(const Token& token, const Reading& reading)
{
    std::string_view value = token.text;
    if (token.kind == Kind::text && !(value.front() == '"' && reading.ansiQuotes)) {
        if (value.size() < 2 || value.back() != value.front())
            return std::nullopt;
        value = value.substr(1, value.size() - 2);
    } else if (token.kind != Kind::word) {
        return std::nullopt;
    }
    if (!std::all_of(value.begin(), value.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ',';
        }))
        return std::nullopt;
    return lowered(value);
}

// How text is read under a sql_mode, or none for a mode with a word outside the ones both
// vendors' manuals list as leaving quotes and escapes alone, ANSI_QUOTES, NO_BACKSLASH_ESCAPES
// and ANSI (which holds ANSI_QUOTES). MariaDB's ORACLE, MSSQL, DB2, POSTGRESQL and MAXDB change
// quoting or the grammar, and DEFAULT the server's own: refused.
std::optional<Reading> readingOf(std::string_view sqlMode)
{
    static const std::set<std::string, std::less<>> leavingTextAlone = {
        "allow_invalid_dates", "empty_string_is_null", "error_for_division_by_zero", "high_not_precedence",
        "ignore_bad_table_options", "ignore_space", "mysql323", "mysql40", "no_auto_create_user",
        "no_auto_value_on_zero", "no_dir_in_create", "no_engine_substitution", "no_field_options",
        "no_key_options", "no_table_options", "no_unsigned_subtraction", "no_zero_date", "no_zero_in_date",
        "only_full_group_by", "pad_char_to_full_length", "pipes_as_concat", "real_as_float",
        "simultaneous_assignment", "strict_all_tables", "strict_trans_tables", "time_round_fractional",
        "time_truncate_fractional", "traditional"};
    Reading reading;
    if (sqlMode.empty())
        return reading;
    for (const auto part : std::views::split(sqlMode, ',')) {
        const std::string_view mode(part.begin(), part.end());
        if (mode == "ansi_quotes" || mode == "ansi")
            reading.ansiQuotes = true;
        else if (mode == "no_backslash_escapes")
            reading.backslashEscapes = false;
        else if (leavingTextAlone.count(mode) == 0)
            return std::nullopt;
    }
    return reading;
}

// Carries out SET NAMES …, SET @OLD_X = @@X, X = value, X = @OLD_X of the session settings alone,
// in their order, on the session: false for any other SET. The sql_mode and the client's character
// set take only a plain value or one saved from the same setting.
bool applySettings(const std::vector<Token>& tokens, ReadingSession& session)
{
    std::size_t k = 1;
    const auto value = [&](std::size_t at) {
        return at < tokens.size()
            && (tokens[at].kind == Kind::text || tokens[at].kind == Kind::number || tokens[at].kind == Kind::word
                || (tokens[at].kind == Kind::variable && !tokens[at].text.starts_with("@@")));
    };
    const auto savedFrom = [&](const Token& token, std::string_view setting) -> const ReadingSession::Saved* {
        if (token.kind != Kind::variable || token.text.starts_with("@@"))
            return nullptr;
        const auto saved = session.saved.find(lowered(token.text));
        return saved != session.saved.end() && saved->second.setting == setting ? &saved->second : nullptr;
    };
    while (k < tokens.size()) {
        if (isWord(tokens[k], "names")) {
            const std::optional<std::string> characterSet = k + 1 < tokens.size() ? plainValue(tokens[k + 1], session.reading) : std::nullopt;
            if (!characterSet)
                return false;
            session.clientCharacterSet = *characterSet;
            k += 2;
            if (k + 1 < tokens.size() && isWord(tokens[k], "collate") && value(k + 1))
                k += 2;
        } else {
            if (isWord(tokens[k], "session") || isWord(tokens[k], "local"))
                ++k;
            if (k + 2 >= tokens.size() || !isSymbol(tokens[k + 1], '='))
                return false;
            const Token& target = tokens[k];
            const Token& source = tokens[k + 2];
            const bool saves = target.kind == Kind::variable && !target.text.starts_with("@@")
                && source.kind == Kind::variable && isSessionSetting(source.text);
            const bool sets = (target.kind == Kind::word || target.kind == Kind::variable)
                && isSessionSetting(target.text) && value(k + 2);
            if (saves) {
                session.saved[lowered(target.text)] = {settingName(source.text), session.reading, session.clientCharacterSet};
            } else if (!sets) {
                return false;
            } else if (const std::string name = settingName(target.text); name == "sql_mode") {
                if (const auto* saved = savedFrom(source, name)) {
                    session.reading = saved->reading;
                } else {
                    const std::optional<std::string> mode = plainValue(source, session.reading);
                    const std::optional<Reading> reading = mode ? readingOf(*mode) : std::nullopt;
                    if (!reading)
                        return false;
                    session.reading = *reading;
                }
            } else if (name == "character_set_client") {
                if (const auto* saved = savedFrom(source, name)) {
                    session.clientCharacterSet = saved->clientCharacterSet;
                } else {
                    const std::optional<std::string> characterSet = plainValue(source, session.reading);
                    if (!characterSet)
                        return false;
                    session.clientCharacterSet = *characterSet;
                }
            }
            k += 3;
        }
        if (k == tokens.size())
            return true;
        if (!isSymbol(tokens[k], ','))
            return false;
        ++k;
    }
    return false;
}

// A literal value as the writer writes one: NULL, a number (a sign before it), a quoted text, or
// hexadecimal bytes (0x…, which tokenizes as a number).
bool isLiteral(const std::vector<Token>& tokens, std::size_t& k)
{
    if (k < tokens.size() && (isSymbol(tokens[k], '-') || isSymbol(tokens[k], '+')))
        ++k;
    if (k >= tokens.size())
        return false;
    const Token& token = tokens[k];
    if (token.kind == Kind::number || token.kind == Kind::text || isWord(token, "null")) {
        ++k;
        return true;
    }
    return false;
}

// "( value, … ), ( … )" to the end; the number of rows, or none when it is not that.
std::optional<std::uint64_t> literalRows(const std::vector<Token>& tokens, std::size_t k)
{
    std::uint64_t rows = 0;
    while (k < tokens.size()) {
        if (!isSymbol(tokens[k], '('))
            return std::nullopt;
        ++k;
        for (;;) {
            if (!isLiteral(tokens, k) || k >= tokens.size())
                return std::nullopt;
            if (isSymbol(tokens[k], ')'))
                break;
            if (!isSymbol(tokens[k], ','))
                return std::nullopt;
            ++k;
        }
        ++k;
        ++rows;
        if (k == tokens.size())
            return rows;
        if (!isSymbol(tokens[k], ','))
            return std::nullopt;
        ++k;
    }
    return std::nullopt;
}

// The text from `at` on as literalRows would find it in its tokens, for the plainest rows only
// (blanks, parentheses, commas, signs, numbers that start with a digit, quoted texts, NULL); none
// for anything else, which the tokens then decide.
std::optional<std::uint64_t> plainLiteralRows(std::string_view s, std::size_t at, const Reading& reading)
{
    const std::size_t n = s.size();
    const auto skipBlanks = [&] {
        while (at < n && isSpace(s[at]))
            ++at;
    };
    const auto literal = [&] {
        skipBlanks();
        if (at < n && (s[at] == '-' || s[at] == '+')) {
            if (s[at] == '-' && at + 1 < n && s[at + 1] == '-')
                return false;
            ++at;
            skipBlanks();
        }
        if (at >= n)
            return false;
        const char c = s[at];
        if (c == '\'' || (c == '"' && !reading.ansiQuotes)) {
            at = closingQuote(s, at, reading);
            if (at >= n)
                return false;
            ++at;
            return true;
        }
        if (c >= '0' && c <= '9') {
            at = numberEnd(s, at);
            return true;
        }
        const std::size_t start = at;
        while (at < n && isNameCharacter(s[at]))
            ++at;
        return sameWord(s.substr(start, at - start), "null");
    };
    const auto symbol = [&](char wanted) {
        skipBlanks();
        if (at < n && s[at] == wanted) {
            ++at;
            return true;
        }
        return false;
    };
    std::uint64_t rows = 0;
    do {
        if (!symbol('('))
            return std::nullopt;
        do {
            if (!literal())
                return std::nullopt;
        } while (symbol(','));
        if (!symbol(')'))
            return std::nullopt;
        ++rows;
    } while (symbol(','));
    skipBlanks();
    return at == n ? std::optional(rows) : std::nullopt;
}

// The storage engines a registry table may use: none of them reaches beyond the server's own
// data files.
bool isLocalEngine(std::string_view engine)
{
    static const std::set<std::string, std::less<>> engines = {"innodb", "myisam", "aria", "memory", "heap"};
    return engines.count(lowered(engine)) > 0;
}

} // namespace

// A SET of session settings, carried out on the session as MariaDB runs it and as MySQL does
// (without /*M!…*/). Both must read the next statements alike, in the client character set utf8mb4
// that the copy is written in: any other would read a string's bytes otherwise than the check.
void CopyChecker::sessionStatement(const Piece& piece, const std::vector<Token>& tokens)
{
    if (std::any_of(tokens.begin(), tokens.end(), [](const Token& t) { return t.conditional && !t.mariaDbOnly; }))
        refuse(piece, "a munkamenet beállítását verziófüggő megjegyzésben adja meg");
    std::vector<Token> withoutMariaDb;
    std::copy_if(tokens.begin(), tokens.end(), std::back_inserter(withoutMariaDb),
                 [](const Token& t) { return !t.mariaDbOnly; });
    ReadingSession mariaDb = mariaDb_;
    ReadingSession mySql = mySql_;
    if (!applySettings(tokens, mariaDb) || !applySettings(withoutMariaDb, mySql))
        refuse(piece, "nem a másolat munkamenet-beállítása");
    if (mariaDb.reading != mySql.reading)
        refuse(piece, "a MariaDB- és a MySQL-szerveren másként olvastatná a szövegeket");
    if (mariaDb.clientCharacterSet != "utf8mb4" || mySql.clientCharacterSet != "utf8mb4")
        refuse(piece, "a program másolataitól eltérő karakterkészletben olvastatná a szövegeket");
    mariaDb_ = std::move(mariaDb);
    mySql_ = std::move(mySql);
    reading_ = mariaDb_.reading;
}

CheckedStatement CopyChecker::countedInsert(const Piece& head, std::uint64_t rows)
{
    ++statements_;
    trailingComments_.clear();
    tokens_.clear();
    const std::size_t afterValues = tokenizeStatement(head, 0, "values");
    if (!databaseUsed_ || tokens_.empty() || !isWord(tokens_.front(), "insert") || afterValues != head.text.size())
        refuse(head, "nem a másolat sorait tölti be");
    const CheckedStatement checked = insertStatement(head, rows);
    if (checked.kind != StatementKind::insertRows || checked.rows != rows)
        refuse(head, "nem a másolat sorait tölti be");
    return checked;
}

CheckedStatement CopyChecker::statement(const Piece& piece)
{
    ++statements_;
    trailingComments_.clear();
    if (!piece.terminated)
        throw Failure("A fájl nem teljes másolat (a vége hiányzik), ezért nem állítható vissza.");
    // An INSERT's rows, most of a copy, are read straight from the text when they are plain;
    // only what comes before them becomes tokens then.
    tokens_.clear();
    const std::size_t afterValues = tokenizeStatement(piece, 0, "values");
    if (databaseUsed_ && !tokens_.empty() && isWord(tokens_.front(), "insert") && afterValues < piece.text.size())
        if (const auto rows = plainLiteralRows(piece.text, afterValues, reading_))
            return insertStatement(piece, rows);
    tokenizeStatement(piece, afterValues, {});
    const std::vector<Token>& tokens = tokens_;
    CheckedStatement checked;
    if (tokens.empty())
        refuse(piece, "üres");
    const auto word = [&](std::size_t k, std::string_view w) { return k < tokens.size() && isWord(tokens[k], w); };
    const auto ifExists = [&](std::size_t k) { return word(k, "if") && word(k + 1, "exists") ? k + 2 : k; };

    if (word(0, "set")) {
        sessionStatement(piece, tokens);
        checked.kind = StatementKind::sessionSetting;
        return checked;
    }
    if (word(0, "use")) {
        if (tokens.size() != 2 || !isName(tokens[1]) || unquotedName(tokens[1]) != kRegistryName)
            refuse(piece, "nem a zelmora adatbázisra vált");
        if (!databaseMade_)
            refuse(piece, "a zelmora adatbázis létrehozása előtt vált rá");
        databaseUsed_ = true;
        checked.kind = StatementKind::useDatabase;
        checked.databaseNames.emplace_back(tokens[1].offset, tokens[1].text.size());
        return checked;
    }
    if (!word(0, "create") || !(word(1, "database") || word(1, "schema"))) {
        if (!databaseUsed_)
            refuse(piece, "a zelmora adatbázisra váltás (USE) előtt áll");
    }
    if (word(0, "drop")) {
        static const std::array<std::string_view, 6> kinds = {"table", "view", "trigger", "function", "procedure", "event"};
        const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](std::string_view k) { return word(1, k); });
        if (kind == kinds.end())
            refuse(piece, "olyan törlés, amilyet a program másolata nem tartalmaz");
        const std::size_t end = objectName(piece, tokens, ifExists(2), checked);
        if (end != tokens.size())
            refuse(piece, "egynél több objektumot töröl");
        checked.kind = *kind == "table" ? StatementKind::dropTable : StatementKind::dropObject;
        return checked;
    }
    if (word(0, "insert"))
        return insertStatement(piece, std::nullopt);
    if (!word(0, "create"))
        refuse(piece, "olyan utasítás, amilyet a program másolata nem tartalmaz");
    if (word(1, "database") || word(1, "schema"))
        return databaseStatement(piece, tokens);
    if (word(1, "table"))
        return tableStatement(piece, tokens);
    return objectStatement(piece, tokens);
}

// INSERT INTO table [(columns)] VALUES (literals), …: rows of a table the copy made. With
// rowsAfterValues, the tokens end at the statement's first VALUES and the rows after it were
// counted from the text; when that VALUES is not where the rows begin, the rest is tokenized and
// checked as any other.
CheckedStatement CopyChecker::insertStatement(const Piece& piece, std::optional<std::uint64_t> rowsAfterValues)
{
    const std::vector<Token>& tokens = tokens_;
    if (tokens.empty())
        refuse(piece, "üres");
    CheckedStatement checked;
    const auto word = [&](std::size_t k, std::string_view w) { return k < tokens.size() && isWord(tokens[k], w); };
    if (!word(1, "into"))
        refuse(piece, "nem a másolat sorait tölti be");
    std::size_t k = objectName(piece, tokens, 2, checked);
    const bool known = std::any_of(contents_.tables.begin(), contents_.tables.end(),
                                   [&](const CopiedTable& t) { return t.name == checked.name; });
    if (!known)
        refuse(piece, "a másolatban nem szereplő táblába ír („" + checked.name + "”)");
    if (k < tokens.size() && isSymbol(tokens[k], '(')) {
        for (++k; k < tokens.size() && !isSymbol(tokens[k], ')'); ++k)
            if (!isName(tokens[k]) && !isSymbol(tokens[k], ','))
                refuse(piece, "nem oszlopneveket sorol fel");
        ++k;
    }
    if (rowsAfterValues && !(word(k, "values") && k + 1 == tokens.size())) {
        tokenizeStatement(piece, tokens.back().offset + tokens.back().text.size(), {});
        return insertStatement(piece, std::nullopt);
    }
    const auto rows = !word(k, "values") ? std::nullopt : rowsAfterValues ? rowsAfterValues : literalRows(tokens, k + 1);
    if (!rows)
        refuse(piece, "nem csupa értéket tölt be");
    checked.kind = StatementKind::insertRows;
    checked.rows = *rows;
    const auto table = std::find_if(contents_.tables.begin(), contents_.tables.end(),
                                    [&](const CopiedTable& t) { return t.name == checked.name; });
    table->rows += *rows;
    return checked;
}

// CREATE DATABASE [IF NOT EXISTS] `zelmora` and its character set options.
CheckedStatement CopyChecker::databaseStatement(const Piece& piece, const std::vector<Token>& tokens)
{
    CheckedStatement checked;
    std::size_t k = afterIfNotExists(tokens, 2);
    if (k >= tokens.size() || !isName(tokens[k]) || unquotedName(tokens[k]) != kRegistryName)
        refuse(piece, "nem a zelmora adatbázist hozza létre");
    checked.databaseNames.emplace_back(tokens[k].offset, tokens[k].text.size());
    for (++k; k < tokens.size(); ++k)
        if (!(isName(tokens[k]) || tokens[k].kind == Kind::text || isSymbol(tokens[k], '='))
            || reachesBeyond(tokens, k))
            refuse(piece, "az adatbázisnak olyan beállítást ad, amilyet a program másolata nem");
    databaseMade_ = true;
    checked.kind = StatementKind::createDatabase;
    checked.name = std::string(kRegistryName);
    return checked;
}

// CREATE TABLE as SHOW CREATE TABLE gives it, in the registry and on the server's own files.
CheckedStatement CopyChecker::tableStatement(const Piece& piece, const std::vector<Token>& tokens)
{
    CheckedStatement checked;
    std::size_t k = objectName(piece, tokens, afterIfNotExists(tokens, 2), checked);
    checkNames(piece, tokens, k, checked);
    for (std::size_t e = k; e < tokens.size(); ++e) {
        if (isWord(tokens[e], "select") || isWord(tokens[e], "union"))
            refuse(piece, "más táblák sorait venné át");
        if (isWord(tokens[e], "engine")) {
            const std::size_t value = e + 1 < tokens.size() && isSymbol(tokens[e + 1], '=') ? e + 2 : e + 1;
            if (value >= tokens.size() || !isLocalEngine(unquotedName(tokens[value])))
                refuse(piece, "olyan tárolómotort használ, amilyet a program másolata nem");
        }
    }
    if (std::any_of(contents_.tables.begin(), contents_.tables.end(), [&](const CopiedTable& t) { return t.name == checked.name; }))
        refuse(piece, "másodszor hozza létre ugyanazt a táblát");
    checked.kind = StatementKind::createTable;
    contents_.tables.push_back({checked.name, 0});
    return checked;
}

// A view, trigger, routine or event, as SHOW CREATE gives it: CREATE [ALGORITHM=…]
// DEFINER=… [SQL SECURITY …] VIEW|TRIGGER|FUNCTION|PROCEDURE|EVENT name …
CheckedStatement CopyChecker::objectStatement(const Piece& piece, const std::vector<Token>& tokens)
{
    CheckedStatement checked;
    const auto word = [&](std::size_t k, std::string_view w) { return k < tokens.size() && isWord(tokens[k], w); };
    std::size_t k = 1;
    std::optional<std::pair<std::size_t, std::size_t>> definer;  // from its first byte to past its last
    for (; k < tokens.size(); ++k) {
        if (isWord(tokens[k], "definer") && k + 2 < tokens.size() && isSymbol(tokens[k + 1], '=')) {
            std::size_t end = k + 2;
            if (isWord(tokens[end], "current_user")) {
                ++end;
                if (end + 1 < tokens.size() && isSymbol(tokens[end], '(') && isSymbol(tokens[end + 1], ')'))
                    end += 2;
            } else if (isName(tokens[end]) || tokens[end].kind == Kind::text) {
                ++end;
                if (end < tokens.size() && tokens[end].kind == Kind::variable)
                    ++end;
                else if (end + 1 < tokens.size() && isSymbol(tokens[end], '@')
                         && (isName(tokens[end + 1]) || tokens[end + 1].kind == Kind::text))
                    end += 2;
            } else {
                refuse(piece, "nem fiókot ad meg definiálóként");
            }
            const Token& last = tokens[end - 1];
            definer = std::pair(tokens[k].offset, last.offset + last.text.size());
            k = end - 1;
            continue;
        }
        if (isWord(tokens[k], "algorithm") && k + 2 < tokens.size() && isSymbol(tokens[k + 1], '=')) {
            k += 2;
            continue;
        }
        if (isWord(tokens[k], "sql") && word(k + 1, "security") && k + 2 < tokens.size()) {
            k += 2;
            continue;
        }
        break;
    }
    struct ObjectKind {
        std::string_view word;
        // cppcheck-suppress unusedStructMember
        StatementKind kind;
        // cppcheck-suppress unusedStructMember
        std::vector<std::string>* list;
    };
    const std::array<ObjectKind, 5> objects = {{
        {"view", StatementKind::createView, &contents_.views},
        {"trigger", StatementKind::createTrigger, &contents_.triggers},
        {"function", StatementKind::createRoutine, &contents_.routines},
        {"procedure", StatementKind::createRoutine, &contents_.routines},
        {"event", StatementKind::createEvent, &contents_.events},
    }};
    const auto object = std::find_if(objects.begin(), objects.end(), [&](const ObjectKind& o) { return word(k, o.word); });
    if (object == objects.end())
        refuse(piece, "olyan utasítás, amilyet a program másolata nem tartalmaz");
    if (!definer)
        refuse(piece, "nem nevezi meg a definiálóját");
    const std::size_t bodyFrom = objectName(piece, tokens, k + 1, checked);
    checkNames(piece, tokens, bodyFrom, checked);
    if (object->kind == StatementKind::createTrigger) {
        // … BEFORE|AFTER INSERT|UPDATE|DELETE ON table: a table of the copy.
        std::size_t on = bodyFrom;
        while (on < tokens.size() && !isWord(tokens[on], "on"))
            ++on;
        CheckedStatement table;
        objectName(piece, tokens, on + 1, table);
        if (std::none_of(contents_.tables.begin(), contents_.tables.end(), [&](const CopiedTable& t) { return t.name == table.name; }))
            refuse(piece, "a másolatban nem szereplő táblához tartozik");
    }
    // Runs as the application account: never with more rights than it has on `zelmora`.
    checked.objectText = piece.text.substr(0, definer->first) + "DEFINER=" + std::string(kApplicationDefiner)
        + piece.text.substr(definer->second);
    checked.kind = object->kind;
    object->list->push_back(checked.name);
    return checked;
}

void CopyChecker::comment(const Piece& piece)
{
    if (statements_ == 0)
        headerComments_.push_back(piece.text);
    else
        trailingComments_.push_back(piece.text);
}

CopyContents CopyChecker::finish()
{
    readHeader(headerComments_, contents_);
    // A complete copy ends with its closing line(s); a copy cut short by a full disk does not.
    bool complete = false;
    for (const std::string& line : trailingComments_) {
        if (line == kCompleteLine)
            complete = true;
        if (const auto summary = parseRowSummary(line)) {
            complete = true;
            if (*summary != contents_.tables)
                throw Failure("A fájl nem a program másolata, ezért nem állítható vissza: a záró "
                              "„-- Sorok:” sora nem egyezik a benne lévő sorokkal.");
            contents_.rowsFromSummary = true;
        }
    }
    if (!complete || statements_ == 0)
        throw Failure("A fájl nem teljes másolat (a vége hiányzik), ezért nem állítható vissza.");
    return contents_;
}

} // namespace copy_script


namespace {

// The copy's pieces split on a thread of their own, a few ahead of the checker, where splitting
// takes more time than checking. Only past an INSERT: any other statement may change how the
// text after it is read (a session's sql_mode), so after one the splitting waits until the
// checker has taken it in and asks for the next piece. The source is read on that thread alone.
class PiecesAhead {
public:
    static constexpr std::size_t kAhead = 4;

    PiecesAhead(CopySource& copy, const copy_script::Reading& reading)
        : reader_(copy, reading), splitter_([this] { split(); })
    {
    }
    ~PiecesAhead()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        splitter_.join();
    }
    PiecesAhead(const PiecesAhead&) = delete;
    PiecesAhead& operator=(const PiecesAhead&) = delete;

    // The next piece in the script's order, the end piece last; raises the splitter's failure in
    // its place. Each call also says that the piece before has been checked.
    copy_script::Piece next()
    {
        std::unique_lock lock(mutex_);
        checked_ = handedOut_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !ready_.empty() || failure_; });
        if (ready_.empty())
            std::rethrow_exception(failure_);
        copy_script::Piece piece = std::move(ready_.front());
        ready_.pop_front();
        ++handedOut_;
        return piece;
    }

private:
    static bool plainInsert(const copy_script::Piece& piece)
    {
        if (piece.kind != copy_script::Piece::Kind::statement)
            return piece.kind == copy_script::Piece::Kind::lineComment;
        const std::size_t start = piece.text.find_first_not_of(" \t\r\n");
        return start != std::string::npos && piece.text.size() > start + 6
            && copy_script::sameWord(std::string_view(piece.text).substr(start, 6), "insert")
            && !copy_script::isNameCharacter(piece.text[start + 6]);
    }

    void split()
    {
        try {
            for (std::uint64_t made = 1;; ++made) {
                copy_script::Piece piece = reader_.next();
                const bool end = piece.kind == copy_script::Piece::Kind::end;
                const bool waitForCheck = !end && !plainInsert(piece);
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || ready_.size() < kAhead; });
                if (stopping_)
                    return;
                ready_.push_back(std::move(piece));
                changed_.notify_all();
                if (end)
                    return;
                // A stop meanwhile ends the loop at the wait for room above.
                if (waitForCheck)
                    changed_.wait(lock, [&] { return stopping_ || checked_ >= made; });
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
        }
    }

    copy_script::ScriptReader reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<copy_script::Piece> ready_;
    std::uint64_t handedOut_ = 0;  // pieces the checker was given
    std::uint64_t checked_ = 0;    // of them, those it has checked
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::thread splitter_;  // last: started once the rest is in place
};


} // namespace

namespace copy_script {
namespace {

// The bytes from..to of a source that reads anywhere, as a source of their own: offsets are the
// whole source's, so that a guard over it knows where it is.
class PartOfCopy final : public CopySource {
public:
    PartOfCopy(CopySource& whole, std::uint64_t from, std::uint64_t to) : whole_(whole), from_(from), to_(to), at_(from) {}
    void rewind() override { at_ = from_; }
    std::size_t read(char* buffer, std::size_t size) override
    {
        const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(size, to_ - at_));
        const std::size_t got = asked == 0 ? 0 : whole_.readAt(at_, buffer, asked).value_or(0);
        at_ += got;
        return got;
    }
    std::optional<std::uint64_t> size() override { return to_; }
    void seek(std::uint64_t offset) override { at_ = std::clamp(offset, from_, to_); }

private:
    CopySource& whole_;
    const std::uint64_t from_;
    const std::uint64_t to_;
    std::uint64_t at_;
};

// Where a statement "INSERT INTO " begins on a line of its own after a ";" line end, at or after
// `from`, looking at most `within` bytes on; none where there is none or the source cannot say.
// The text around may be the inside of a quote: what is found is only where a part may begin.
std::optional<std::uint64_t> insertLineAt(CopySource& copy, std::uint64_t from, std::uint64_t size, std::uint64_t within)
{
    constexpr std::string_view pattern = ";\nINSERT INTO ";
    std::string bytes(1 << 16, '\0');
    for (std::uint64_t at = from; at < size && at < from + within;) {
        const std::size_t got = copy.readAt(at, bytes.data(), bytes.size()).value_or(0);
        if (got == 0)
            return std::nullopt;
        const std::string_view text(bytes.data(), got);
        if (const std::size_t found = text.find(pattern); found != std::string_view::npos)
            return at + found + 2;
        if (got < pattern.size())
            return std::nullopt;
        at += got - (pattern.size() - 1);
    }
    return std::nullopt;
}

// A part of a copy split and counted on its own, as if it began between two statements under
// the plainest reading (no ANSI_QUOTES, backslash escapes): what the checker needs of it where
// that holds. `plain` only for a part of INSERTs of literal rows and line comments whose last
// statement ends at the part's end, outside a comment, with ";" their delimiter at its end. Lines and statement
// numbers are the part's own: a refusal is told as the copy read in turn tells it.
struct CheckedPart {
    struct Item {
        Piece piece;  // a comment, or an INSERT's text up to its rows
        std::uint64_t rows = 0;
    };
    bool plain = false;
    std::vector<Item> items;
};

constexpr std::size_t kPartItems = 1024;
// How far past a part's nominal start an INSERT is looked for: the program's INSERTs end past
// 512 KB.
constexpr std::uint64_t kSearchedBytes = 1 << 20;
// No statement of a part larger: the parts are read side by side, each a statement at a time.
constexpr std::size_t kPartStatementBytes = 2 << 20;

CheckedPart checkPart(CopySource& copy, std::uint64_t from, std::uint64_t to)
{
    CheckedPart part;
    try {
        PartOfCopy bytes(copy, from, to);
        CopyBytesGuard guarded(bytes);
        guarded.seek(from);
        const Reading plainest{};
        ScriptReader reader(guarded, plainest, kPartStatementBytes);
        for (Piece piece = reader.next(); piece.kind != Piece::Kind::end; piece = reader.next()) {
            if (!piece.terminated || part.items.size() == kPartItems)
                return part;
            if (piece.kind == Piece::Kind::statement) {
                std::vector<Token> tokens;
                const std::size_t afterValues = tokenizeFrom(piece.text, 0, tokens, "values", plainest);
                if (tokens.empty() || !isWord(tokens.front(), "insert") || afterValues >= piece.text.size())
                    return part;
                const std::optional<std::uint64_t> rows = plainLiteralRows(piece.text, afterValues, plainest);
                if (!rows)
                    return part;
                Piece head{piece.kind, piece.text.substr(0, afterValues), piece.line, piece.number, piece.terminated};
                part.items.push_back({std::move(head), *rows});
                reader.giveRoom(std::move(piece.text));
            } else {
                part.items.push_back({std::move(piece), 0});
            }
        }
        part.plain = reader.delimiter() == ";" && !reader.endedInComment();
    } catch (const Failure&) {
        // Not plain: the checker reads it itself.
    }
    return part;
}

// The parts of a large copy split and counted side by side on `workers` threads, a part ahead of
// another in the copy's order, for the checker to take in that order.
class PartsAhead {
public:
    PartsAhead(CopySource& copy, std::vector<std::uint64_t> starts, std::size_t workers)
        : copy_(copy), starts_(std::move(starts)), parts_(starts_.size() - 1)
    {
        for (std::size_t k = 0; k < workers; ++k)
            workers_.emplace_back([this] { work(); });
    }
    ~PartsAhead()
    {
        next_ = parts_.size();  // no worker takes another
        for (std::thread& worker : workers_)
            worker.join();
    }
    PartsAhead(const PartsAhead&) = delete;
    PartsAhead& operator=(const PartsAhead&) = delete;

    // The part from starts[k] to starts[k + 1], once it is checked; raises a failure of the
    // reading other than the copy's own (an interrupt, no memory).
    CheckedPart take(std::size_t k)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return parts_[k].has_value() || failure_; });
        if (!parts_[k])
            std::rethrow_exception(failure_);
        CheckedPart part = std::move(*parts_[k]);
        parts_[k].reset();
        return part;
    }

private:
    void work()
    {
        try {
            for (std::size_t k = next_++; k < parts_.size(); k = next_++) {
                CheckedPart part = checkPart(copy_, starts_[k], starts_[k + 1]);
                const std::lock_guard lock(mutex_);
                parts_[k] = std::move(part);
                changed_.notify_all();
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
            changed_.notify_all();
        }
    }

    CopySource& copy_;
    const std::vector<std::uint64_t> starts_;
    std::atomic<std::size_t> next_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<CheckedPart>> parts_;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;  // last: started once the rest is in place
};

// The bytes from..to read by the checker itself, from a place between two statements; whether
// they end between two statements (not in a quote or a comment), with ";" their delimiter.
bool checkInTurn(CopySource& copy, CopyChecker& checker, std::uint64_t from, std::uint64_t to)
{
    PartOfCopy bytes(copy, from, to);
    CopyBytesGuard guarded(bytes);
    guarded.seek(from);
    ScriptReader reader(guarded, checker.reading(), kLargestCopyStatement);
    bool ended = true;
    for (Piece piece = reader.next(); piece.kind != Piece::Kind::end; piece = reader.next()) {
        ended = piece.terminated;
        if (piece.kind == Piece::Kind::lineComment)
            checker.comment(piece);
        else if (piece.terminated || to == copy.size())
            checker.statement(piece);
    }
    return ended && reader.delimiter() == ";" && !reader.endedInComment();
}

} // namespace

CheckInParts CheckInParts::forThisMachine()
{
    const unsigned processors = std::max(std::thread::hardware_concurrency(), 1u);
    return {16u << 20, 2u << 20, std::min<std::size_t>(processors - 1, 8)};
}

std::optional<CopyContents> checkInParts(CopySource& copy, const CheckInParts& parts)
{
    const std::optional<std::uint64_t> size = copy.size();
    if (parts.workers < 2 || !size || *size < parts.fromBytes)
        return std::nullopt;
    // The copy's first bytes as checking it in turn reads them first: a file that does not begin
    // as a copy is refused here, as there. The second part begins at the first INSERT in them,
    // the others about partBytes apart; the first part reads from the copy's start, the last to
    // its end.
    std::string head(std::min<std::uint64_t>(*size, 1 << 16), '\0');
    {
        PartOfCopy bytes(copy, 0, *size);
        CopyBytesGuard guarded(bytes);
        std::size_t got = 0;
        for (std::size_t read = 1; got < head.size() && read > 0; got += read)
            read = guarded.read(head.data() + got, head.size() - got);
        head.resize(got);  // nothing where the source reads only in order
    }
    constexpr std::string_view insertLine = ";\nINSERT INTO ";
    const std::size_t firstInsert = head.find(insertLine);
    if (firstInsert == std::string::npos)
        return std::nullopt;
    std::vector<std::uint64_t> starts = {0, firstInsert + 2};
    for (std::uint64_t at = starts.back() + parts.partBytes; at < *size; at = starts.back() + parts.partBytes) {
        const std::optional<std::uint64_t> start = insertLineAt(copy, at, *size, kSearchedBytes);
        if (!start)
            break;
        starts.push_back(*start);
    }
    starts.push_back(*size);
    if (starts.size() < 4)
        return std::nullopt;
    try {
        PartsAhead ahead(copy, starts, parts.workers);
        CopyChecker checker;
        const Reading plainest{};
        bool betweenStatements = checkInTurn(copy, checker, starts[0], starts[1]);
        for (std::size_t k = 1; k + 1 < starts.size(); ++k) {
            if (!betweenStatements)
                return std::nullopt;
            const CheckedPart part = ahead.take(k);
            if (!part.plain || checker.reading() != plainest || k + 2 == starts.size()) {
                betweenStatements = checkInTurn(copy, checker, starts[k], starts[k + 1]);
                continue;
            }
            for (const CheckedPart::Item& item : part.items) {
                if (item.piece.kind == Piece::Kind::lineComment)
                    checker.comment(item.piece);
                else
                    checker.countedInsert(item.piece, item.rows);
            }
        }
        return checker.finish();
    } catch (const Failure&) {
        // Told as the copy is read in turn, from its start.
        return std::nullopt;
    }
}

} // namespace copy_script

namespace {
} // namespace

CopyContents checkRegistryCopy(CopySource& source)
{
    if (std::optional<CopyContents> inParts = copy_script::checkInParts(source, copy_script::CheckInParts::forThisMachine()))
        return *inParts;
    return copy_script::checkInTurn(source);
}

CopyContents copy_script::checkInTurn(CopySource& source)
{
    copy_script::CopyBytesGuard copy(source);
    copy.rewind();
    copy_script::CopyChecker checker;
    PiecesAhead pieces(copy, checker.reading());
    for (copy_script::Piece piece = pieces.next(); piece.kind != copy_script::Piece::Kind::end; piece = pieces.next()) {
        if (piece.kind == copy_script::Piece::Kind::lineComment)
            checker.comment(piece);
        else
            checker.statement(piece);
    }
    return checker.finish();
}


CopyContents readCopySummary(CopySource& source)
{
    copy_script::CopyBytesGuard copy(source);
    constexpr std::size_t kEnds = 64 * 1024;
    const std::optional<std::uint64_t> size = copy.size();
    if (!size || *size <= 2 * kEnds)
        return checkRegistryCopy(copy);
    const auto readInto = [&](std::string& into) {
        std::size_t got = 0;
        while (got < into.size()) {
            const std::size_t read = copy.read(into.data() + got, into.size() - got);
            if (read == 0)
                break;
            got += read;
        }
        into.resize(got);
    };
    std::string head(kEnds, '\0');
    std::string tail(kEnds, '\0');
    copy.rewind();
    readInto(head);
    copy.seek(*size - kEnds);
    readInto(tail);
    tail.erase(0, tail.find('\n') + 1);  // the line the seek cut
    const std::vector<std::string> closing = copy_script::commentLines(tail, true);
    const auto summary = std::find_if(closing.begin(), closing.end(), [](const std::string& line) {
        return copy_script::parseRowSummary(line).has_value();
    });
    if (summary == closing.end())
        return checkRegistryCopy(copy);
    CopyContents contents;
    copy_script::readHeader(copy_script::commentLines(head, false), contents);
    contents.tables = *copy_script::parseRowSummary(*summary);
    contents.rowsFromSummary = true;
    return contents;
}

} // namespace provisioning
