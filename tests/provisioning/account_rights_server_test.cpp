// An account that logs in but lacks the rights for the operations, as the real servers answer:
// it opens without the initial database it is kept out of, and the statements that come before
// anything changes (the tables' locks, the grant's first statement, the removal's drop) are
// refused for its rights, with nothing accepted, so the program may ask for an administrator.
#include "local_server.h"
#include "provisioning/connection/server_refusals.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/connection/counting_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/registry/database_removal.h"
#include "provisioning/connection/failure.h"
#include "provisioning/registry/registry_sessions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace provisioning;

namespace {

constexpr const char* kAccount = "'zelmora_korlatozott'@'localhost'";

void noReport(int, const std::string&) {}

// Reads the registry, nothing more: it sees the tables, and may not lock or drop them.
class LimitedAccount : public testing::Test {
protected:
    void SetUp() override
    {
        local_server::forgetRegistry();
        local_server::query(std::string("DROP USER IF EXISTS ") + kAccount + "; CREATE USER " + kAccount
                            + "; GRANT SELECT ON `zelmora`.* TO " + kAccount);
        ClientConnection administrator;
        runCreateSequence(administrator, "account-rights-test", noReport);
    }
    void TearDown() override
    {
        local_server::query(std::string("DROP USER IF EXISTS ") + kAccount);
        local_server::forgetRegistry();
    }

    static ConnectionSettings limited()
    {
        ConnectionSettings settings = ConnectionSettings::builtIn();
        settings.user = "zelmora_korlatozott";
        return settings;
    }
};

struct Refusal {
    const char* name;
    std::function<void(Connection&)> operation;
    unsigned errorNumber;  // the same on MariaDB 10.11 and 11.8 and MySQL 9.7
};

class RefusedBeforeAnyChange : public LimitedAccount, public testing::WithParamInterface<Refusal> {};

} // namespace

TEST_F(LimitedAccount, OpensWithoutTheInitialDatabaseItIsKeptOutOf)
{
    ConnectionSettings strict = limited();
    strict.openWithoutMissingDatabase = false;
    ClientConnection refused(strict);
    try {
        refused.open();
        ADD_FAILURE() << "opened with the database test";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.errorNumber(), 1044u);
        EXPECT_STREQ(failure.what(),
                     "SQL Error: Access denied for user 'zelmora_korlatozott'@'localhost' to database 'test'");
    }
    ClientConnection connection(limited());
    EXPECT_EQ(connection.query({"SELECT DATABASE(), CURRENT_USER()"}).at(0),
              (ResultRow{std::nullopt, "zelmora_korlatozott@localhost"}));
}

TEST_P(RefusedBeforeAnyChange, AsARightsRefusalWithNothingAccepted)
{
    const Refusal& refusal = GetParam();
    ClientConnection connection(limited());
    CountingConnection counted(connection);
    try {
        refusal.operation(counted);
        ADD_FAILURE() << "not refused";
    } catch (const Failure& failure) {
        EXPECT_TRUE(isRightsRefusal(failure)) << failure.what();
        EXPECT_EQ(failure.errorNumber(), refusal.errorNumber) << failure.what();
    }
    EXPECT_EQ(counted.accepted(), 0u);
    EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM information_schema.TABLES"
                                   " WHERE TABLE_SCHEMA = 'zelmora'"),
              "8");
    EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM zelmora.berlo"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    Statements, RefusedBeforeAnyChange,
    testing::Values(
        Refusal{"TablesLocks", [](Connection& c) { registryTablesFree(c, RegistryTables::registry); }, 1044},
        Refusal{"CreateUser", [](Connection& c) { runCreateSequence(c, "another-password", noReport); }, 1227},
        Refusal{"DropDatabase", [](Connection& c) { runDatabaseRemoval(c); }, 1044}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });
