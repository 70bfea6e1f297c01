#include "provisioning/copies/copy_restore.h"

#include "provisioning/registry/account_grant.h"
#include "provisioning/connection/connection.h"
#include "provisioning/copies/copy_read_ahead.h"
#include "provisioning/copies/registry_programs.h"
#include "provisioning/copies/copy_check.h"
#include "provisioning/copies/restore_parts.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/connection/failure.h"
#include "provisioning/copies/sql_lexer.h"
#include "provisioning/registry/registry_use.h"
#include "provisioning/connection/result_fields.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace provisioning {
namespace {

using copy_script::CheckedStatement;
using copy_script::Piece;
using copy_script::StatementKind;

const std::string kRegistryIdentifier = quotedIdentifier("zelmora");
const std::string kStaging = quotedIdentifier(std::string(kRestoreDatabase));
// Where the registry's base tables wait while the copy's take their place: a database of their
// own, since InnoDB names foreign keys per database, so that two tables of one name never meet
// in one.
const std::string kAsideName = std::string(kRestoreDatabase) + "_regi";
const std::string kAside = quotedIdentifier(kAsideName);

// What the registry holds before the restore, read with read-only statements.
struct Registry {
    bool exists = false;
    std::vector<std::string> tables;  // base tables
    std::vector<std::string> views;
    std::vector<RegistryProgram> programs;  // made again as they were if the restore is undone
};

Registry readRegistry(Connection& connection)
{
    Registry registry;
    registry.exists = unsignedField(connection.query({"SELECT COUNT(*) FROM information_schema.SCHEMATA",
                                                      "WHERE SCHEMA_NAME = 'zelmora'"})
                                        .at(0)
                                        .at(0))
        > 0;
    for (const ResultRow& row : connection.query({"SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES",
                                                  "WHERE TABLE_SCHEMA = 'zelmora' ORDER BY TABLE_NAME"}))
        (textField(row, 1) == "VIEW" ? registry.views : registry.tables).push_back(textField(row, 0));
    registry.programs = registryPrograms(connection);
    return registry;
}

// The session settings that a copy's statements change, put back when the restore is over.
class SessionSettings {
public:
    explicit SessionSettings(Connection& connection) : connection_(connection)
    {
        const ResultRow row = connection_.query({"SELECT @@SESSION.sql_mode, @@SESSION.time_zone,",
                                                 "@@SESSION.foreign_key_checks, @@SESSION.unique_checks,",
                                                 "@@SESSION.character_set_client, @@SESSION.character_set_results,",
                                                 "@@SESSION.collation_connection"})
                                  .at(0);
        restore_ = "SET SESSION sql_mode = '" + connection_.escapeString(textField(row, 0)) + "', time_zone = '"
            + connection_.escapeString(textField(row, 1)) + "', foreign_key_checks = " + textField(row, 2)
            + ", unique_checks = " + textField(row, 3) + ", character_set_client = '"
            + connection_.escapeString(textField(row, 4)) + "', character_set_results = '"
            + connection_.escapeString(textField(row, 5)) + "', collation_connection = '"
            + connection_.escapeString(textField(row, 6)) + "'";
    }
    ~SessionSettings()
    {
        try {
            connection_.query({restore_});
        } catch (const Failure&) {
            // A lost connection took the session, and its settings, with it.
        }
    }
    SessionSettings(const SessionSettings&) = delete;
    SessionSettings& operator=(const SessionSettings&) = delete;

private:
    Connection& connection_;
    std::string restore_;
};

// The statement's text with every mention of `zelmora` as a database made the staging one's.
std::string inStaging(const std::string& text, const CheckedStatement& checked)
{
    return copy_script::inDatabase(text, checked, kStaging);
}

void send(Connection& connection, std::string text)
{
    StatementText statement;
    statement.push_back(std::move(text));
    connection.execute(statement);
}

// A view, trigger, routine or event to make once the tables are in place, or a session setting
// of the copy's: in the copy's order.
struct Deferred {
    StatementKind kind;
    std::string name;
    std::string text;
};

// One restore's state, from the staging database's making to its end; undo() puts the registry
// back from any point.
class Restore {
public:
    Restore(Connection& connection, Registry registry) : connection_(connection), before_(std::move(registry)) {}

    void stage(CopySource& copy, const std::function<void(const CopyProgress&)>& progress);
    void replace(std::string_view applicationPassword);
    void clearAway();
    void undo();

private:
    std::string asideName(std::size_t k) const;
    std::vector<std::string> tablesIn(const std::string& database);
    bool tablesMoved();
    void dropObject(StatementKind kind, const std::string& name);
    void makeMissingPrograms();
    void sendStatements(CopySource& copy, const std::function<void(const CopyProgress&)>& progress);
    void dropPartDatabases();

