#include "provisioning/registry/account_grant.h"
#include "provisioning/connection/failure.h"

#include <gtest/gtest.h>

using namespace provisioning;

namespace {

struct VersionCase {
    const char* text;
    bool mariadb;
    int major, minor, patch;
    bool accountStatements;
};

class ServerVersions : public testing::TestWithParam<VersionCase> {};

} // namespace

TEST_P(ServerVersions, FlavourNumbersAndGrantForm)
{
    const auto& c = GetParam();
    const ServerVersion version = parseServerVersion(c.text);
    EXPECT_EQ(version.mariadb, c.mariadb);
    EXPECT_EQ(version.major, c.major);
    EXPECT_EQ(version.minor, c.minor);
    EXPECT_EQ(version.patch, c.patch);
    EXPECT_EQ(knowsAccountStatements(version), c.accountStatements);

    const auto statements = accountGrantStatements(version, "pw");
    if (c.accountStatements) {
        ASSERT_EQ(statements.size(), 3u);
        EXPECT_EQ(statements[0], StatementText{
            "CREATE USER IF NOT EXISTS 'zelmora'@'localhost' IDENTIFIED BY 'pw'"});
        EXPECT_EQ(statements[1], StatementText{
            "ALTER USER 'zelmora'@'localhost' IDENTIFIED BY 'pw'"});
        EXPECT_EQ(statements[2], StatementText{
            "GRANT ALL PRIVILEGES ON `zelmora`.* TO 'zelmora'@'localhost'"});
    } else {
        ASSERT_EQ(statements.size(), 1u);
        EXPECT_EQ(statements[0], StatementText{
            "GRANT ALL PRIVILEGES ON `zelmora`.* TO 'zelmora'@'localhost' IDENTIFIED BY 'pw'"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerVersions,
    testing::Values(
        VersionCase{"10.11.6-MariaDB-0+deb12u1", true, 10, 11, 6, true},
        VersionCase{"5.5.5-10.6.5-MariaDB-1", true, 10, 6, 5, true},
        VersionCase{"11.4.2-MariaDB", true, 11, 4, 2, true},
        VersionCase{"10.2.0-MariaDB", true, 10, 2, 0, true},
        VersionCase{"10.1.48-MariaDB", true, 10, 1, 48, false},
        VersionCase{"5.5.68-MariaDB", true, 5, 5, 68, false},
        VersionCase{"8.0.36-0ubuntu0.22.04.1", false, 8, 0, 36, true},
        VersionCase{"9.1.0", false, 9, 1, 0, true},
        VersionCase{"5.7.8-rc", false, 5, 7, 8, true},
        VersionCase{"5.7.7-rc-log", false, 5, 7, 7, false},
        VersionCase{"5.6.51", false, 5, 6, 51, false},
        VersionCase{"4.1.22-community-nt", false, 4, 1, 22, false},
        VersionCase{"", false, 0, 0, 0, false}));

TEST(ApplicationPassword, EmptyOrNulIsRefusedAnythingElseIsAccepted)
{
    EXPECT_THROW(checkApplicationPassword(""), Failure);
    EXPECT_THROW(checkApplicationPassword(std::string("ab\0cd", 5)), Failure);
    EXPECT_NO_THROW(checkApplicationPassword("' OR 1=1; --\\\"%_ árvíztűrő"));
}
