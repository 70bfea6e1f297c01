// The guarded operations against the real server: the account-only answer sets up the
// application account and leaves every table, row and object of the registry as it was; every
// operation, and the copy made before data is lost, works on a registry whose MyISAM table has a
// trigger that writes an InnoDB table, also where MySQL enforces GTID consistency.
#include "local_server.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/connection/failure.h"
#include "provisioning/copies/copy_writer.h"
#include "provisioning/operation/registry_operation.h"
#include "provisioning/copies/copy_restore.h"
#include "provisioning/registry/registry_use.h"
#include "text_copy_source.h"

#include <gtest/gtest.h>

#include <functional>

using namespace provisioning;

namespace {

// Answers the question as told and gives the password; a copy is never expected.
struct Answering : OperationFrontEnd {
    DataLossAnswer answer;
    std::string password;
    int questions = 0;

    Answering(DataLossAnswer given, std::string typed) : answer(given), password(std::move(typed)) {}

    DataLossAnswer askBeforeDataLoss(RegistryOperation, const RegistryInUse&) override
    {
        ++questions;
        return answer;
    }
    std::optional<std::string> applicationPassword() override { return password; }
    CopyOutcome copyRegistry(Connection&, std::uint64_t) override
    {
        ADD_FAILURE() << "a copy was asked for";
        return {CopyOutcome::Result::failed, {}, {}, std::nullopt};
    }
    void report(int, const std::string&) override {}
};

// Answers the question as told, gives the password, and writes the copy into a string.
struct Copying : OperationFrontEnd {
    DataLossAnswer answer;
    std::string password;
    std::string copy;
    int questions = 0;
    int copies = 0;

    Copying(DataLossAnswer given, std::string typed) : answer(given), password(std::move(typed)) {}