    Connection& connection_;
    const Registry before_;
    std::string registryDefinition_;  // the copy's CREATE DATABASE
    std::vector<std::string> newTables_;
    std::vector<Deferred> deferred_;
    std::vector<Deferred> attempted_;  // objects sent to `zelmora`, made or not
    bool renameSent_ = false;
    bool registryMade_ = false;
    bool accountMade_ = false;
};

void Restore::stage(CopySource& copy, const std::function<void(const CopyProgress&)>& progress)
{
    connection_.execute({"DROP DATABASE IF EXISTS " + kStaging});
    connection_.execute({"DROP DATABASE IF EXISTS " + kAside});
    dropPartDatabases();
    // The session the check reads the copy's first statements in.
    connection_.query({std::string(copy_script::kRestoreSessionStart)});
    sendStatements(copy, progress);
    dropPartDatabases();
}

// The copy's statements, checked again as they are read, each sent where it belongs.
void Restore::sendStatements(CopySource& copy, const std::function<void(const CopyProgress&)>& progress)
{
    // A large copy's rows go in over sessions side by side; they end before the part databases
    // are dropped, by an exception too.
    const std::optional<std::uint64_t> size = copy.size();
    copy_script::RestoreParts rows(connection_, kStaging, size && *size >= copy_script::RestoreParts::kFromCopyBytes);
    // The next statements are read and checked while the server runs this one; leaving this
    // function, by an exception too, stops that reading before anything else happens.
    copy_script::CopyReadAhead statements(copy);
    CopyProgress done;
    const auto rowsDone = [&](std::uint64_t added) {
        done.tableRows += added;
        done.rowsInAll += added;
        progress(done);
    };
    while (std::optional<copy_script::CheckedPiece> next = statements.next()) {
        Piece& piece = next->piece;
        const CheckedStatement& checked = next->checked;
        if (checked.kind != StatementKind::insertRows)
            rows.endTable(rowsDone);
        switch (checked.kind) {
        case StatementKind::sessionSetting:
            // Now for the rows, and again in its place among the objects made after the move.
            connection_.query({piece.text});
            rows.setting(piece.text);
            deferred_.push_back({checked.kind, {}, std::move(piece.text)});
            break;
        case StatementKind::createDatabase:
            registryDefinition_ = piece.text;
            send(connection_, inStaging(piece.text, checked));
            break;
        case StatementKind::useDatabase:
            connection_.query({"USE " + kStaging});
            break;
        case StatementKind::createTable:
            send(connection_, inStaging(piece.text, checked));
            newTables_.push_back(checked.name);
            rows.startTable(checked.name);
            done.table = checked.name;
            done.tableRows = 0;
            progress(done);
            break;
        case StatementKind::insertRows:
            rows.insert(std::move(piece.text), checked, rowsDone);
            break;
        case StatementKind::dropTable:
        case StatementKind::dropObject:
            break;  // the staging database starts empty; the registry's own objects are moved aside
        case StatementKind::createView:
        case StatementKind::createTrigger:
        case StatementKind::createRoutine:
        case StatementKind::createEvent:
            deferred_.push_back({checked.kind, checked.name, checked.objectText});
            break;
        }
    }
    rows.endTable(rowsDone);
}

void Restore::dropPartDatabases()
{
    for (std::size_t k = 0; k < copy_script::RestoreParts::kSessions; ++k)
        connection_.execute({"DROP DATABASE IF EXISTS " + quotedIdentifier(copy_script::RestoreParts::databaseName(k))});
}

std::string Restore::asideName(std::size_t k) const
{
    std::set<std::string> taken;
    for (const std::string& name : before_.views)
        taken.insert(copy_script::lowered(name));
    for (const std::string& name : newTables_)
        taken.insert(copy_script::lowered(name));
    for (std::size_t n = k + 1;; n += before_.views.size() + 1)
        if (const std::string name = "zelmora_regi_" + std::to_string(n); taken.count(name) == 0)
            return name;
}

void Restore::replace(std::string_view applicationPassword)
{
    if (!before_.exists) {
        registryMade_ = true;
        send(connection_, registryDefinition_);
    }
    // Names of triggers, routines and events are the database's, and MySQL moves no table with
    // triggers to another database: the registry's own go first (undo makes them again).
    for (const RegistryProgram& program : before_.programs)
        send(connection_, "DROP " + program.kind + " IF EXISTS " + kRegistryIdentifier + "." + quotedIdentifier(program.name));
    // The registry's tables and views aside, the copy's in their place, in one statement: the
    // server carries out all of it or none.
    std::string moves;
    const auto move = [&](const std::string& from, const std::string& to) {
        moves += (moves.empty() ? "" : ", ") + from + " TO " + to;
    };
    if (!before_.tables.empty())
        send(connection_, "CREATE DATABASE " + kAside);
    for (const std::string& table : before_.tables)
        move(kRegistryIdentifier + "." + quotedIdentifier(table), kAside + "." + quotedIdentifier(table));
    for (std::size_t k = 0; k < before_.views.size(); ++k)
        move(kRegistryIdentifier + "." + quotedIdentifier(before_.views[k]), kRegistryIdentifier + "." + quotedIdentifier(asideName(k)));
    for (const std::string& table : newTables_)
        move(kStaging + "." + quotedIdentifier(table), kRegistryIdentifier + "." + quotedIdentifier(table));
    if (!moves.empty()) {
        renameSent_ = true;
        send(connection_, "RENAME TABLE " + moves);
    }
    connection_.query({"USE " + kRegistryIdentifier});
    // Views, triggers, routines and events run as the application account, which must exist
    // before them (a view that reads another is checked as its definer); an existing one gets
    // its new password only once everything else stands.
    accountMade_ = unsignedField(connection_.query({"SELECT COUNT(*) FROM mysql.user",
                                                    "WHERE User = 'zelmora' AND Host = 'localhost'"})
                                     .at(0)
                                     .at(0))
        == 0;
    if (accountMade_)
        runAccountSetup(connection_, applicationPassword);
    // The copy's session settings again from the start, so that each object is read in the session
    // that the check read it in.
    connection_.query({std::string(copy_script::kRestoreSessionStart)});
    for (Deferred& statement : deferred_) {
        if (statement.kind == StatementKind::sessionSetting) {
            connection_.query({statement.text});
            continue;
        }
        attempted_.push_back({statement.kind, statement.name, {}});
        send(connection_, std::move(statement.text));
    }
    runAccountSetup(connection_, applicationPassword);
}

void Restore::clearAway()
{
    try {
        for (std::size_t k = 0; k < before_.views.size(); ++k)
            send(connection_, "DROP VIEW IF EXISTS " + kRegistryIdentifier + "." + quotedIdentifier(asideName(k)));
        connection_.execute({"DROP DATABASE IF EXISTS " + kAside});
        connection_.execute({"DROP DATABASE IF EXISTS " + kStaging});
    } catch (const Failure& failure) {
        throw Failure("A másolat visszaállt, de a korábbi adatok egy része megmaradt (" + kAsideName
                          + ", zelmora_regi_… nézetek): " + failure.what(),
                      failure.errorNumber(), failure.detail());
    }
}

std::vector<std::string> Restore::tablesIn(const std::string& database)
{
    const std::vector<ResultRow> rows = connection_.query(
        {"SELECT TABLE_NAME FROM information_schema.TABLES",
         "WHERE TABLE_SCHEMA = '" + connection_.escapeString(database) + "'"});
    std::vector<std::string> tables(rows.size());
    std::transform(rows.begin(), rows.end(), tables.begin(), [](const ResultRow& row) { return textField(row, 0); });
    return tables;
}

void Restore::dropObject(StatementKind kind, const std::string& name)
{
    const char* what = kind == StatementKind::createView ? "VIEW"
        : kind == StatementKind::createTrigger           ? "TRIGGER"
        : kind == StatementKind::createEvent             ? "EVENT"
                                                         : nullptr;
    const std::string qualified = kRegistryIdentifier + "." + quotedIdentifier(name);
    if (what != nullptr) {
        send(connection_, std::string("DROP ") + what + " IF EXISTS " + qualified);
        return;
    }
    // A routine of the copy is a function or a procedure; dropping both names is safe, since the
    // registry's own of that name were dropped before the copy's were made.
    send(connection_, "DROP FUNCTION IF EXISTS " + qualified);
    send(connection_, "DROP PROCEDURE IF EXISTS " + qualified);
}

// The registry's triggers, routines and events that the restore dropped, made again as they were.
void Restore::makeMissingPrograms()
{
    for (const RegistryProgram& program : before_.programs) {
        const std::string name = "'" + connection_.escapeString(program.name) + "'";
        const StatementText look =
            program.kind == "TRIGGER"
            ? StatementText{"SELECT 1 FROM information_schema.TRIGGERS",
                            "WHERE TRIGGER_SCHEMA = 'zelmora' AND TRIGGER_NAME = " + name}
            : program.kind == "EVENT"
            ? StatementText{"SELECT 1 FROM information_schema.EVENTS WHERE EVENT_SCHEMA = 'zelmora' AND EVENT_NAME = " + name}
            : StatementText{"SELECT 1 FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = 'zelmora'",
                            "AND ROUTINE_TYPE = '" + program.kind + "' AND ROUTINE_NAME = " + name};
        if (!connection_.query(look).empty())
            continue;
        connection_.query({"SET SESSION sql_mode = '" + connection_.escapeString(program.sqlMode) + "'"
                           + (program.collation.empty() ? "" : ", collation_connection = '" + connection_.escapeString(program.collation) + "'")
                           + (!program.timeZone ? "" : ", time_zone = '" + connection_.escapeString(*program.timeZone) + "'")});
        send(connection_, program.text);
    }
}

// Whether the RENAME TABLE took effect, from where the tables are now.
bool Restore::tablesMoved()
{
    if (!newTables_.empty())
        return tablesIn(std::string(kRestoreDatabase)).empty();
    if (!before_.tables.empty())
        return !tablesIn(kAsideName).empty();
    const std::vector<std::string> inRegistry = tablesIn("zelmora");
    return std::find(inRegistry.begin(), inRegistry.end(), asideName(0)) != inRegistry.end();
}

void Restore::undo()
{
    // What the server holds decides, not what was sent: a lost connection may have taken the
    // answer to the last statement with it.
    const bool renamed = renameSent_ && tablesMoved();
    for (auto object = attempted_.rbegin(); object != attempted_.rend(); ++object)
        dropObject(object->kind, object->name);
    if (renamed) {
        std::string moves;
        const auto move = [&](const std::string& from, const std::string& to) {
            moves += (moves.empty() ? "" : ", ") + from + " TO " + to;
        };
        for (const std::string& table : newTables_)
            move(kRegistryIdentifier + "." + quotedIdentifier(table), kStaging + "." + quotedIdentifier(table));
        for (const std::string& table : before_.tables)
            move(kAside + "." + quotedIdentifier(table), kRegistryIdentifier + "." + quotedIdentifier(table));
        for (std::size_t k = 0; k < before_.views.size(); ++k)
            move(kRegistryIdentifier + "." + quotedIdentifier(asideName(k)), kRegistryIdentifier + "." + quotedIdentifier(before_.views[k]));
        send(connection_, "RENAME TABLE " + moves);
    }
    if (before_.exists) {
        // In the registry database, so that triggers find their tables by their bare names.
        connection_.query({"USE " + kRegistryIdentifier});
        makeMissingPrograms();
    }
    connection_.execute({"DROP DATABASE IF EXISTS " + kAside});
    connection_.execute({"DROP DATABASE IF EXISTS " + kStaging});
    dropPartDatabases();
    if (registryMade_)
        connection_.execute({"DROP DATABASE IF EXISTS " + kRegistryIdentifier});
    if (accountMade_)
        connection_.execute({"DROP USER IF EXISTS 'zelmora'@'localhost'"});
}

} // namespace

void restoreRegistryCopy(Connection& connection, CopySource& copy, std::string_view applicationPassword,
                         const std::function<void(const CopyProgress&)>& progress,
                         const std::function<void()>& noMoreStops)
{
    checkApplicationPassword(applicationPassword);
    const SessionSettings session(connection);
    Restore restore(connection, readRegistry(connection));
    try {
        restore.stage(copy, progress);
        restore.replace(applicationPassword);
    } catch (const std::exception& cause) {
        if (noMoreStops)
            noMoreStops();
        try {
            restore.undo();
        } catch (const Failure& failure) {
            throw Failure("A visszaállítás megszakadt („" + std::string(cause.what())
                              + "”), és a nyilvántartás korábbi állapotát sem sikerült visszaállítani: "
                              + failure.what(),
                          failure.errorNumber(), failure.detail());
        }
        if (const auto* failure = dynamic_cast<const Failure*>(&cause))
            throw Failure("A visszaállítás nem sikerült. Az adatbázis olyan maradt, amilyen a visszaállítás előtt "
                          "volt.\n" + std::string(failure->what()),
                          failure->errorNumber(), failure->detail());
        throw;
    }
    if (noMoreStops)
        noMoreStops();
    restore.clearAway();
}

} // namespace provisioning
