// The connection against the real local server: failures of opening, statement texts as the
// server reads them, result draining, and a fresh connection after the server went away.
#include "local_server.h"
#include "loopback_capture.h"
#include "provisioning/connection/server_refusals.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/connection/failure.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace provisioning;

namespace {

std::string failureText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "(no failure)";
}

class ConnectionOnServer : public testing::Test {
protected:
    void SetUp() override { local_server::query("DROP DATABASE IF EXISTS zelmora_conn"); }
    void TearDown() override { local_server::query("DROP DATABASE IF EXISTS zelmora_conn"); }
};

} // namespace

TEST_F(ConnectionOnServer, OpeningFailsWithTheClientsMessage)
{
    struct Case {
        const char* name;
        std::function<void(ConnectionSettings&)> change;
        std::vector<std::string> texts;  // the failure's text, or its beginning where it ends in "("
        bool loginRefused = false;
    };
    // MariaDB names the socket login unix_socket, MySQL auth_socket.
    local_server::query(std::string("CREATE USER IF NOT EXISTS 'zelmora_socket'@'localhost' IDENTIFIED ")
                        + (local_server::isMySql() ? "WITH auth_socket" : "VIA unix_socket"));
    const Case cases[] = {
        {"initial database missing",
         [](auto& s) { s.database = "zelmora_no_such_db"; s.openWithoutMissingDatabase = false; },
         {"SQL Error: Unknown database 'zelmora_no_such_db'"}},
        // An unknown user is refused with the authentication plugin of an account the server
        // picks by the name's hash over the existing accounts: with a unix_socket one (1698)
        // the text has no "using password" part.
        {"login refused", [](auto& s) { s.user = "zelmora_nobody"; s.password = "x"; },
         {"SQL Error: Access denied for user 'zelmora_nobody'@'localhost' (using password: YES)",
          "SQL Error: Access denied for user 'zelmora_nobody'@'localhost'"}, true},
        // An account that logs in over the socket as its own Unix user only (1698).
        {"socket account", [](auto& s) { s.user = "zelmora_socket"; },
         {"SQL Error: Access denied for user 'zelmora_socket'@'localhost'"}, true},
        {"nothing listening", [](auto& s) { s.host = "127.0.0.1"; s.port = 1; },
         {"SQL Error: Can't connect to server on '127.0.0.1' ("}},
    };
    auto isOneOf = [](const std::string& text, const std::vector<std::string>& texts) {
        for (const auto& expected : texts)
            if (text == expected || (expected.ends_with('(') && text.starts_with(expected)))
                return true;
        return false;
    };
    for (const auto& c : cases) {
        ConnectionSettings settings = ConnectionSettings::builtIn();
        c.change(settings);
        ClientConnection connection(settings);
        const std::string opening = failureText([&] { connection.open(); });
        EXPECT_TRUE(isOneOf(opening, c.texts)) << c.name << ": " << opening;
        EXPECT_FALSE(connection.isOpen()) << c.name;
        try {
            connection.open();
        } catch (const Failure& failure) {
            EXPECT_EQ(isLoginRefused(failure), c.loginRefused) << c.name << ": " << failure.errorNumber().value_or(0);
        }
        // A later execute tries again and fails the same way.
        EXPECT_EQ(failureText([&] { connection.execute({"SELECT 1"}); }), opening) << c.name;
    }
    local_server::query("DROP USER 'zelmora_socket'@'localhost'");
}

