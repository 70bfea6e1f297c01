// The guarded operations against the real server: the account-only answer sets up the
// application account and leaves every table, row and object of the registry as it was.
#include "local_server.h"
#include "provisioning/client_connection.h"
#include "provisioning/create_sequence.h"
#include "provisioning/failure.h"
#include "provisioning/registry_operation.h"
#include "provisioning/registry_use.h"

#include <gtest/gtest.h>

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
    RegistryCopy copyRegistry(Connection&, std::uint64_t) override
    {
        ADD_FAILURE() << "a copy was asked for";
        return {RegistryCopy::Result::stopped, {}, {}};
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
