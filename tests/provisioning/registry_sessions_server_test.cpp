// Another connection uses the registry while the program runs, as the real server answers: the
// look-up names the registry application's sessions; a lock the look-up cannot see ends the
// waiting statement on the server after the session's lock wait timeout instead of freezing the
// program; and two copies of the program never hold the operation lock at once.
#include "local_server.h"
#include "provisioning/connection/server_refusals.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/registry/database_removal.h"
#include "provisioning/connection/failure.h"
#include "provisioning/registry/registry_sessions.h"
#include "provisioning/registry/registry_use.h"

#include <gtest/gtest.h>

#include <functional>

using namespace provisioning;

namespace {

constexpr const char* kPassword = "registry-sessions-test";

// Sessions that wait for a lock, ours or anyone's.
std::string sessionsWaitingForALock()
{
    return local_server::scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST"
                                " WHERE STATE LIKE 'Waiting for%lock%'");
}

class RegistrySessionsOnServer : public testing::Test {
protected:
    void SetUp() override
    {
        local_server::waitUntilNoRegistrySessions();  // earlier tests' connections
        local_server::forgetRegistry();
        runCreateSequence(connection, kPassword, [](int, const std::string&) {});
    }
    void TearDown() override { local_server::forgetRegistry(); }

    ClientConnection connection;
};

// A connection that holds the registry as another program would; statements sent in order.
struct Holder {
    const char* name;
    bool asApplication;    // the account `zelmora`; else root (the built-in login, no database)
    const char* database;  // the application's database on opening ("": none)
    std::vector<const char*> statements;
    // Found by its account or database, so on every server; else only where the server reports
    // the metadata locks it holds (MySQL).
    bool foundEverywhere;
};

void PrintTo(const Holder& holder, std::ostream* out) { *out << holder.name; }

class RegistryHolders : public RegistrySessionsOnServer, public testing::WithParamInterface<Holder> {};

} // namespace

namespace provisioning {
void PrintTo(const RegistrySession& session, std::ostream* out) { *out << session.id << "@" << session.host; }
} // namespace provisioning

TEST_P(RegistryHolders, LookUpNamesTheApplicationsSessions)
{
    const Holder& holder = GetParam();
    ClientConnection other(holder.asApplication ? local_server::applicationAccount(kPassword, holder.database)
                                                : ConnectionSettings::builtIn());
    const local_server::HolderBound bound(other);
    const std::string otherId = bound.id();
    for (const char* statement : holder.statements)
        other.query({statement});
    const std::vector<RegistrySession> found = findRegistrySessions(connection);
    other.close();
    local_server::waitUntilSessionsEnded("ID = " + otherId);  // not seen by the next case

    // MySQL reports metadata locks, so it shows any session that holds a registry table;
    // MariaDB only those with the registry as their database or logged in as its account.
    const bool visible = holder.foundEverywhere
        || connection.serverVersion().find("MariaDB") == std::string::npos;
    if (visible)
        EXPECT_EQ(found, (std::vector<RegistrySession>{{std::stoull(otherId), "localhost"}}));
    else
        EXPECT_EQ(found, std::vector<RegistrySession>{});
}

INSTANTIATE_TEST_SUITE_P(
    Holders, RegistryHolders,
    testing::Values(
        Holder{"ApplicationIdle", true, "zelmora", {"SELECT 1"}, true},
        Holder{"ApplicationTransactionAfterARead", true, "zelmora",
               {"START TRANSACTION", "SELECT COUNT(*) FROM berlo"}, true},
        Holder{"ApplicationLockTablesRead", true, "zelmora", {"LOCK TABLES berlo READ"}, true},
        Holder{"ApplicationIdleWithoutDatabase", true, "", {"SELECT COUNT(*) FROM zelmora.berlo"}, true},
        Holder{"RootIdleAfterUseZelmora", false, "", {"USE zelmora"}, true},
        Holder{"RootTransactionWithoutDatabase", false, "",
               {"START TRANSACTION", "SELECT COUNT(*) FROM zelmora.berlo"}, false}),
    [](const testing::TestParamInfo<Holder>& info) { return std::string(info.param.name); });

TEST_F(RegistrySessionsOnServer, NoOtherSessionNoneFound)
{
    ClientConnection elsewhere;  // a session of root's without the registry as its database
    elsewhere.open();
    EXPECT_EQ(findRegistrySessions(connection), std::vector<RegistrySession>{});
}

// The session's timeouts are set on every open, re-opens included.
TEST_F(RegistrySessionsOnServer, EveryOpenSetsTheLockWaitTimeout)
{
    const StatementText timeouts = {"SELECT @@SESSION.lock_wait_timeout, @@SESSION.innodb_lock_wait_timeout"};
    const ResultRow expected = {"3", "3"};
    EXPECT_EQ(connection.query(timeouts).at(0), expected);
    connection.close();
    EXPECT_EQ(connection.query(timeouts).at(0), expected) << "after a re-open";
}

// A holder the look-up cannot see on MariaDB: each operation ends with the server's lock wait
// timeout, nothing of ours stays queued on the server, and once the holder is gone the button
// works again and the registry is whole.
TEST_F(RegistrySessionsOnServer, HiddenHolderEndsTheWaitingStatementOnTheServer)
{
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"create", [&] { runCreateSequence(connection, kPassword, [](int, const std::string&) {}); }},
        {"removal", [&] { runDatabaseRemoval(connection); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        std::string holderId;
        {
            ClientConnection holder;
            const local_server::HolderBound bound(holder);
            holderId = bound.id();
            holder.query({"START TRANSACTION"});
            holder.query({"SELECT COUNT(*) FROM zelmora.berlo"});
            try {
                operation();
                ADD_FAILURE() << "the operation did not wait for the holder's lock";
            } catch (const Failure& failure) {
                EXPECT_TRUE(isLockWaitTimeout(failure)) << failure.what();
                EXPECT_STREQ(failure.what(), "SQL Error: Lock wait timeout exceeded; try restarting transaction");
            }
            EXPECT_EQ(sessionsWaitingForALock(), "0");
            EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM zelmora.berlo"), "1") << "berlo kept";
        }
        local_server::waitUntilSessionsEnded("ID = " + holderId);
        runCreateSequence(connection, kPassword, [](int, const std::string&) {});
        EXPECT_EQ(findRegistryInUse(connection), std::nullopt);
        EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM information_schema.TABLES"
                                       " WHERE TABLE_SCHEMA = 'zelmora'"),
                  "8");
    }
}