// An account whose server asks for the password as typed (MariaDB's PAM plugin, through the
// client's `dialog` plugin): over TCP to a server without TLS our side refuses that plugin, and
// the password never crosses the loopback; with TLS it would go inside it. MySQL's community
// server has no such plugin, nor has the chroot's mariadb-server-core.
TEST_F(ConnectionOnServer, APasswordAskedForAsTypedNeverCrossesTheWire)
{
    if (local_server::isMySql())
        GTEST_SKIP() << "MySQL's community server has no plugin that asks for the password as typed";
    const bool installed =
        local_server::scalar("SELECT COUNT(*) FROM information_schema.PLUGINS WHERE PLUGIN_NAME = 'pam'") != "0";
    try {
        if (!installed)
            local_server::query("INSTALL SONAME 'auth_pam'");
    } catch (const std::runtime_error& failure) {
        GTEST_SKIP() << "the server has no PAM plugin: " << failure.what();
    }
    struct Account {
        bool uninstall;
        ~Account()
        {
            try {
                local_server::query(std::string("DROP USER IF EXISTS 'zelmora_pam'@'localhost'")
                                    + (uninstall ? "; UNINSTALL SONAME 'auth_pam'" : ""));
            } catch (const std::exception& failure) {
                ADD_FAILURE() << failure.what();
            }
        }
    } account{!installed};
    local_server::query("CREATE OR REPLACE USER 'zelmora_pam'@'localhost' IDENTIFIED VIA pam");
    const std::string password = "Pam-jelszo-" + std::to_string(std::time(nullptr));
    ConnectionSettings settings = ConnectionSettings::builtIn();
    settings.host = "127.0.0.1";
    settings.port = local_server::tcpPort();
    settings.user = "zelmora_pam";
    settings.password = password;
    std::optional<Failure> refusal;
    local_server::LoopbackCapture capture(settings.port);
    try {
        ClientConnection(settings).open();
    } catch (const Failure& failure) {
        refusal = failure;
    }
    const std::string wire = capture.finish();
    EXPECT_NE(wire.find(local_server::scalar("SELECT VERSION()")), std::string::npos) << "no greeting captured";
    EXPECT_EQ(wire.find(password), std::string::npos) << "the password crossed the wire as typed";
    ASSERT_TRUE(refusal.has_value());
    // 5010: the library's CR_PLUGIN_NOT_ALLOWED; 1045: PAM's refusal of the password inside TLS.
    EXPECT_EQ(refusal->errorNumber(), local_server::offersTls() ? 1045u : 5010u)
        << refusal->what() << "\n" << refusal->detail();
}

// Servers installed today have no database `test`: the built-in login opens without an initial
// database, also when it opens again after the server went away; where `test` exists it is
// selected as before.
TEST_F(ConnectionOnServer, TheBuiltInLoginOpensWithOrWithoutTheTestDatabase)
{
    const local_server::WithoutDatabase noTest("test");
    ClientConnection connection;
    auto selected = [&] { return connection.query({"SELECT DATABASE()"}).at(0).at(0); };
    EXPECT_EQ(selected(), std::nullopt);
    local_server::stop();
    local_server::start();
    EXPECT_THROW(connection.execute({"SELECT 1"}), Failure);  // the lost connection
    EXPECT_EQ(selected(), std::nullopt);

    local_server::query("CREATE DATABASE test");
    ClientConnection withTest;
    EXPECT_EQ(withTest.query({"SELECT DATABASE()"}).at(0).at(0), "test");
}

TEST_F(ConnectionOnServer, QueryReturnsEveryRowWithNullsAndBytesIntact)
{
    ClientConnection connection;
    const auto rows = connection.query(
        {"SELECT 1, NULL, 'árvíztűrő' UNION ALL SELECT 2, '', CONCAT('a', CHAR(0), 'b')"});
    const std::vector<ResultRow> expected = {
        {"1", std::nullopt, "árvíztűrő"},
        {"2", "", std::string("a\0b", 3)},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(connection.query({"SELECT 1 FROM DUAL WHERE 1 = 0"}).empty());
    EXPECT_TRUE(connection.query({"DO 1"}).empty());
    connection.execute({"SELECT 5"});  // nothing left unread
}

TEST_F(ConnectionOnServer, ServerReadsTerminatorsAndVersionedCommentsAsOneStatement)
{
    ClientConnection connection;
    // Twice: the second only succeeds because the versioned IF NOT EXISTS is executed.
    connection.execute({"CREATE DATABASE /*!32312 IF NOT EXISTS*/ `zelmora_conn`; "});
    connection.execute({"CREATE DATABASE /*!32312 IF NOT EXISTS*/ `zelmora_conn`; "});
    connection.execute({" USE zelmora_conn "});
    connection.execute({"drop table /*!32312 IF  EXISTS*/ `nothing_here`"});
    connection.execute({"CREATE TABLE `t` (", "  `a` int,", "  `b` varchar(5)", ");"});
    connection.execute({"INSERT INTO `t` (a,b)", "VALUES (1,\"x\");"});
    EXPECT_EQ(local_server::scalar("SELECT CONCAT(a, b) FROM zelmora_conn.t"), "1x");

    // No multi-statement mode: a second statement after the terminator is refused whole.
    try {
        connection.execute({"INSERT INTO `t` (a) VALUES (2); DROP TABLE `t`"});
        ADD_FAILURE() << "two statements were accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.errorNumber(), 1064u);
        EXPECT_TRUE(std::string(failure.what()).starts_with("SQL Error: You have an error"));
    }
    EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM zelmora_conn.t"), "1");
}

TEST_F(ConnectionOnServer, ResultsAreDrainedAndRejectionsCarryTheServerNumber)
{
    ClientConnection connection;
    connection.execute({"SELECT 1, 2 UNION SELECT 3, 4"});
    connection.execute({"SHOW DATABASES"});
    try {
        connection.execute({"DROP TABLE test.zelmora_missing_table"});
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.errorNumber(), 1051u);
        EXPECT_STREQ(failure.what(), "SQL Error: Unknown table 'test.zelmora_missing_table'");
    }
    EXPECT_TRUE(connection.isOpen());
    connection.execute({"SELECT 5"});
}

