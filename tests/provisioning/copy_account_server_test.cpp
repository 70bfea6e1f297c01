// The daily copy's account as the servers take its statements: it copies an office's registry in
// full, and may change nothing and read no other database.
#include "local_server.h"
#include "office_registry.h"
#include "text_copy_source.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/connection/failure.h"
#include "provisioning/copies/copy_check.h"
#include "provisioning/copies/copy_writer.h"
#include "provisioning/registry/copy_account.h"
#include "provisioning/registry/create_sequence.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

using namespace provisioning;

namespace {

// Quotes, a backslash, a comment sign, blanks and Hungarian letters: the option file's escaping
// and the statements' both.
const std::string kPassword = "má\"so' #l;a\\t ő-ű ";
constexpr const char* kOtherDatabase = "masolat_proba_idegen";

class CopyAccountOnServer : public testing::Test {
protected:
    void SetUp() override
    {
        local_server::forgetRegistry();
        dropOwn();
        runCreateSequence(administrator, "copy-account-test", [](int, const std::string&) {});
        local_server::query(kOfficeRows);
        // A function and an event beside the office's procedure and trigger; made by root, so
        // the copy account sees their definitions only by its grants.
        local_server::query(
            "CREATE FUNCTION zelmora.duplaja(x int) RETURNS int DETERMINISTIC RETURN x * 2;"
            "CREATE EVENT zelmora.havi_zaras ON SCHEDULE EVERY 1 MONTH DISABLE DO DELETE FROM zelmora.iratok WHERE id < 0;"
            "CREATE DATABASE " + std::string(kOtherDatabase) + ";"
            "CREATE TABLE " + std::string(kOtherDatabase) + ".titok (n int); INSERT INTO "
            + std::string(kOtherDatabase) + ".titok VALUES (1)");
        runCopyAccountSetup(administrator, kPassword);
    }
    void TearDown() override
    {
        std::remove(optionFile.c_str());
        dropOwn();
        local_server::forgetRegistry();
    }

    static void dropOwn()
    {
        local_server::query("DROP USER IF EXISTS 'zelmora_masolat'@'localhost'; DROP DATABASE IF EXISTS "
                            + std::string(kOtherDatabase));
    }

    static ConnectionSettings copyAccount(const std::string& password)
    {
        ConnectionSettings settings = ConnectionSettings::builtIn();
        settings.user = std::string(kCopyAccountUser);
        settings.password = password;
        return settings;
    }

    static std::string copyOn(Connection& connection)
    {
        std::string script;
        writeRegistryCopy(connection, [&](std::string_view piece) { script += piece; }, [](const CopyProgress&) {});
        return script;
    }

    static CopyContents checked(const std::string& copy)
    {
        TextCopySource source(copy);
        return checkRegistryCopy(source);
    }

    ClientConnection administrator;
    // The process's own: the runs against the three servers may overlap.
    std::string optionFile = testing::TempDir() + "zelmora-masolat-" + std::to_string(::getpid()) + ".cnf";
};

} // namespace

// Logged in with the option file the daily task reads, the account writes a copy that the
// restore's check accepts, holding what root's copy holds: every table with its rows, the views,
// the trigger, the function and procedure, and the event.
TEST_F(CopyAccountOnServer, CopiesTheWholeRegistryLoggedInWithItsOptionFile)
{
    std::ofstream(optionFile) << copyAccountOptionFileText(kPassword);
    ConnectionSettings settings = ConnectionSettings::builtIn();
    settings.extraOptionFile = optionFile;
    ClientConnection connection(settings);
    connection.open();
    ASSERT_EQ(connection.query({"SELECT CURRENT_USER()"}).at(0).at(0).value_or(""), "zelmora_masolat@localhost");

    const CopyContents byCopyAccount = checked(copyOn(connection));
    const CopyContents byRoot = checked(copyOn(administrator));
    EXPECT_EQ(byCopyAccount.tables, byRoot.tables);
    EXPECT_EQ(byCopyAccount.views, byRoot.views);
    EXPECT_EQ(byCopyAccount.triggers, (std::vector<std::string>{"iratok_jelzes"}));
    EXPECT_EQ(byCopyAccount.routines, byRoot.routines);
    EXPECT_EQ(byCopyAccount.routines.size(), 2u);
    EXPECT_EQ(byCopyAccount.events, (std::vector<std::string>{"havi_zaras"}));
    EXPECT_EQ(byCopyAccount.tables.size(), 10u);
}

// It may not change a row or a table of the registry, make one, grant, or read another database.
// (A write lock it may take: the servers ask LOCK TABLES and SELECT for it, and it changes nothing.)
TEST_F(CopyAccountOnServer, MayChangeNothingAndReadNoOtherDatabase)
{
    ClientConnection connection(copyAccount(kPassword));
    connection.open();
    const std::string other = kOtherDatabase;
    const char* const statements[] = {
        "INSERT INTO zelmora.berlo (bNev) VALUES ('betörő')",
        "UPDATE zelmora.berlo SET bNev = 'x'",
        "DELETE FROM zelmora.dij",
        "CREATE TABLE zelmora.uj (n int)",
        "DROP TABLE zelmora.kifiz",
        "ALTER TABLE zelmora.berlo ADD COLUMN uj int",
        "CREATE VIEW zelmora.uj_nezet AS SELECT 1",
        "CREATE PROCEDURE zelmora.uj_eljaras() SELECT 1",
        "GRANT SELECT ON zelmora.* TO 'zelmora_masolat'@'localhost'",
        "CREATE DATABASE zelmora_masolat_uj",
        "DROP DATABASE zelmora",
    };
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        EXPECT_THROW(connection.execute({statement}), Failure);
    }
    for (const std::string& read : {"SELECT * FROM " + other + ".titok", "SHOW TABLES FROM " + other,
                                    std::string("SELECT * FROM mysql.user")}) {
        SCOPED_TRACE(read);
        EXPECT_THROW(connection.query({read}), Failure);
    }
    EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM zelmora.berlo"), "4");
    EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'zelmora'"),
              "12");
}

// Set again, the account takes the new password only, and loses a right granted it since.
TEST_F(CopyAccountOnServer, SetAgainItHasTheNewPasswordAndOnlyItsOwnRights)
{
    local_server::query("GRANT INSERT ON zelmora.* TO 'zelmora_masolat'@'localhost'");
    runCopyAccountSetup(administrator, "az-uj-jelszo-9");
    ClientConnection refused(copyAccount(kPassword));
    EXPECT_THROW(refused.open(), Failure);
    ClientConnection connection(copyAccount("az-uj-jelszo-9"));
    connection.open();
    EXPECT_THROW(connection.execute({"INSERT INTO zelmora.berlo (bNev) VALUES ('betörő')"}), Failure);
    EXPECT_NO_THROW(connection.query({"SELECT COUNT(*) FROM zelmora.berlo"}));
}