// Two copies of the program: only one holds the operation lock; it is free again once released.
TEST_F(RegistrySessionsOnServer, OperationLockIsHeldByOneConnectionAtATime)
{
    ClientConnection otherCopy;
    const local_server::HolderBound bound(otherCopy);
    {
        OperationLock first(otherCopy);
        ASSERT_TRUE(first.held());
        EXPECT_FALSE(OperationLock(connection).held());
    }
    EXPECT_TRUE(OperationLock(connection).held());
    EXPECT_TRUE(OperationLock(otherCopy).held()) << "released again";
}

namespace {

// A session of root's, without the registry as its database, that holds a table as a report
// tool would; the check before an operation changes anything must find it on every server.
struct TableHolder {
    const char* name;
    std::vector<const char*> statements;
    bool registryFree;       // the create sequence's eight tables
    bool wholeDatabaseFree;  // every table of the database, for the removal
    // berlo (MyISAM) has a trigger that writes naplo (InnoDB), whose write locks MySQL enforcing
    // GTID consistency refuses together.
    bool trigger = false;
};

class TableHolders : public RegistrySessionsOnServer, public testing::WithParamInterface<TableHolder> {};

} // namespace

// The check takes and lets go of the tables' write locks within the session's lock wait timeout:
// a table another session holds makes it false, nothing changes, no statement of ours stays
// waiting, and no lock of ours stays behind. The table of the user's own is InnoDB (the
// server's default) beside the registry's MyISAM tables; written by a trigger of berlo's, it is
// locked with berlo, and MySQL enforcing GTID consistency refuses that lock once it has it.
TEST_P(TableHolders, TablesAreFreeUnlessAnotherSessionHoldsOne)
{
    const TableHolder& holder = GetParam();
    local_server::query("CREATE TABLE zelmora.naplo (n int); INSERT INTO zelmora.naplo VALUES (1)");
    if (holder.trigger)
        local_server::query("CREATE TRIGGER zelmora.berlo_naplo AFTER INSERT ON zelmora.berlo"
                            " FOR EACH ROW INSERT INTO zelmora.naplo VALUES (NEW.IDb)");
    std::string otherId;
    {
        ClientConnection other;
        const local_server::HolderBound bound(other);
        otherId = bound.id();
        for (const char* statement : holder.statements)
            other.query({statement});
        EXPECT_EQ(registryTablesFree(connection, RegistryTables::registry), holder.registryFree);
        EXPECT_EQ(registryTablesFree(connection, RegistryTables::wholeDatabase), holder.wholeDatabaseFree);
        EXPECT_EQ(sessionsWaitingForALock(), "0");
    }
    local_server::waitUntilSessionsEnded("ID = " + otherId);
    EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM information_schema.TABLES"
                                   " WHERE TABLE_SCHEMA = 'zelmora'"),
              "9");
    EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM zelmora.berlo"), "1");
    ClientConnection next;  // waits at most the lock wait timeout for a lock we kept
    if (holder.trigger) {  // first, so that berlo's write lock is not refused with it
        EXPECT_NO_THROW(next.execute({"DROP TRIGGER zelmora.berlo_naplo"}));
    }
    for (const char* table : {"berlo", "naplo"})
        EXPECT_NO_THROW(next.query({std::string("LOCK TABLES zelmora.") + table + " WRITE"})) << table;
    EXPECT_NO_THROW(next.query({"UNLOCK TABLES"}));
}

INSTANTIATE_TEST_SUITE_P(
    Holders, TableHolders,
    testing::Values(
        TableHolder{"Nobody", {}, true, true},
        TableHolder{"ReadOutsideATransaction", {"SELECT COUNT(*) FROM zelmora.berlo"}, true, true},
        TableHolder{"TransactionAfterAReadOfBerlo",
                    {"START TRANSACTION", "SELECT COUNT(*) FROM zelmora.berlo"}, false, false},
        TableHolder{"LockTablesRead", {"LOCK TABLES zelmora.hrsz READ"}, false, false},
        TableHolder{"TransactionAfterAReadOfAnotherTable",
                    {"START TRANSACTION", "SELECT COUNT(*) FROM zelmora.naplo"}, true, false},
        TableHolder{"NobodyWithATriggerOfTheOtherKind", {}, true, true, true},
        TableHolder{"TransactionAfterAReadOfBerloWithATriggerOfTheOtherKind",
                    {"START TRANSACTION", "SELECT COUNT(*) FROM zelmora.berlo"}, false, false, true},
        TableHolder{"LockTablesReadOfTheTriggersTable", {"LOCK TABLES zelmora.naplo READ"}, false, false, true}),
    [](const testing::TestParamInfo<TableHolder>& info) { return std::string(info.param.name); });

TEST_F(RegistrySessionsOnServer, NoTablesNothingToLock)
{
    local_server::forgetRegistry();
    EXPECT_TRUE(registryTablesFree(connection, RegistryTables::registry));
    EXPECT_TRUE(registryTablesFree(connection, RegistryTables::wholeDatabase));
}
