/*
 * Checks, without a server, how statement lines are joined into one text and how a client's
 * message becomes the error text.
 */
#include "provisioning/connection/client_connection.h"
#include "provisioning/connection/statement_text.h"

#include <gtest/gtest.h>

using provisioning::joinStatementLines;

TEST(StatementText, EveryLineIsFollowedByCrLfAndKeptUnaltered)
{
    EXPECT_EQ(joinStatementLines({}), "");
    EXPECT_EQ(joinStatementLines({" USE zelmora "}), " USE zelmora \r\n");
    EXPECT_EQ(joinStatementLines({"a;  ", "", "  ?b 'x' /*!32312 c*/"}),
              "a;  \r\n\r\n  ?b 'x' /*!32312 c*/\r\n");
    // The length is given because the literal's NUL would otherwise end the string after "a".
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(joinStatementLines({withNul}), std::string("a\0b\r\n", 5));
}

TEST(ClientErrorText, TrimsBlanksAndControlCharactersOrSaysNoConnection)
{
    // A message of blanks alone counts as empty once trimmed, so it gets the no-connection text
    // too.
    const struct {
        const char* message;
        const char* text;
    } cases[] = {
        {"Unknown database 'x'", "SQL Error: Unknown database 'x'"},
        {" \t\r\nTable 'a' exists\r\n \x01", "SQL Error: Table 'a' exists"},
        {"inner  blanks\tstay", "SQL Error: inner  blanks\tstay"},
        {"", "Can not connect to SQL server"},
        {" \r\n\t", "Can not connect to SQL server"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(provisioning::clientErrorText(c.message), c.text) << c.message;
}