    DataLossAnswer askBeforeDataLoss(RegistryOperation, const RegistryInUse&) override
    {
        ++questions;
        return answer;
    }
    std::optional<std::string> applicationPassword() override { return password; }
    CopyOutcome copyRegistry(Connection& connection, std::uint64_t) override
    {
        ++copies;
        writeRegistryCopy(connection, [this](std::string_view piece) { copy += piece; }, [](const CopyProgress&) {});
        return {CopyOutcome::Result::made, "/nowhere/zelmora-copy.sql", {}, std::nullopt};
    }
    void report(int, const std::string&) override {}
};

bool applicationAccountLogsIn(const std::string& password)
{
    try {
        ClientConnection application(local_server::applicationAccount(password, "zelmora"));
        application.query({"SELECT 1"});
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

} // namespace

TEST(RegistryOperationOnServer, TheAccountOnlyLeavesTheRegistryAsItWasAndSetsThePassword)
{
    local_server::forgetRegistry();
    {
        ClientConnection connection;
        runCreateSequence(connection, "első-jelszó", [](int, const std::string&) {});
        // The office's records: the sample lessee edited into a real one, a table and a trigger
        // of the application's.
        local_server::query(
            "UPDATE zelmora.berlo SET bNev = 'Kővári Ödön', bUtca = 'Fő utca 12.';"
            "CREATE TABLE zelmora.naplo (n int, szoveg varchar(20)) ENGINE=InnoDB;"
            "INSERT INTO zelmora.naplo VALUES (1, 'űrlap'), (2, NULL);"
            "CREATE TRIGGER zelmora.naplo_uj BEFORE INSERT ON zelmora.naplo FOR EACH ROW SET NEW.n = NEW.n + 1");
        const auto before = local_server::registryState();

        Answering user(DataLossAnswer::accountOnly, "új-jelszó-ő");
        const OperationOutcome outcome = runRegistryOperation(connection, RegistryOperation::create, user);
        EXPECT_EQ(outcome.ending, OperationOutcome::Ending::done);
        EXPECT_EQ(outcome.operation, RegistryOperation::accountOnly);
        EXPECT_EQ(user.questions, 1);
        EXPECT_EQ(outcome.copyPath, "");
        EXPECT_EQ(local_server::registryState(), before);
    }
    EXPECT_TRUE(applicationAccountLogsIn("új-jelszó-ő"));
    EXPECT_FALSE(applicationAccountLogsIn("első-jelszó"));
    local_server::forgetRegistry();
}

// The office's records: the sample lessee edited, and every change of a lessee noted by a
// trigger of berlo (MyISAM, as the registry makes it) in a table of the office's own (InnoDB).
// MySQL enforcing GTID consistency (gtid_mode=ON, as on a replica) refuses any one statement
// that writes both kinds, and so a write lock on berlo, which takes naplo's with it.
TEST(RegistryOperationOnServer, EveryOperationWorksWhenATriggerWritesATableOfTheOtherKind)
{
    const std::string password = "új-jelszó-ő";
    const auto officeRegistry = [] {
        local_server::forgetRegistry();
        ClientConnection builder;
        runCreateSequence(builder, "első-jelszó", [](int, const std::string&) {});
        local_server::query(
            "UPDATE zelmora.berlo SET bNev = 'Kővári Ödön';"
            "CREATE TABLE zelmora.naplo (n int NOT NULL AUTO_INCREMENT PRIMARY KEY, nev varchar(80))"
            " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;"
            "INSERT INTO zelmora.naplo (nev) VALUES ('Kővári Ödön');"
            "CREATE DEFINER = 'zelmora'@'localhost' TRIGGER zelmora.berlo_naplo AFTER UPDATE ON zelmora.berlo"
            " FOR EACH ROW INSERT INTO zelmora.naplo (nev) VALUES (NEW.bNev)");
    };
    officeRegistry();
    std::string officeCopy;
    {
        ClientConnection connection;
        writeRegistryCopy(connection, [&](std::string_view piece) { officeCopy += piece; }, [](const CopyProgress&) {});
    }
    const auto office = local_server::registryState();
    const auto sample = [] { return local_server::scalar("SELECT bNev FROM zelmora.berlo"); };
    const auto databaseExists = [] {
        return local_server::scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'zelmora'");
    };

    using State = std::map<std::string, std::string>;
    const auto run = [](RegistryOperation operation) {
        return [operation](Connection& c, OperationFrontEnd& user) { return runRegistryOperation(c, operation, user); };
    };
    const struct {
        const char* name;
        DataLossAnswer answer;
        std::function<OperationOutcome(Connection&, OperationFrontEnd&)> run;
        std::function<void(const State& before)> check;  // the registry afterwards
        bool copied;       // a copy made before the change
        bool newPassword;  // the application account's, or the one it had
    } cases[] = {
        {"create", DataLossAnswer::loseData, run(RegistryOperation::create),
         [&](const State&) {
             EXPECT_EQ(sample(), "DAZA Zuduvudaderozo");
             EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM zelmora.naplo"), "2") << "the office's table kept";
         },
         true, true},
        {"account only", DataLossAnswer::accountOnly, run(RegistryOperation::create),
         [](const State& before) { EXPECT_EQ(local_server::registryState(), before); }, false, true},
        {"removal", DataLossAnswer::loseData, run(RegistryOperation::removal),
         [&](const State&) { EXPECT_EQ(databaseExists(), "0"); }, true, false},
        {"restore", DataLossAnswer::loseData,
         [&](Connection& c, OperationFrontEnd& user) {
             TextCopySource source(officeCopy);
             return runRegistryRestore(c, source, user);
         },
         [&](const State&) { EXPECT_EQ(local_server::registryState(), office); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        officeRegistry();
        // A note more since the office's copy: what the restore replaces.
        local_server::query("INSERT INTO zelmora.naplo (nev) VALUES ('Szűcs Űrsula')");
        const auto before = local_server::registryState();
        ClientConnection connection;
        Copying user(c.answer, password);
        const OperationOutcome outcome = c.run(connection, user);
        if (outcome.ending != OperationOutcome::Ending::done) {
            ADD_FAILURE() << "ended " << static_cast<int>(outcome.ending) << ": " << textOf(outcome);
            continue;
        }
        EXPECT_EQ(user.questions, 1);
        EXPECT_EQ(user.copies, c.copied ? 1 : 0);
        c.check(before);
        EXPECT_TRUE(applicationAccountLogsIn(c.newPassword ? password : "első-jelszó"));
        if (c.copied) {
            // The copy made before the change brings back the registry it was made of.
            TextCopySource source(user.copy);
            restoreRegistryCopy(connection, source, password, [](const CopyProgress&) {});
            EXPECT_EQ(local_server::registryState(), before);
        }
    }
    local_server::forgetRegistry();
}
