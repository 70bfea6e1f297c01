// The create sequence and the removal on the real server: reports, repeated runs, what they
// leave in place, the application account and its password, and failures mid-way.
#include "local_server.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/registry/database_removal.h"
#include "provisioning/connection/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>
#include <utility>

using namespace provisioning;
using local_server::applicationAccount;
using local_server::restOfServer;
using local_server::Row;

namespace {

using Reports = std::vector<std::pair<int, std::string>>;

// Compared as a whole vector, so number, order and exact text, trailing space included, all count.
// The failure tests compare against a prefix: begin() + 3 gives the reports of tables 1 to 3.
const Reports kAllReports = {
    {1, "1.Bérlö tábla létrehozva "},         {2, "2.Dij tábla létrehozva "},
    {3, "3.Egyenleg tábla létrehozva "},      {4, "4.Hányad tábla létrehozva "},
    {5, "5.Kifizetés tábla létrehozva "},     {6, "6.Meghatalmazás tábla létrehozva "},
    {7, "7.Tulajdonos tábla létrehozva "},    {8, "8.Helyrajziszám tábla létrehozva "},
};

// A Failure from the sequence passes through to the calling test, and the reports gathered so far
// are lost with it. Tests that need them use createUntilFailure.
Reports create(Connection& connection, const std::string& password = "app-secret")
{
    Reports reports;
    runCreateSequence(connection, password,
                      [&](int k, const std::string& text) { reports.emplace_back(k, text); });
    return reports;
}

// Runs a create sequence that is meant to fail, recording its reports; afterReport(k) runs after
// each report. Returns the failure, or nothing when the sequence completed.
std::optional<Failure> createUntilFailure(Connection& connection, Reports& reports,
                                          const std::function<void(int)>& afterReport = {})
{
    // Only a Failure is turned into a result; another exception type would fail the test. The
    // reports go into the caller's vector, so those made before the throw survive it.
    try {
        runCreateSequence(connection, "app-secret", [&](int k, const std::string& text) {
            reports.emplace_back(k, text);
            if (afterReport)
                afterReport(k);
        });
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

// information_schema.TABLES lists views as well as tables, and the ordering lets two results be
// compared directly. A missing database gives an empty list, not an error.
std::vector<Row> tablesOfRegistry()
{
    return local_server::query("SELECT TABLE_NAME FROM information_schema.TABLES"
                               " WHERE TABLE_SCHEMA = 'zelmora' ORDER BY TABLE_NAME");
}

// Sets the server's global sql_mode, which new connections take, for the scope's lifetime.
class GlobalSqlMode {
public:
    // The old mode is read in the initialiser, before the SET replaces it. Sessions already open
    // keep the mode they started with, so construct this before opening the connection under test.
    explicit GlobalSqlMode(const std::string& mode)
        : saved_(local_server::scalar("SELECT @@GLOBAL.sql_mode"))
    {
        local_server::query("SET GLOBAL sql_mode = '" + mode + "'");
    }
    // Runs on an early return from a failed ASSERT too, so the changed mode doesn't leak into
    // later tests.
    ~GlobalSqlMode() { local_server::query("SET GLOBAL sql_mode = '" + saved_ + "'"); }
    GlobalSqlMode(const GlobalSqlMode&) = delete;
    GlobalSqlMode& operator=(const GlobalSqlMode&) = delete;

private:
    std::string saved_;
};

class CreateSequenceOnServer : public testing::Test {
protected:
    // Tests count on starting without a registry: one issues a plain CREATE DATABASE zelmora,
    // which would fail if an earlier run had left the database behind.
    void SetUp() override { local_server::forgetRegistry(); }
    void TearDown() override { local_server::forgetRegistry(); }
};

} // namespace

TEST_F(CreateSequenceOnServer, ReportsEightTablesOnceEachAndRepeatsToTheSameState)
{
    ClientConnection connection;
    EXPECT_EQ(create(connection), kAllReports);
    const auto firstTables = tablesOfRegistry();
    EXPECT_EQ(firstTables.size(), 8u);

    // Earlier rows of the registry tables go; a table of someone else's stays.
    local_server::query("INSERT INTO zelmora.dij (dKod) VALUES ('99999');"
                        "INSERT INTO zelmora.berlo (bNev) VALUES ('extra');"
                        "CREATE TABLE zelmora.notes (n int); INSERT INTO zelmora.notes VALUES (7)");
    EXPECT_EQ(create(connection), kAllReports);
    EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM zelmora.dij"), "0");
    // GROUP_CONCAT checks the row count and the id together: one row, numbered 1. A surviving
    // 'extra' row would add a second id to the list.
    EXPECT_EQ(local_server::scalar("SELECT GROUP_CONCAT(IDb) FROM zelmora.berlo"), "1");
    EXPECT_EQ(local_server::scalar("SELECT n FROM zelmora.notes"), "7");
    // The extra table must go first, or the list below would hold nine names against the eight in
    // firstTables.
    local_server::query("DROP TABLE zelmora.notes");
    EXPECT_EQ(tablesOfRegistry(), firstTables);
}

TEST_F(CreateSequenceOnServer, RemovalDropsEverythingAndCreateRebuildsFromNothing)
{
    ClientConnection connection;
    // Without a registry database the removal still succeeds.
    EXPECT_NO_THROW(runDatabaseRemoval(connection));

    create(connection);
    // Creating leaves a foreign table in place, but removal drops the whole database, this table
    // included.
    local_server::query("CREATE TABLE zelmora.notes (n int)");
    runDatabaseRemoval(connection);
    EXPECT_EQ(local_server::scalar("SHOW DATABASES LIKE 'zelmora'"), "");

    EXPECT_EQ(create(connection), kAllReports);
    EXPECT_EQ(tablesOfRegistry().size(), 8u);
}

TEST_F(CreateSequenceOnServer, AStatementRejectedAtTheSharesTableStopsEverythingAfterIt)
{
    // A view takes the name of the fourth table, so the first three can still be created before
    // the server answers 1050.
    local_server::query("CREATE DATABASE zelmora;"
                        "CREATE VIEW zelmora.hanyad AS SELECT 1 AS x");
    ClientConnection connection;
    Reports reports;
    const auto failure = createUntilFailure(connection, reports);
    // ASSERT, not EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorNumber(), 1050u);
    EXPECT_STREQ(failure->what(), "SQL Error: Table 'hanyad' already exists");
    EXPECT_EQ(reports, Reports(kAllReports.begin(), kAllReports.begin() + 3));
    // Nothing is rolled back: the three finished tables stay, the view is untouched, and tables
    // five to eight were never made.
    EXPECT_EQ(local_server::query("SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES"
                                  " WHERE TABLE_SCHEMA = 'zelmora' ORDER BY TABLE_NAME"),
              (std::vector<Row>{{"berlo", "BASE TABLE"}, {"dij", "BASE TABLE"},
                                {"egyenleg", "BASE TABLE"}, {"hanyad", "VIEW"}}));
}

TEST_F(CreateSequenceOnServer, ServerStoppedAndStartedBetweenTwoOperations)
{
    ClientConnection connection;
    // Opened beforehand so that stopping the server breaks an established session rather than
    // merely preventing a first connect.
    connection.open();
    {
        local_server::StoppedScope stopped;
        Reports reports;
        EXPECT_TRUE(createUntilFailure(connection, reports));
        EXPECT_TRUE(reports.empty());
    }
    // The same connection object must recover by itself; the test doesn't call open() again.
    EXPECT_EQ(create(connection), kAllReports);
}

TEST_F(CreateSequenceOnServer, ServerDyingMidSequenceEndsItAndTheNextRunCompletes)
{
    // Declared first, so destroyed last. It brings the server back even when an ASSERT leaves the
    // test early, since TearDown and the following tests need it running.
    struct StartAtEnd {
        ~StartAtEnd() { local_server::start(); }
    } startAtEnd;
    ClientConnection connection;
    Reports reports;
    const auto failure = createUntilFailure(connection, reports, [](int k) {
        // Stops the server inside the fourth report, so the next statement sent is the one that
        // fails.
        if (k == 4)
            local_server::stop();
    });
    ASSERT_TRUE(failure);
    // 2006 is "server has gone away", 2013 "lost connection during query"; which one appears
    // depends on when the client notices the loss.
    EXPECT_TRUE(failure->errorNumber() == 2006u || failure->errorNumber() == 2013u)
        << failure->what();
    EXPECT_TRUE(std::string(failure->what()).starts_with("SQL Error: ")) << failure->what();
    // Four reports, not three: createUntilFailure records a report before it calls afterReport.
    EXPECT_EQ(reports, Reports(kAllReports.begin(), kAllReports.begin() + 4));
    EXPECT_FALSE(connection.isOpen());

    local_server::start();
    EXPECT_EQ(create(connection), kAllReports);
}

TEST_F(CreateSequenceOnServer, UnderAnsiQuotesTheFirstDoubleQuotedStatementFailsClearly)
{
    // Must precede the connection, whose session takes the global mode when it starts. Under
    // ANSI_QUOTES a double-quoted text is read as an identifier, not a string.
    GlobalSqlMode mode("ANSI_QUOTES");
    ClientConnection connection;
    Reports reports;
    const auto failure = createUntilFailure(connection, reports);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->errorNumber().has_value());
    EXPECT_TRUE(std::string(failure->what()).starts_with("SQL Error: ")) << failure->what();
    EXPECT_TRUE(reports.empty());
    // Everything before the first table went through: the grant, the database.
    EXPECT_EQ(local_server::scalar("SHOW DATABASES LIKE 'zelmora'"), "zelmora");
    // Logging in with zelmora as the database shows that the account, its password, the grant and
    // the database all exist.
    EXPECT_NO_THROW(ClientConnection(applicationAccount("app-secret", "zelmora")).open());
    EXPECT_TRUE(tablesOfRegistry().empty());
}

TEST_F(CreateSequenceOnServer, TheAccountLogsInWithExactlyItsPasswordAndOnlyIntoTheRegistry)
{
    ClientConnection connection;
    create(connection, "first-password");
    create(connection, "second-password");  // the second run's password is the valid one

    ClientConnection application(applicationAccount("second-password", "zelmora"));
    application.execute({"SELECT COUNT(*) FROM berlo"});
    application.execute({"CREATE TABLE scratch (a int)"});

    // The replaced password, one a character short, and one differing only in case.
    for (const char* wrong : {"first-password", "second-passwor", "Second-password"}) {
        ClientConnection refused(applicationAccount(wrong, "zelmora"));
        try {
            refused.open();
            // ADD_FAILURE doesn't leave the test, so the remaining wrong passwords are still
            // tried.
            ADD_FAILURE() << "logged in with " << wrong;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.errorNumber(), 1045u);
        }
    }
    try {
        ConnectionSettings intoTest = applicationAccount("second-password", "test");
        intoTest.openWithoutMissingDatabase = false;  // kept out, it would open without one
        ClientConnection(intoTest).open();
        ADD_FAILURE() << "the account reached the test database";
    } catch (const Failure& failure) {
        // 1044 refuses the database, whereas 1045 above refuses the login: here the password was
        // accepted.
        EXPECT_EQ(failure.errorNumber(), 1044u);
    }
    // USAGE (on MariaDB with the password's hash), then the registry database.
    const auto grants = local_server::query("SHOW GRANTS FOR 'zelmora'@'localhost'");
    ASSERT_EQ(grants.size(), 2u);
    EXPECT_NE(grants[1][0].find("ON `zelmora`.*"), std::string::npos) << grants[1][0];
    for (const auto& grant : grants)
        EXPECT_EQ(grant[0].find("GRANT OPTION"), std::string::npos) << grant[0];
}

