// What the two operations send, and in which order, checked on a recording stand-in for the
// connection. What the server makes of it is tested on the real server elsewhere.
#include "provisioning/connection/connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/registry/database_removal.h"
#include "provisioning/connection/failure.h"
#include "provisioning/registry/registry_schema.h"

#include <gtest/gtest.h>

#include <optional>

using namespace provisioning;

namespace {

// Each override writes to the one list, events, so a single comparison covers the order of
// statements, questions, escapes and reports alike. Executed statements go in bare, the rest with
// a word of their own, such as "query " or "report 1 ".
class RecordingConnection : public Connection {
public:
    std::vector<std::string> events;
    // Counts execute() calls alone: a query, an escape or a version request does not move it on.
    // Unset, no statement is refused.
    std::optional<std::size_t> failAtExecute;  // 0-based
    std::string version = "10.11.6-MariaDB";

    void execute(const StatementText& statement) override
    {
        // The throw comes before the push, so a refused statement leaves no event. Only one call
        // fails: with 2 set, the first two are recorded, the third throws, and a fourth would be
        // recorded again, which is how a sequence that carried on would show itself.
        if (failAtExecute && executed_++ == *failAtExecute)
            throw Failure("SQL Error: refused", 1064);
        events.push_back(joinStatementLines(statement));
    }
    std::vector<ResultRow> query(const StatementText& statement) override
    {
        events.push_back("query " + joinStatementLines(statement));
        return {};
    }
    // The row function is never called, so a reader sees an empty result.
    void forEachRow(const StatementText& statement, const std::function<void(RowView)>&) override
    {
        events.push_back("rows " + joinStatementLines(statement));
    }
    std::string serverVersion() override
    {
        events.push_back("version");
        return version;
    }
    std::string escapeString(std::string_view text) override
    {
        events.push_back("escape");
        // The brackets mark text that went through here: "secret" comes back as "<secret>", and a
        // password put into a statement unescaped would not match the expected text.
        return std::string("<").append(text).append(">");
    }
    std::unique_ptr<Connection> anotherSession() override { throw std::logic_error("no second session here"); }

    // The returned function holds a pointer to this connection, which must therefore outlive it.
    ReportFunction reporter()
    {
        return [this](int k, const std::string& text) {
            events.push_back("report " + std::to_string(k) + " " + text);
        };
    }

private:
    std::size_t executed_ = 0;
};

// Gives a literal the line ending that a one-line statement has once joined.
std::string line(const char* text) { return std::string(text) + "\r\n"; }

// Holds for the default version, 10.11.6-MariaDB, and the password "secret". The table and sample
// row texts come from the schema's own constants, so for these the tests check the place in the
// order, not the wording.
std::vector<std::string> expectedCreateEvents()
{
    return {
        "version",
        "escape",
        line("CREATE USER IF NOT EXISTS 'zelmora'@'localhost' IDENTIFIED BY '<secret>'"),
        line("ALTER USER 'zelmora'@'localhost' IDENTIFIED BY '<secret>'"),
        line("GRANT ALL PRIVILEGES ON `zelmora`.* TO 'zelmora'@'localhost'"),
        line("CREATE DATABASE /*!32312 IF NOT EXISTS*/ `zelmora`; "),
        line(" USE zelmora "),
        line("drop table /*!32312 IF  EXISTS*/ `kifiz`"),
        line("drop table /*!32312 IF  EXISTS*/ `dij`"),
        line("drop table /*!32312 IF  EXISTS*/ `egyenleg`"),
        line("drop table /*!32312 IF  EXISTS*/ `hanyad`"),
        line("drop table /*!32312 IF  EXISTS*/ `meghatalm`"),
        line("drop table /*!32312 IF  EXISTS*/ `hrsz`"),
        line("drop table /*!32312 IF  EXISTS*/ `tulaj`"),
        line("drop table /*!32312 IF  EXISTS*/ `berlo`"),
        line(" USE zelmora "),
        joinStatementLines(registry::berloTable),
        joinStatementLines(registry::berloSampleRow),
        "report 1 1.Bérlö tábla létrehozva ",
        joinStatementLines(registry::dijTable),
        "report 2 2.Dij tábla létrehozva ",
        joinStatementLines(registry::egyenlegTable),
        "report 3 3.Egyenleg tábla létrehozva ",
        joinStatementLines(registry::hanyadTable),
        joinStatementLines(registry::hanyadSampleRow),
        "report 4 4.Hányad tábla létrehozva ",
        joinStatementLines(registry::kifizTable),
        joinStatementLines(registry::kifizSampleRow),
        "report 5 5.Kifizetés tábla létrehozva ",
        joinStatementLines(registry::meghatalmTable),
        "report 6 6.Meghatalmazás tábla létrehozva ",
        joinStatementLines(registry::tulajTable),
        joinStatementLines(registry::tulajSampleRow),
        "report 7 7.Tulajdonos tábla létrehozva ",
        joinStatementLines(registry::hrszTable),
        joinStatementLines(registry::hrszSampleRow),
        "report 8 8.Helyrajziszám tábla létrehozva ",
    };
}

} // namespace

