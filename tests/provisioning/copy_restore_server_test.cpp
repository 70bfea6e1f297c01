// The restore from a copy against the real servers: a copy written by the program's own writer
// brings back every row, view, trigger and routine, and the application account's login; a
// restore that fails or is stopped on the way, before or after the copy's tables took the
// registry's place, leaves the registry as it was and no database of its own.
#include "local_server.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/copies/copy_check.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/connection/failure.h"
#include "provisioning/connection/forwarding_connection.h"
#include "provisioning/copies/copy_writer.h"
#include "provisioning/operation/registry_operation.h"
#include "provisioning/copies/copy_restore.h"
#include "provisioning/copies/restore_parts.h"
#include "text_copy_source.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace provisioning;

namespace {

// An office's registry: edited lessees with accented text and a NULL, InnoDB tables of its own
// joined by a foreign key, with every byte value in a blob; two views, the one reading the
// other; a trigger and a procedure that run as the application account.
const char* const kOfficeRegistry = R"sql(
UPDATE zelmora.berlo SET bNev = 'Kővári Ödön', bUtca = 'O''Brien köz 2.', bMegjegyzes = NULL;
INSERT INTO zelmora.berlo (bNev, bHelyseg, bMegjegyzes) VALUES ('Szűcs Űrsula', 'Őrbottyán', 'sor1\nsor2 \\ vége');
CREATE TABLE zelmora.iratok (
  id int NOT NULL PRIMARY KEY,
  kep longblob,
  osszeg decimal(12,2)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE zelmora.iratlap (
  irat int NOT NULL,
  lap int NOT NULL,
  PRIMARY KEY (irat, lap),
  CONSTRAINT iratlap_irat FOREIGN KEY (irat) REFERENCES zelmora.iratok (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
INSERT INTO zelmora.iratok VALUES
  (1, UNHEX(CONCAT('000102030405060708090A0B0C0D0E0F', REPEAT('FF3B27225C', 40))), 12345678.91),
  (2, '', NULL), (3, NULL, -0.01);
INSERT INTO zelmora.iratlap VALUES (1, 1), (1, 2), (3, 1);
CREATE DEFINER = 'zelmora'@'localhost' VIEW zelmora.osszesito AS
  SELECT b.bNev, i.osszeg FROM zelmora.berlo b JOIN zelmora.iratok i ON i.id = b.IDb;
CREATE DEFINER = 'zelmora'@'localhost' VIEW zelmora.attekintes AS SELECT bNev FROM zelmora.osszesito;
CREATE DEFINER = 'zelmora'@'localhost' TRIGGER zelmora.iratok_jelzes BEFORE INSERT ON zelmora.iratok
  FOR EACH ROW SET NEW.osszeg = IFNULL(NEW.osszeg, 0);
CREATE DEFINER = 'zelmora'@'localhost' PROCEDURE zelmora.berlok_szama() SELECT COUNT(*) FROM zelmora.berlo;
)sql";

// The registry changed after its copy was written: rows gone, a view dropped, a table, a
// trigger and a function of the root account's added.
const char* const kLaterChanges = R"sql(
DELETE FROM zelmora.berlo WHERE bNev = 'Szűcs Űrsula';
DELETE FROM zelmora.iratlap WHERE lap = 2;
DROP VIEW zelmora.attekintes;
CREATE TABLE zelmora.uj (n int) ENGINE=MyISAM;
INSERT INTO zelmora.uj VALUES (1);
CREATE TRIGGER zelmora.uj_jelzes BEFORE INSERT ON zelmora.uj FOR EACH ROW SET NEW.n = NEW.n + 1;
CREATE FUNCTION zelmora.ketszer(n int) RETURNS int DETERMINISTIC RETURN 2 * n;
)sql";

const std::string kPassword = "új-jelszó-ő";

// Gives the answers of a user who restores: yes to the loss, a password, the copy made first;
// progress goes to onProgress.
struct Restoring : OperationFrontEnd {
    int questions = 0;
    int copies = 0;
    std::function<void(const CopyProgress&)> onProgress = [](const CopyProgress&) {};
    std::uint64_t rowsInAll = 0;

    DataLossAnswer askBeforeDataLoss(RegistryOperation operation, const RegistryInUse&) override
    {
        EXPECT_EQ(operation, RegistryOperation::restore);
        ++questions;
        return DataLossAnswer::loseData;
    }
    std::optional<std::string> applicationPassword() override { return kPassword; }
    CopyOutcome copyRegistry(Connection& connection, std::uint64_t) override
    {
        ++copies;
        writeRegistryCopy(connection, [](std::string_view) {}, [](const CopyProgress&) {});
        return {CopyOutcome::Result::made, "/nowhere/zelmora-copy.sql", {}, std::nullopt};
    }
    void report(int, const std::string&) override {}
    void restoreProgress(const CopyProgress& done, std::uint64_t rows) override
    {
        rowsInAll = rows;
        onProgress(done);
    }
};

// Forwards every call to a connection; before it sends the first statement that holds `text`,
// the server ends the connection (KILL from the administrator's own client).
class KilledBefore : public Connection {
public:
    KilledBefore(ClientConnection& connection, std::string text) : connection_(connection), text_(std::move(text)) {}

    void execute(const StatementText& statement) override
    {
        if (!killed_ && joinStatementLines(statement).find(text_) != std::string::npos) {
            killed_ = true;
            const std::string ours = connection_.query({"SELECT CONNECTION_ID()"}).at(0).at(0).value_or("");
            local_server::query("KILL " + ours);
            local_server::waitUntilSessionsEnded("ID = " + ours);
        }
        connection_.execute(statement);
    }
    std::vector<ResultRow> query(const StatementText& statement) override { return connection_.query(statement); }
    void forEachRow(const StatementText& statement, const std::function<void(RowView)>& onRow) override
    {
        connection_.forEachRow(statement, onRow);
    }
    std::string serverVersion() override { return connection_.serverVersion(); }
    std::string escapeString(std::string_view text) override { return connection_.escapeString(text); }
    std::unique_ptr<Connection> anotherSession() override { return connection_.anotherSession(); }

    bool killed() const { return killed_; }

private:
    ClientConnection& connection_;
    std::string text_;
    bool killed_ = false;
};

// Passes every call on to the real connection and keeps the text of each statement sent.
class Recording : public ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;

    void execute(const StatementText& statement) override
    {
        record(statement);
        ForwardingConnection::execute(statement);
    }
    std::vector<ResultRow> query(const StatementText& statement) override
    {
        record(statement);
        return ForwardingConnection::query(statement);
    }
    void forEachRow(const StatementText& statement, const std::function<void(RowView)>& onRow) override
    {
        record(statement);
        ForwardingConnection::forEachRow(statement, onRow);
    }

    std::vector<std::string> sent;

private:
    void record(const StatementText& statement)
    {
        std::string text;
        for (const std::string& line : statement)
            text += (text.empty() ? "" : "\n") + line;
        sent.push_back(std::move(text));
    }
};

bool applicationAccountLogsIn(const std::string& password)
{
    try {
        {
            ClientConnection application(local_server::applicationAccount(password, "zelmora"));
            application.query({"SELECT 1"});
        }
        local_server::waitUntilSessionsEnded("USER = 'zelmora'");
        return true;
    } catch (const Failure&) {
        return false;
    }
}

// The failure's text, for a test's message.
std::string textOf(const OperationOutcome& outcome)
{
    if (!outcome.failure)
        return {};
    try {
        std::rethrow_exception(outcome.failure);
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

std::string stagingDatabases()
{
    return local_server::scalar("SELECT GROUP_CONCAT(SCHEMA_NAME) FROM information_schema.SCHEMATA"
                                " WHERE SCHEMA_NAME LIKE 'zelmora\\_%'");
}

class RegistryRestoreOnServer : public testing::Test {
protected:
    void SetUp() override
    {
        local_server::forgetRegistry();
        runCreateSequence(connection, "első-jelszó", [](int, const std::string&) {});
        local_server::query(kOfficeRegistry);
        copied = local_server::registryState();
        writeRegistryCopy(connection, [&](std::string_view piece) { copy += piece; }, [](const CopyProgress&) {});
    }
    void TearDown() override
    {
        local_server::forgetRegistry();
        local_server::query("DROP DATABASE IF EXISTS zelmora_visszaallitas");
    }

    ClientConnection connection;
    std::map<std::string, std::string> copied;  // the registry as the copy holds it
    std::string copy;
};

} // namespace

// Over a registry changed since, and on a server without one: the same tables, rows (CHECKSUM
// TABLE … EXTENDED), views and triggers and routines, each running as the application account,
// whose new password logs in; the question asked only when there is data to lose.
TEST_F(RegistryRestoreOnServer, BringsBackEveryRowViewTriggerAndTheLogin)
{
    const struct {
        const char* name;
        std::function<void()> before;
        int questions;
    } cases[] = {
        {"over a changed registry", [] { local_server::query(kLaterChanges); }, 1},
        {"on a server without the registry", [] { local_server::forgetRegistry(); }, 0},
    };
    for (const auto& c : cases) {
        c.before();
        TextCopySource source(copy);
        Restoring user;
        std::vector<std::string> tablesSeen;
        user.onProgress = [&](const CopyProgress& done) {
            if (tablesSeen.empty() || tablesSeen.back() != done.table)
                tablesSeen.push_back(done.table);
        };
        const OperationOutcome outcome = runRegistryRestore(connection, source, user);
        ASSERT_EQ(outcome.ending, OperationOutcome::Ending::done) << c.name << ": " << textOf(outcome);
        EXPECT_EQ(user.questions, c.questions) << c.name;
        EXPECT_EQ(user.copies, c.questions) << c.name << ": the copy before the loss";
        ASSERT_TRUE(outcome.restored) << c.name;
        EXPECT_EQ(outcome.restored->views, (std::vector<std::string>{"osszesito", "attekintes"})) << c.name;
        EXPECT_EQ(user.rowsInAll, outcome.restored->rowsInAll()) << c.name;
        EXPECT_EQ(tablesSeen.size(), 10u) << c.name << ": the eight, iratlap and iratok";

        const auto after = local_server::registryState();
        for (const auto& [what, value] : copied)
            EXPECT_EQ(after.count(what) ? after.at(what) : "(missing)", value) << c.name << ": " << what;
        EXPECT_EQ(after.size(), copied.size()) << c.name;
        EXPECT_EQ(local_server::scalar("SELECT GROUP_CONCAT(DISTINCT DEFINER) FROM information_schema.TRIGGERS"
                                       " WHERE TRIGGER_SCHEMA = 'zelmora'"),
                  "zelmora@localhost")
            << c.name;
        EXPECT_EQ(stagingDatabases(), "NULL") << c.name;
        EXPECT_TRUE(applicationAccountLogsIn(kPassword)) << c.name;
        EXPECT_FALSE(applicationAccountLogsIn("első-jelszó")) << c.name;
        // The trigger works on the restored table, as the application account.
        local_server::query("INSERT INTO zelmora.iratok (id) VALUES (9)");
        EXPECT_EQ(local_server::scalar("SELECT osszeg FROM zelmora.iratok WHERE id = 9"), "0.00") << c.name;
        local_server::query("DELETE FROM zelmora.iratok WHERE id = 9");
    }
}

// A statement the server refuses late in the file, a table the server finds full, the user's stop, a connection lost while the
// tables fill, a view the server refuses after the copy's tables took the registry's place, and
// a connection lost there: each time the registry is as it was, tables, rows, views, triggers and
// routines, with the password it had, and no database of the restore's own is left.
TEST_F(RegistryRestoreOnServer, AFailureOrAStopOnTheWayLeavesTheRegistryAsItWas)
{
    // Rows are added below, so the copies go without their closing "-- Sorok:" line, as an
    // earlier version wrote them.
    std::string unsummed = copy;
    if (const std::size_t summary = unsummed.rfind("\n-- Sorok:"); summary != std::string::npos)
        unsummed.erase(summary + 1);
    // The last INSERT of iratok twice: its primary keys again.
    const std::size_t insert = unsummed.find("INSERT INTO `iratok`");
    const std::string twice = unsummed.substr(insert, unsummed.find(";\n", insert) + 2 - insert);
    std::string refusedLate = unsummed;
    refusedLate.insert(insert, twice);
    // The second view reads a table that is not there.
    std::string viewRefused = copy;
    const std::size_t viewEnd = viewRefused.find(";\n", viewRefused.find("VIEW `attekintes`"));
    const std::size_t from = viewRefused.rfind(" from ", viewEnd);
    viewRefused.replace(from, viewEnd - from, " from `nincs_ilyen`");
    ASSERT_EQ(refusedLate.size(), unsummed.size() + twice.size());
    // A table in memory larger than the session lets one grow: the server finds it full, as it
    // finds a table on a full disk (ER_RECORD_FILE_FULL).
    std::string memoryTable = "\nDROP TABLE IF EXISTS `memoria`;\n"
                              "CREATE TABLE `memoria` (`n` int, `t` char(200)) ENGINE=MEMORY DEFAULT CHARSET=latin1;\n"
                              "INSERT INTO `memoria` (`n`, `t`) VALUES\n(0,'x')";
    for (int k = 1; k < 2000; ++k)
        memoryTable += ",\n(" + std::to_string(k) + ",'x')";
    std::string tableFull = unsummed;
    tableFull.insert(tableFull.find("\nDROP VIEW IF EXISTS"), memoryTable + ";\n");

    const struct {
        const char* name;
        std::string copy;
        std::function<void(const CopyProgress&)> progress;
        const char* killBefore;  // the statement before which the server ends the connection
        OperationOutcome::Ending ending;
        std::optional<unsigned> errorNumber = std::nullopt;
    } cases[] = {
        {"a late statement refused", refusedLate, nullptr, nullptr, OperationOutcome::Ending::failed, 1062},
        {"a table full", tableFull, nullptr, nullptr, OperationOutcome::Ending::failed, 1114},
        {"stopped by the user", copy,
         [](const CopyProgress& done) {
             if (done.table == "iratlap")
                 throw OperationStopped();
         },
         nullptr, OperationOutcome::Ending::restoreStopped},
        {"connection lost while filling", copy, nullptr, "INSERT INTO `kifiz`", OperationOutcome::Ending::failed},
        {"a view refused after the tables moved in", viewRefused, nullptr, nullptr, OperationOutcome::Ending::failed},
        {"connection lost after the tables moved in", copy, nullptr, "VIEW `attekintes`", OperationOutcome::Ending::failed},
    };
    local_server::query(kLaterChanges);
    const auto before = local_server::registryState();
    ASSERT_NE(before.at("triggers").find("uj_jelzes"), std::string::npos);
    for (const auto& c : cases) {
        TextCopySource source(c.copy);
        Restoring user;
        if (c.progress)
            user.onProgress = c.progress;
        KilledBefore killing(connection, c.killBefore != nullptr ? c.killBefore : "(never sent)");
        connection.query({"SET SESSION max_heap_table_size = 65536"});
        const OperationOutcome outcome = runRegistryRestore(killing, source, user);
        connection.query({"SET SESSION max_heap_table_size = DEFAULT"});
        if (c.errorNumber) {
            try {
                std::rethrow_exception(outcome.failure);
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.errorNumber(), c.errorNumber) << c.name << ": " << failure.what();
            } catch (...) {
                ADD_FAILURE() << c.name << ": not the server's refusal";
            }
        }
        EXPECT_EQ(outcome.ending, c.ending) << c.name << ": " << textOf(outcome);
        EXPECT_EQ(killing.killed(), c.killBefore != nullptr) << c.name;
        EXPECT_EQ(textOf(outcome).find("sem sikerült"), std::string::npos) << c.name << ": " << textOf(outcome);
        if (c.ending == OperationOutcome::Ending::failed) {
            EXPECT_TRUE(textOf(outcome).starts_with("A visszaállítás nem sikerült. Az adatbázis olyan maradt, amilyen"
                                                    " a visszaállítás előtt volt.\n"))
                << c.name << ": " << textOf(outcome);
        }
        const auto after = local_server::registryState();
        for (const auto& [what, value] : before)
            EXPECT_EQ(after.count(what) ? after.at(what) : "(missing)", value) << c.name << ": " << what;
        EXPECT_EQ(after.size(), before.size()) << c.name;
        EXPECT_EQ(local_server::scalar("SELECT GROUP_CONCAT(ROUTINE_NAME ORDER BY ROUTINE_NAME) FROM information_schema.ROUTINES"
                                       " WHERE ROUTINE_SCHEMA = 'zelmora'"),
                  "berlok_szama,ketszer")
            << c.name;
        EXPECT_EQ(stagingDatabases(), "NULL") << c.name;
        EXPECT_TRUE(applicationAccountLogsIn("első-jelszó")) << c.name;
    }
}

// A file that differs from a real copy only in a setting that changes how the server reads text
// (or in a comment that a server skips), with a row whose hidden subquery that reading runs: the
// server does read it so, in a session of its own on a table of its own; the restore refuses the
// file and the server's accounts, databases and registry stay as they were.
TEST_F(RegistryRestoreOnServer, AFileTheServerWouldReadOtherwiseIsRefusedAndChangesNothing)
{
    std::string unsummed = copy;
    if (const std::size_t summary = unsummed.rfind("\n-- Sorok:"); summary != std::string::npos)
        unsummed.erase(summary + 1);
    const std::string hidden = "(SELECT GROUP_CONCAT(User) FROM mysql.user)";
    const struct {
        const char* name;
        std::string setting;  // sent before the row, "" for none
        std::string row;
    } cases[] = {
        {"no backslash escapes", "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'",
         "INSERT INTO `berlo` (`IDb`, `bNev`, `bUtca`) VALUES (90, 'x\\', " + hidden + ") -- ')"},
        {"gbk for the client", "SET NAMES gbk",
         "INSERT INTO `berlo` (`IDb`, `bNev`, `bUtca`) VALUES (90, '\xbf\\', " + hidden + ") -- ')"},
        {"sjis for the client", "SET character_set_client = 'sjis'",
         "INSERT INTO `berlo` (`IDb`, `bNev`, `bUtca`) VALUES (90, '\x95\\', " + hidden + ") -- ')"},
        {"big5 through the character sets' defaults", "SET NAMES 'big5', collation_connection = 'utf8mb4_bin'",
         "INSERT INTO `berlo` (`IDb`, `bNev`, `bUtca`) VALUES (90, '\xa5\\', " + hidden + ") -- ')"},
        {"a comment that a server skips", "",
         "INSERT INTO `berlo` (`IDb`, `bUtca`) VALUES (90, /*!99999 ' */ " + hidden + " /*!99999 ' */)"},
    };
    const auto accounts = [] {
        return local_server::scalar("SELECT GROUP_CONCAT(User, '@', Host, ':', authentication_string ORDER BY User, Host)"
                                    " FROM mysql.user");
    };
    const auto databases = [] {
        return local_server::scalar("SELECT GROUP_CONCAT(SCHEMA_NAME ORDER BY SCHEMA_NAME) FROM information_schema.SCHEMATA");
    };
    const auto registry = local_server::registryState();
    const std::string accountsBefore = accounts();
    const std::string databasesBefore = databases();
    for (const auto& c : cases) {
        std::string proofSession;
        {
            // The server's own reading: the subquery runs.
            ClientConnection proof;
            proofSession = proof.query({"SELECT CONNECTION_ID()"}).at(0).at(0).value_or("");
            proof.query({"USE `zelmora`"});
            proof.execute({"CREATE TEMPORARY TABLE `berlo` (`IDb` int, `bNev` varchar(100), `bUtca` varchar(2000))"
                           " DEFAULT CHARSET=utf8mb4"});
            if (!c.setting.empty())
                proof.query({c.setting});
            proof.execute({c.row});
            proof.query({"SET NAMES utf8mb4, SESSION sql_mode = ''"});
            const auto rows = proof.query({"SELECT `bUtca` FROM `berlo` WHERE `IDb` = 90"});
            ASSERT_EQ(rows.size(), 1u) << c.name;
            EXPECT_NE(rows.at(0).at(0).value_or("").find("root"), std::string::npos)
                << c.name << ": " << rows.at(0).at(0).value_or("NULL");
        }
        local_server::waitUntilSessionsEnded("ID = " + proofSession);

        std::string changed = unsummed;
        changed.insert(changed.find("\nDROP VIEW IF EXISTS"),
                       "\n" + (c.setting.empty() ? "" : c.setting + ";\n") + c.row + ";\n");
        TextCopySource source(changed);
        Restoring user;
        const OperationOutcome outcome = runRegistryRestore(connection, source, user);
        EXPECT_EQ(outcome.ending, OperationOutcome::Ending::copyRefused) << c.name << ": " << textOf(outcome);
        EXPECT_EQ(user.questions + user.copies, 0) << c.name;
        const auto after = local_server::registryState();
        for (const auto& [what, value] : registry)
            EXPECT_EQ(after.count(what) ? after.at(what) : "(missing)", value) << c.name << ": " << what;
        EXPECT_EQ(accounts(), accountsBefore) << c.name;
        EXPECT_EQ(databases(), databasesBefore) << c.name;
    }
}

// Each table's rows go in as the copy holds them, in one transaction: for a table with rows one
// START TRANSACTION, then each of the copy's INSERT statements once, as written (a multi-row
// INSERT is not split into rows), then one COMMIT; a table without rows gets no transaction.
// Counted from what reaches the server, not timed.
TEST_F(RegistryRestoreOnServer, EachTablesRowsGoInOneTransactionAsTheCopyHoldsThem)
{
    // Rows for two INSERT statements of iratok: the copy's writer ends one at about 512 KB.
    local_server::query("INSERT INTO zelmora.iratok (id, kep) VALUES (10, REPEAT('a', 200000)),"
                        " (11, REPEAT('b', 200000)), (12, REPEAT('c', 200000)), (13, REPEAT('d', 200000))");
    std::string copy;
    writeRegistryCopy(connection, [&](std::string_view piece) { copy += piece; }, [](const CopyProgress&) {});

    // What the restore must send of the copy, in its order, each statement by a short name:
    // "CREATE TABLE `t`", "START TRANSACTION", "INSERT k of `t`", "COMMIT".
    std::map<std::string, std::string> named;  // each CREATE TABLE's and INSERT's text to its name
    std::vector<std::string> expected;
    std::size_t inserts = 0;
    std::size_t multiRowInserts = 0;
    std::map<std::string, int> insertsOf;
    {
        TextCopySource source(copy);
        copy_script::CopyChecker checker;
        copy_script::ScriptReader reader(source, checker.reading());
        bool rows = false;
        const auto endRows = [&] {
            if (std::exchange(rows, false))
                expected.push_back("COMMIT");
        };
        for (auto piece = reader.next(); piece.kind != copy_script::Piece::Kind::end; piece = reader.next()) {
            if (piece.kind == copy_script::Piece::Kind::lineComment) {
                checker.comment(piece);
                continue;
            }
            const copy_script::CheckedStatement checked = checker.statement(piece);
            if (checked.kind == copy_script::StatementKind::createTable) {
                endRows();
                expected.push_back(named[piece.text] = "CREATE TABLE `" + checked.name + "`");
            } else if (checked.kind == copy_script::StatementKind::insertRows) {
                if (!std::exchange(rows, true))
                    expected.push_back("START TRANSACTION");
                const std::string name =
                    "INSERT " + std::to_string(++insertsOf[checked.name]) + " of `" + checked.name + "`";
                expected.push_back(named[piece.text] = name);
                ++inserts;
                multiRowInserts += checked.rows > 1 ? 1 : 0;
            }
        }
        endRows();
        checker.finish();
    }
    ASSERT_EQ(insertsOf["iratok"], 2) << "the copy of iratok in two INSERT statements";
    ASSERT_GE(multiRowInserts, 3u) << "berlo's, iratok's and iratlap's";

    TextCopySource source(copy);
    Recording recording(connection);
    restoreRegistryCopy(recording, source, kPassword, [](const CopyProgress&) {});
    std::vector<std::string> sent;
    std::size_t insertsSent = 0;
    for (const std::string& text : recording.sent) {
        const bool insert = text.starts_with("INSERT");
        insertsSent += insert ? 1 : 0;
        if (const auto known = named.find(text); known != named.end())
            sent.push_back(known->second);
        else if (insert || text.starts_with("CREATE TABLE"))
            sent.push_back("not in the copy: " + text.substr(0, 60));
        else if (text == "START TRANSACTION" || text == "COMMIT" || text == "BEGIN" || text == "ROLLBACK"
                 || text.starts_with("SET autocommit") || text.starts_with("SET SESSION autocommit"))
            sent.push_back(text);
    }
    EXPECT_EQ(insertsSent, inserts);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM zelmora.iratok"), "7");
    EXPECT_EQ(stagingDatabases(), "NULL");
}

// A copy large enough that its rows go in over sessions side by side: every row comes back, each
// table's rows in the order the copy holds them (a MyISAM table's order as read without ORDER
// BY), also with another table's rows amid them; a duplicate key in one session's rows and a
// stop half-way each leave the registry as it was and no database of the restore's own. Whether
// the sessions ran is seen on the server: the database of the first one exists while the rows
// go in.
TEST_F(RegistryRestoreOnServer, ALargeCopysRowsGoInSideBySideInTheCopysOrder)
{
    // The lessees doubled until the copy is over the size from which the sessions open; the
    // office's table with rows read back in an order that is not the primary key's.
    local_server::query("UPDATE zelmora.berlo SET bMegjegyzes = REPEAT('ő', 150), bUtca = CONCAT(bUtca, '  '), bAdoszam = NULL");
    for (int k = 0; k < 16; ++k)
        local_server::query("INSERT INTO zelmora.berlo (bNev, bUtca, bMegjegyzes) SELECT bNev, bUtca, bMegjegyzes"
                            " FROM zelmora.berlo");
    local_server::query("DELETE FROM zelmora.berlo WHERE IDb % 7 = 3");
    local_server::query("INSERT INTO zelmora.berlo (IDb, bNev) SELECT IDb, 'lyukba' FROM"
                        " (SELECT IDb + 1000000 AS IDb FROM zelmora.berlo ORDER BY IDb LIMIT 300) AS t");
    // bNev too, so that the rows are read from the table itself and not from the primary key.
    const auto ids = [this](const char* orderBy) {
        std::string ids;
        connection.forEachRow({std::string("SELECT IDb, bNev FROM zelmora.berlo") + orderBy},
                              [&](RowView row) { ids.append(row[0].value_or("NULL")).push_back(','); });
        return ids;
    };
    const auto naturalOrder = [&] { return ids(""); };
    const std::string order = naturalOrder();
    ASSERT_TRUE(order != ids(" ORDER BY IDb")) << "rows in the holes that the deleted ones left";
    const auto state = local_server::registryState();
    std::string large;
    writeRegistryCopy(connection, [&](std::string_view piece) { large += piece; }, [](const CopyProgress&) {});
    ASSERT_GE(large.size(), copy_script::RestoreParts::kFromCopyBytes + copy_script::RestoreParts::kPartBytes);
    std::string unsummed = large;
    unsummed.erase(unsummed.rfind("\n-- Sorok:") + 1);
    // berlo's first INSERT again before its last one: the first part's keys in the last part.
    const std::size_t first = unsummed.find("INSERT INTO `berlo`");
    const std::size_t last = unsummed.rfind("INSERT INTO `berlo`");
    std::string duplicated = unsummed;
    duplicated.insert(last, unsummed.substr(first, unsummed.find(";\n", first) + 2 - first));

    // The next table made and filled after berlo's first INSERT: the rest of berlo's rows come
    // while another table is the one being filled.
    std::string interleaved = large;
    const std::size_t nextTable = interleaved.find("\nDROP TABLE IF EXISTS `dij`;");
    const std::size_t afterIt = interleaved.find("\nDROP TABLE IF EXISTS ", nextTable + 1);
    ASSERT_TRUE(nextTable != std::string::npos && afterIt != std::string::npos && first < nextTable);
    const std::string dij = interleaved.substr(nextTable, afterIt - nextTable);
    interleaved.erase(nextTable, dij.size());
    interleaved.insert(interleaved.find(";\n", first) + 2, dij.substr(1) + "\n");

    const auto partsDatabase = [] {
        return local_server::scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '"
                                    + copy_script::RestoreParts::databaseName(0) + "'");
    };
    const struct {
        const char* name;
        std::string copy;
        bool stop;
        OperationOutcome::Ending ending;
    } cases[] = {
        {"restored", large, false, OperationOutcome::Ending::done},
        {"another table's rows amid the lessees'", interleaved, false, OperationOutcome::Ending::done},
        {"a duplicate key in a later part", duplicated, false, OperationOutcome::Ending::failed},
        {"stopped half-way", large, true, OperationOutcome::Ending::restoreStopped},
    };
    for (const auto& c : cases) {
        TextCopySource source(c.copy, 1 << 16);
        Restoring user;
        bool sessionsSeen = false;
        user.onProgress = [&](const CopyProgress& done) {
            if (done.table == "berlo" && done.tableRows > 0 && !sessionsSeen)
                sessionsSeen = partsDatabase() == "1";
            if (c.stop && done.rowsInAll > 30000)
                throw OperationStopped();
        };
        const OperationOutcome outcome = runRegistryRestore(connection, source, user);
        EXPECT_EQ(outcome.ending, c.ending) << c.name << ": " << textOf(outcome);
        EXPECT_TRUE(sessionsSeen) << c.name;
        if (c.ending == OperationOutcome::Ending::failed) {
            EXPECT_NE(textOf(outcome).find("Duplicate"), std::string::npos) << c.name << ": " << textOf(outcome);
        }
        const auto after = local_server::registryState();
        for (const auto& [what, value] : state)
            EXPECT_EQ(after.count(what) ? after.at(what) : "(missing)", value) << c.name << ": " << what;
        EXPECT_EQ(after.size(), state.size()) << c.name;
        EXPECT_TRUE(naturalOrder() == order) << c.name << ": the rows in another order";
        EXPECT_EQ(stagingDatabases(), "NULL") << c.name;
    }
}