// The refusals an office meets, as this server numbers them (the text both front ends show
// adds its sentence by that number). A statement is repeated until the server refuses it.
TEST_F(ConnectionOnServer, TheRefusalsAnOfficeMeetsAreToldByTheServersNumber)
{
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::string statement;
        ServerRefusal refusal;
        int tries = 1;
    };
    ClientConnection connection;
    connection.execute({"CREATE DATABASE zelmora_conn"});
    connection.execute({"CREATE TABLE zelmora_conn.t (id INT PRIMARY KEY)"});
    connection.execute({"INSERT INTO zelmora_conn.t VALUES (1)"});
    connection.execute({"CREATE TABLE zelmora_conn.m (id INT) ENGINE=MyISAM"});
    // A table in memory of the smallest size the servers allow (16 KiB), filled by doubling.
    connection.execute({"SET SESSION max_heap_table_size = 16384"});
    connection.execute({"CREATE TABLE zelmora_conn.small (a CHAR(200)) ENGINE=MEMORY"});
    connection.execute({"INSERT INTO zelmora_conn.small VALUES ('Kővári Ödön')"});
    std::vector<Case> cases = {
        {"syntax", {}, "SELEC 1", ServerRefusal::unreadableStatement},
        {"a key twice", {}, "INSERT INTO zelmora_conn.t VALUES (1)", ServerRefusal::duplicateKey},
        {"a key twice in one statement", {}, "INSERT INTO zelmora_conn.t VALUES (2), (2)", ServerRefusal::duplicateKey},
        {"full table", {}, "INSERT INTO zelmora_conn.small SELECT a FROM zelmora_conn.small", ServerRefusal::tableFull, 20},
        {"unknown table", {}, "DROP TABLE zelmora_conn.missing", ServerRefusal::other},
    };
    // Where MySQL enforces GTID consistency (server-chroot.sh's mysql-gtid); MariaDB has no such setting.
    if (local_server::isMySql() && local_server::scalar("SELECT @@GLOBAL.enforce_gtid_consistency") == "ON")
        cases.push_back({"GTID consistency", {"START TRANSACTION", "INSERT INTO zelmora_conn.t VALUES (3)"},
                         "INSERT INTO zelmora_conn.m VALUES (1)", ServerRefusal::gtidConsistency});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& statement : c.before)
            connection.execute({statement});
        std::optional<Failure> refused;
        for (int i = 0; i < c.tries && !refused; ++i) {
            try {
                connection.execute({c.statement});
            } catch (const Failure& failure) {
                refused = failure;
            }
        }
        connection.execute({"ROLLBACK"});
        ASSERT_TRUE(refused) << "not refused";
        EXPECT_EQ(serverRefusal(*refused), c.refusal)
            << refused->what() << " (" << refused->errorNumber().value_or(0) << ")";
    }
}

TEST_F(ConnectionOnServer, AfterTheServerWentAwayTheNextCallOpensAFreshConnection)
{
    ClientConnection connection;
    connection.open();
    {
        local_server::StoppedScope stopped;
        try {
            connection.execute({"CREATE DATABASE zelmora_conn"});
            ADD_FAILURE() << "no failure with the server stopped";
        } catch (const Failure& failure) {
            EXPECT_TRUE(failure.errorNumber() == 2006u || failure.errorNumber() == 2013u)
                << failure.what();
            EXPECT_TRUE(std::string(failure.what()).starts_with("SQL Error: ")) << failure.what();
        }
        EXPECT_FALSE(connection.isOpen());
        // With the server still down, the next call fails as opening fails.
        const std::string text = failureText([&] { connection.execute({"SELECT 1"}); });
        EXPECT_TRUE(text.starts_with("SQL Error: Can't connect to local server through socket"))
            << text;
    }
    connection.execute({"CREATE DATABASE zelmora_conn"});
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(local_server::scalar("SHOW DATABASES LIKE 'zelmora\\_conn'"), "zelmora_conn");
}