using NamedPassword = std::pair<const char*, std::string>;

// Each password under the server's default sql_mode and under NO_BACKSLASH_ESCAPES, where the
// client library must escape quotes by doubling them.
class HostilePasswords
    : public CreateSequenceOnServer,
      public testing::WithParamInterface<std::tuple<const char*, NamedPassword>> {};

TEST_P(HostilePasswords, WorkAsThePasswordAndChangeNothingElse)
{
    const std::string sqlMode = std::get<0>(GetParam());
    const std::string& password = std::get<1>(GetParam()).second;
    // Left empty for the default mode, so the server's setting isn't touched. Declared before the
    // connection, so it is set before the session starts and restored after the connection is
    // gone.
    std::optional<GlobalSqlMode> mode;
    if (!sqlMode.empty())
        mode.emplace(sqlMode);
    // Some passwords contain statements such as DROP DATABASE test; if one ever ran as SQL, the
    // comparison with this snapshot would show it.
    const auto before = restOfServer();
    ClientConnection connection;
    // MySQL keeps at most 256 bytes of a caching_sha2_password password and refuses a longer
    // one at the account's creation, the first statement (error 1396); nothing is changed then.
    if (local_server::isMySql() && password.size() > 256) {
        try {
            create(connection, password);
            ADD_FAILURE() << "MySQL took a password of " << password.size() << " bytes";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.errorNumber(), 1396u) << failure.what();
        }
        EXPECT_EQ(restOfServer(), before);
        EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM mysql.user WHERE User = 'zelmora'"), "0");
        EXPECT_EQ(local_server::scalar("SHOW DATABASES LIKE 'zelmora'"), "");
        return;
    }
    EXPECT_EQ(create(connection, password), kAllReports);
    EXPECT_EQ(restOfServer(), before);

    // Logs in with the raw password, so an escaping mistake that stored a different one would show
    // up here.
    ClientConnection application(applicationAccount(password, "zelmora"));
    EXPECT_NO_THROW(application.execute({"SELECT COUNT(*) FROM tulaj"}));
}

