/*
 * Checks, as plain text, the SQL that makes the program's own account and the separate copy
 * account, and the option file text that carries the copy account's password. A server's version
 * string is parsed first, and the parsed version then decides which statements are built, so a
 * misread version shows up as wrong SQL. The statements are compared in order, because later ones
 * rely on the account the earlier ones made. The remaining tests cover which passwords are
 * accepted, how new ones are generated and how option file values are quoted.
 */
#include "provisioning/registry/account_grant.h"
#include "provisioning/registry/copy_account.h"
#include "provisioning/connection/option_files.h"
#include "provisioning/connection/failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace provisioning;

namespace {

struct VersionCase {
    const char* text;
    bool mariadb;
    int major, minor, patch;
    // Also picks the statement form the test expects: three statements when true, a single GRANT
    // when false.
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
    // Branches on the row's expected value, not on what knowsAccountStatements returned, so a
    // wrong answer there cannot choose its own expectation.
    if (c.accountStatements) {
        // ASSERT, not EXPECT: the indexing below would run past the end of a shorter list.
        ASSERT_EQ(statements.size(), 3u);
        EXPECT_EQ(statements[0], StatementText{
            "CREATE USER IF NOT EXISTS 'zelmora'@'localhost' IDENTIFIED BY 'pw'"});
        // CREATE USER IF NOT EXISTS leaves an existing account's password as it was; this
        // statement sets it in both cases.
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

// The rows sit on both sides of each limit: MariaDB 10.1.48 and 10.2.0, MySQL 5.7.7 and 5.7.8. A
// "5.5.5-" before a MariaDB version is skipped, so "5.5.5-10.6.5-MariaDB-1" gives 10.6.5, while
// "5.5.68-MariaDB" keeps its own numbers. Empty text gives zeros and the older form.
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
    // The explicit length keeps the NUL inside the string; without it the string would end at
    // "ab".
    EXPECT_THROW(checkApplicationPassword(std::string("ab\0cd", 5)), Failure);
    EXPECT_NO_THROW(checkApplicationPassword("' OR 1=1; --\\\"%_ árvíztűrő"));
}

// The copy account's statements by server: made or updated with its password, its earlier rights
// taken back, reading rights on `zelmora`.*, and what shows a stored routine's definition there.
TEST(CopyAccount, ReadsTheRegistryAndTheRoutinesDefinitionsAsEachServerShowsThem)
{
    const std::string account = "'zelmora_masolat'@'localhost'";
    // Has to come before the grants, or it would take back the rights just given.
    const StatementText revoke{"REVOKE ALL PRIVILEGES, GRANT OPTION FROM " + account};
    const StatementText reads{"GRANT SELECT, LOCK TABLES, SHOW VIEW, TRIGGER, EVENT ON `zelmora`.* TO " + account};
    const std::string showCreateRoutine = "GRANT SHOW CREATE ROUTINE ON `zelmora`.* TO " + account;
    // On *.* because MySQL grants dynamic privileges such as this one only globally.
    const std::string showRoutine = "GRANT SHOW_ROUTINE ON *.* TO " + account;
    const std::string proc = "GRANT SELECT ON `mysql`.`proc` TO " + account;
    const struct {
        const char* version;
        // Empty where no further grant is expected, as for 8.0.19, whose list stays at four
        // statements.
        std::optional<std::string> routines;
    } cases[] = {
        {"10.11.6-MariaDB-0+deb12u1", proc},
        {"11.2.6-MariaDB", proc},
        {"11.3.0-MariaDB", showCreateRoutine},
        {"11.8.3-MariaDB-1", showCreateRoutine},
        {"5.5.5-11.4.2-MariaDB", showCreateRoutine},
        {"9.7.4", showRoutine},
        {"8.4.3", showRoutine},
        {"8.0.20", showRoutine},
        {"8.0.19", std::nullopt},
        {"5.7.44-log", proc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The password goes in exactly as passed, here with its quote already escaped, so escaping
        // is the caller's part.
        std::vector<StatementText> expected = {
            {"CREATE USER IF NOT EXISTS " + account + " IDENTIFIED BY 'p\\'w'"},
            {"ALTER USER " + account + " IDENTIFIED BY 'p\\'w'"}, revoke, reads};
        if (c.routines)
            expected.push_back({*c.routines});
        EXPECT_EQ(copyAccountStatements(parseServerVersion(c.version), "p\\'w"), expected);
    }
    // Before CREATE USER IF NOT EXISTS: the grant makes the account.
    EXPECT_EQ(copyAccountStatements(parseServerVersion("10.1.48-MariaDB"), "pw"),
              (std::vector<StatementText>{{"GRANT USAGE ON *.* TO " + account + " IDENTIFIED BY 'pw'"}, revoke, reads,
                                          {proc}}));
}

TEST(CopyAccount, APasswordIsNewEachTimeAndHasEveryKindOfCharacterThePoliciesAsk)
{
    std::set<std::string> seen;
    // One password could hold each kind by luck. Drawn evenly from these 74 characters, 32 would
    // lack a digit about once in a hundred times, so 200 rounds would probably expose a generator
    // that leaves it to chance.
    for (int i = 0; i < 200; ++i) {
        const std::string password = newCopyAccountPassword();
        ASSERT_EQ(password.size(), 32u);
        EXPECT_TRUE(std::any_of(password.begin(), password.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
        EXPECT_TRUE(std::any_of(password.begin(), password.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
        EXPECT_TRUE(std::any_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; }));
        EXPECT_TRUE(std::any_of(password.begin(), password.end(),
                                [](char c) { return std::string_view("-_.,:;!%+=@#").find(c) != std::string_view::npos; }));
        seen.insert(password);
    }
    // The set drops duplicates, so a single repeat would make it smaller than 200.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(OptionFileValue, QuotesAndEscapesWhatTheReadersWouldTakeOtherwise)
{
    EXPECT_EQ(optionFileValue("abc"), "\"abc\"");
    // Unquoted, the outer spaces would be trimmed and the # would start a comment.
    EXPECT_EQ(optionFileValue(" a#b;c "), "\" a#b;c \"");
    EXPECT_EQ(optionFileValue("a\"b\\c'd"), "\"a\\\"b\\\\c'd\"");
    // Line breaks become escapes, so the value stays on one line and cannot begin another option.
    EXPECT_EQ(optionFileValue("1\n2\r3\t4"), "\"1\\n2\\r3\\t4\"");
    EXPECT_EQ(copyAccountOptionFileText("pw"), "[client]\nuser=zelmora_masolat\npassword=\"pw\"\n");
}