TEST(CreateSequence, SendsEveryStepInOrderWithReportsAfterTheirTables)
{
    RecordingConnection connection;
    runCreateSequence(connection, "secret", connection.reporter());
    EXPECT_EQ(connection.events, expectedCreateEvents());
}

TEST(CreateSequence, OlderServersGetTheSingleGrantForm)
{
    RecordingConnection connection;
    // Must be set before the run, since the version is the first thing asked.
    connection.version = "5.6.51";
    runCreateSequence(connection, "secret", connection.reporter());
    // Stops the test here if the list is too short for the two lookups below.
    ASSERT_GE(connection.events.size(), 4u);
    EXPECT_EQ(connection.events[2],
              line("GRANT ALL PRIVILEGES ON `zelmora`.* TO 'zelmora'@'localhost' "
                   "IDENTIFIED BY '<secret>'"));
    // One statement stands in place of three: the database follows at index 3, where the newer
    // form has it at 5, after CREATE USER, ALTER USER and GRANT.
    EXPECT_EQ(connection.events[3], line("CREATE DATABASE /*!32312 IF NOT EXISTS*/ `zelmora`; "));
}

// Whichever statement fails, the sequence stops there: nothing later is sent or reported.
TEST(CreateSequence, AFailureEndsTheSequenceAtOnce)
{
    const auto all = expectedCreateEvents();
    std::size_t statements = 0;
    // The line ending tells statements from the other events, which have none.
    for (const auto& event : all)
        statements += event.ends_with("\r\n") ? 1 : 0;

    for (std::size_t failing = 0; failing < statements; ++failing) {
        // A new connection each time, as both the event list and the count of executed statements
        // carry over between runs.
        RecordingConnection connection;
        connection.failAtExecute = failing;
        EXPECT_THROW(runCreateSequence(connection, "secret", connection.reporter()), Failure);

        std::vector<std::string> expected;
        std::size_t sent = 0;
        for (const auto& event : all) {
            // The count moves on only for statements. With failing at 0, "version" and "escape"
            // are still expected; with 3, the three user statements as well, but not CREATE
            // DATABASE.
            if (event.ends_with("\r\n") && sent++ == failing)
                break;
            expected.push_back(event);
        }
        EXPECT_EQ(connection.events, expected) << "failing statement " << failing;
    }
}

TEST(CreateSequence, RefusesAnEmptyOrNulPasswordBeforeTouchingTheServer)
{
    // The length of 3 keeps the NUL inside the string; without it the text would end at "a" and be
    // an ordinary password.
    for (const std::string& password : {std::string(), std::string("a\0b", 3)}) {
        RecordingConnection connection;
        EXPECT_THROW(runCreateSequence(connection, password, connection.reporter()), Failure);
        EXPECT_TRUE(connection.events.empty());
    }
}

TEST(DatabaseRemoval, SendsTheOneDropStatement)
{
    RecordingConnection connection;
    runDatabaseRemoval(connection);
    const std::vector<std::string> expected = {
        line("drop database /*!32312 IF  EXISTS*/ `zelmora`")};
    // Comparing the whole list also shows that removal asks for no version and escapes nothing.
    EXPECT_EQ(connection.events, expected);
}

TEST(DatabaseRemoval, RaisesTheConnectionsFailure)
{
    RecordingConnection connection;
    connection.failAtExecute = 0;
    EXPECT_THROW(runDatabaseRemoval(connection), Failure);
    EXPECT_TRUE(connection.events.empty());
}