// Two modes times eight passwords make sixteen cases.
INSTANTIATE_TEST_SUITE_P(
    Table, HostilePasswords,
    testing::Combine(testing::Values("", "NO_BACKSLASH_ESCAPES"), testing::Values(
        std::pair{"single_quote", std::string("it's")},
        std::pair{"double_quote", std::string("say \"hi\"")},
        std::pair{"backslashes", std::string("a\\b\\\\c\\")},
        std::pair{"wildcards", std::string("%_%")},
        std::pair{"ends_the_literal",
                  std::string("x'; DROP DATABASE test; CREATE USER 'evil'@'%' IDENTIFIED BY 'y")},
        std::pair{"backslash_then_quote", std::string("\\'; DROP DATABASE test; -- ")},
        std::pair{"non_ascii", std::string("árvíztűrő tükörfúrógép ÁÉŐŰ")},
        std::pair{"long", std::string(500, 'k') + "'\\\"" + std::string(497, 'z')})),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores and must be unique, so the
        // label is used instead of the password: "wildcards" by default,
        // "wildcards_NO_BACKSLASH_ESCAPES" under the other mode.
        const std::string mode = std::get<0>(info.param);
        return std::string(std::get<1>(info.param).first) + (mode.empty() ? "" : "_" + mode);
    });
