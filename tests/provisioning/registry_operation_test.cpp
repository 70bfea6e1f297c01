// The order of checks and questions before an operation changes the server, and each way it
// stops early, on a stand-in for the connection that answers the look-ups as a server in a
// given state would and records what is sent. What the look-ups find on a real server is
// tested against the real servers elsewhere.
#include "provisioning/connection/connection.h"
#include "provisioning/connection/failure.h"
#include "provisioning/operation/registry_operation.h"
#include "provisioning/registry/registry_schema.h"
#include "provisioning/registry/registry_use.h"
#include "text_copy_source.h"

#include <mysqld_error.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace provisioning;

namespace {

// The server's state, as the look-ups see it.
struct ServerState {
    // Becomes the answer to GET_LOCK, "1" or "0". With "0" the operation never owned the lock, so
    // no "unlock" is expected after it.
    bool lockFree = true;
    bool otherSession = false;
    // Must hold two elements: the index is the number of finished probes capped at 1, and at()
    // throws on a shorter vector once a probe is over. A third probe would get the second's answer
    // again.
    std::vector<bool> tablesFree = {true, true};  // the first probe's answer, then the second's
    bool inUse = false;                          // a trigger of the application's in `zelmora`
    // While this is set every execute() throws with the number, not just the first, and the
    // refused statement leaves no event.
    std::optional<unsigned> refuseExecute;       // the error number of the first change
};

// Answers the look-ups from the state; records them by what they look for ("lock", "sessions",
// "probe", "in use"), and each statement sent with execute() as "change <its first line>".
class ScriptedServer : public Connection {
public:
    // The events are held by reference and shared with the ScriptedUser of the same test, so one
    // list shows how server look-ups and user questions interleave. The vector must outlive both.
    explicit ScriptedServer(ServerState state, std::vector<std::string>& events)
        : state_(std::move(state)), events_(events) {}

    void execute(const StatementText& statement) override
    {
        // Thrown before the event is pushed, so a "change" event means an accepted statement and
        // changes() stays 0 after a refusal.
        if (state_.refuseExecute)
            throw Failure("SQL Error: refused", *state_.refuseExecute);
        // Keeps the first line alone, so the statement must have at least one, and an expectation
        // on a longer statement can compare no more than that line.
        events_.push_back("change " + statement.front());
    }
    // Picks the answer by a piece of the SQL text, and the first match wins, so a new look-up has
    // to be placed before any broader test that its text would also satisfy. Reworded SQL in the
    // operation can fall through to sampleRowOf(), which fails the test. Some look-ups are
    // answered without an event and so do not appear in the expected lists.
    std::vector<ResultRow> query(const StatementText& statement) override
    {
        const std::string text = joinStatementLines(statement);
        const auto has = [&](const char* part) { return text.find(part) != std::string::npos; };
        if (has("GET_LOCK"))
            return record("lock", {{state_.lockFree ? "1" : "0"}});
        if (has("RELEASE_LOCK"))
            return record("unlock", {{"1"}});
        // No rows means no holder is named. No event is recorded, so the expected lists do not
        // mention this look-up.
        if (has("metadata_locks"))
            return {};
        if (has("information_schema.PROCESSLIST")) {
            // The host carries the client's port, as PROCESSLIST shows it. The ordering test
            // expects the session back as 42 and "iroda-pc2", so the operation has to cut ":51234"
            // off.
            if (state_.otherSession)
                return record("sessions", {{"42", "iroda-pc2:51234"}});
            return record("sessions", {});
        }
        // The listing of tables is what stands for a probe in the events. The LOCK TABLES that
        // follows is not recorded, so a probe that is refused still shows as one "probe".
        if (has("SELECT TABLE_NAME FROM information_schema.TABLES"))
            return record("probe", registryTables());
        // "UNLOCK TABLES" contains "LOCK TABLES", so without the second condition a release would
        // be taken for another attempt at the locks.
        if (has("LOCK TABLES") && !has("UNLOCK")) {
            // With {true, false} the first probe reads element 0 and succeeds; its UNLOCK TABLES
            // raises probes_ to 1, and the next probe reads element 1 and is refused.
            const bool free = state_.tablesFree.at(std::min<std::size_t>(probes_, 1));
            if (!free)
                throw Failure("SQL Error: Lock wait timeout exceeded", ER_LOCK_WAIT_TIMEOUT);
            return {};
        }
        if (has("UNLOCK TABLES")) {
            // Counted at the release and not at the lock, so several LOCK TABLES statements within
            // one probe get the same answer.
            ++probes_;
            return {};
        }
        // Told apart from the probe's listing by the second column in the select list; both get
        // the same rows.
        if (has("SELECT TABLE_NAME, TABLE_TYPE"))
            return record("in use", registryTables());
        // What a restore reads of the registry and its session before it changes anything.
        if (has("SELECT TRIGGER_NAME") || has("SELECT ROUTINE_NAME") || has("SELECT EVENT_NAME") || has("USE ")
            || text.starts_with("SET "))
            return {};
        if (has("information_schema.SCHEMATA") || has("mysql.user"))
            return {{"1"}};
        if (has("@@SESSION.sql_mode"))
            return {{"", "SYSTEM", "1", "1", "utf8mb4", "utf8mb4", "utf8mb4_general_ci"}};
        // The trigger is the one thing that makes this registry count as in use. Tables, columns,
        // row counts and sample rows are answered from the registry's own schema, so they match
        // the sample exactly.
        if (has("information_schema.TRIGGERS"))
            return {{state_.inUse ? "1" : "0"}};
        if (has("information_schema.COLUMNS"))
            return sampleColumns();
        if (has("COUNT(*)"))
            return counts();
        // Whatever is left is taken for a read of sample rows; text that is not one is reported as
        // a test failure instead of passing with an empty answer.
        return sampleRowOf(text);
    }
    // Hands over no rows and never calls the callback. No expected list holds "copy reads", so a
    // read of this kind before the first change would fail the comparison.
    void forEachRow(const StatementText&, const std::function<void(RowView)>&) override
    {
        events_.push_back("copy reads");
    }
    std::string serverVersion() override { return "10.11.6-MariaDB"; }
    // Returns the text unchanged, which is enough while the test passwords hold no quote or
    // backslash, and lets the expected account statements show the password as typed.
    std::string escapeString(std::string_view text) override { return std::string(text); }
    std::unique_ptr<Connection> anotherSession() override { throw std::logic_error("no second session here"); }

private:
    // Notes the event and passes the rows through, so that a look-up can be recorded and answered
    // in one return.
    std::vector<ResultRow> record(const char* what, std::vector<ResultRow> rows)
    {
        events_.emplace_back(what);
        return rows;
    }
    static std::vector<ResultRow> registryTables()
    {
        std::vector<ResultRow> rows;
        for (const auto& table : registry::kTables)
            rows.push_back({std::string(table.name), "BASE TABLE"});
        return rows;
    }
    static std::vector<ResultRow> sampleColumns()
    {
        std::vector<ResultRow> rows;
        // findShape() is dereferenced unchecked here and in sampleRowOf(), so a table added to
        // kTables needs a shape as well.
        for (const auto& table : registry::kTables)
            for (const auto column : registry::findShape(table.name)->columns)
                rows.push_back({std::string(table.name), std::string(column)});
        return rows;
    }
    // One row for each table: its position in kTables, then its number of sample rows. The
    // position ties a count to its table, so a third table with 5 sample rows would be answered as
    // "2", "5".
    static std::vector<ResultRow> counts()
    {
        std::vector<ResultRow> rows;
        for (std::size_t k = 0; k < registry::kTables.size(); ++k)
            rows.push_back({std::to_string(k), std::to_string(registry::kTables[k].sampleRows)});
        return rows;
    }
    // The sample rows of the table that "SELECT ... FROM `zelmora`.`t` LIMIT n" reads.
    static std::vector<ResultRow> sampleRowOf(const std::string& text)
    {
        // For berlo the text looked for is `zelmora`.`berlo` LIMIT, with the schema and both pairs
        // of backticks, so a table whose name merely contains another's is not mistaken for it.
        for (const auto& table : registry::kTables)
            if (text.find("`zelmora`." + quotedIdentifier(std::string(table.name)) + " LIMIT") != std::string::npos) {
                std::vector<ResultRow> rows;
                // All the sample rows are returned; the number after LIMIT in the query is not
                // applied.
                for (const auto& sample : registry::findShape(table.name)->sampleRows)
                    rows.emplace_back(sample.begin(), sample.end());
                return rows;
            }
        // ADD_FAILURE does not end the test, so the operation goes on with an empty answer and
        // later expectations may fail as a consequence. This message is the one to read first.
        ADD_FAILURE() << "unexpected query: " << text;
        return {};
    }

    ServerState state_;
    std::vector<std::string>& events_;
    // Probes finished so far, counted by UNLOCK TABLES; selects the element of tablesFree.
    std::size_t probes_ = 0;
};

// The user's part: answers as told and records each question ("ask", "password", "copy").
struct ScriptedUser : OperationFrontEnd {
    std::vector<std::string>& events;
    // Declines if the question is put. A test on a registry that is not in use can leave it as it
    // is, since the operation then goes ahead without asking.
    DataLossAnswer answer = DataLossAnswer::keepData;
    // An empty optional stands for a user who gives no password, which is expected to end the
    // operation as declined.
    std::optional<std::string> password = "jelszó-ő";
    CopyOutcome copy{CopyOutcome::Result::made, "/copies/zelmora-2026-12-16-1200.sql", {}, std::nullopt};
    // Thrown out of copyRegistry(), which is expected to end as failed with the exception kept. A
    // copy that returns Result::failed is a different path and ends as copyFailed with its text.
    std::optional<Failure> copyRefusal;
    bool copyStopped = false;  // the user stops the copy

    explicit ScriptedUser(std::vector<std::string>& recorded) : events(recorded) {}

    DataLossAnswer askBeforeDataLoss(RegistryOperation, const RegistryInUse&) override
    {
        events.emplace_back("ask");
        return answer;
    }
    std::optional<std::string> applicationPassword() override
    {
        events.emplace_back("password");
        return password;
    }
    CopyOutcome copyRegistry(Connection&, std::uint64_t) override
    {
        // Recorded before either throw, so the expected lists show "copy" for a stopped or refused
        // copy too.
        events.emplace_back("copy");
        if (copyRefusal)
            throw *copyRefusal;
        if (copyStopped)
            throw OperationStopped();
        return copy;
    }
    // An empty text means the label is cleared: report(3, "") becomes "report 3 cleared", and any
    // other text becomes "report 3". The wording itself is not kept.
    void report(int k, const std::string& text) override
    {
        events.push_back("report " + std::to_string(k) + (text.empty() ? " cleared" : ""));
    }
};

using Ending = OperationOutcome::Ending;

// What was sent before the first change, and how many changes were sent.
std::vector<std::string> beforeTheChange(const std::vector<std::string>& events)
{
    const auto change = std::find_if(events.begin(), events.end(),
                                     [](const std::string& e) { return e.starts_with("change "); });
    // When nothing was changed, find_if gives end() and the whole list comes back, which is why
    // the expected lists of declined and stopped cases run on to "unlock" while those of finished
    // ones do not.
    return {events.begin(), change};
}

std::size_t changes(const std::vector<std::string>& events)
{
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [](const std::string& e) { return e.starts_with("change "); }));
}

// How the user's copy before the change ends.
enum class Copying { made, stopped, failed };

// One row of the ordering test: the server's state and the user's behaviour going in, then the
// ending, the events up to the first change and the number of changes expected.
struct Case {
    const char* name;
    RegistryOperation operation;
    ServerState server;
    DataLossAnswer answer;
    std::optional<std::string> password;
    Copying copy;
    Ending ending;
    std::vector<std::string> expectedBeforeChange;
    // Statements accepted by execute(). The 27 of a create include the three account statements
    // that the account-only answer sends alone.
    std::size_t expectedChanges;
};

const Copying made = Copying::made;
const std::optional<std::string> given = "jelszó-ő";
ServerState inUse()
{
    ServerState state;
    state.inUse = true;
    return state;
}
// Works on its own copy of the state, so a case can vary inUse() in place. The plain function
// pointer accepts a lambda only if it captures nothing.
ServerState with(ServerState state, void (*change)(ServerState&))
{
    change(state);
    return state;
}

} // namespace

// Runs each case on a fresh server and user that write into one event list. Comparing the list up
// to the first change fixes the order of the checks, and also shows that nothing was reported or
// read beyond them before the change.
TEST(RegistryOperation, ChecksAskAndCopyInOrderAndChangeNothingBeforeTheAnswer)
{
    using enum DataLossAnswer;
    const auto create = RegistryOperation::create;
    const auto removal = RegistryOperation::removal;
    const std::vector<std::string> upToTheQuestion = {"lock", "sessions", "probe", "in use", "ask"};
    // Appends to a copy of the common beginning: then({"unlock"}) gives lock, sessions, probe, in
    // use, ask, unlock.
    const auto then = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = upToTheQuestion;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    // The two sample-only cases carry keepData, which would decline if it were asked for; ending
    // as done shows that the question was never put. The cases that destroy data end their list
    // with a second "probe", because a holder may have arrived while the user was answering or the
    // copy was being written. The account-only ones touch no table and do without it.
    const Case cases[] = {
        {"create, the sample only: no question, no copy", create, {}, keepData, given, made,
         Ending::done, {"lock", "sessions", "probe", "in use", "password", "probe"}, 27},
        {"removal, the sample only", removal, {}, keepData, given, made,
         Ending::done, {"lock", "sessions", "probe", "in use", "probe"}, 1},
        {"create in use, Igen: password, copy, probe again", create, inUse(), loseData, given, made,
         Ending::done, then({"password", "copy", "probe"}), 27},
        {"removal in use, Igen: copy, probe again", removal, inUse(), loseData, given, made,
         Ending::done, then({"copy", "probe"}), 1},
        {"create in use, the account only: no copy, no probe", create, inUse(), accountOnly, given, made,
         Ending::done, then({"password"}), 3},
        {"removal in use, the account only is no answer there", removal, inUse(), accountOnly, given, made,
         Ending::declined, then({"unlock"}), 0},
        {"create in use, Nem", create, inUse(), keepData, given, made,
         Ending::declined, then({"unlock"}), 0},
        {"removal in use, Nem", removal, inUse(), keepData, given, made,
         Ending::declined, then({"unlock"}), 0},
        {"create in use, no password", create, inUse(), loseData, std::nullopt, made,
         Ending::declined, then({"password", "unlock"}), 0},
        {"account only, no password", create, inUse(), accountOnly, std::nullopt, made,
         Ending::declined, then({"password", "unlock"}), 0},
        {"create in use, the copy stopped", create, inUse(), loseData, given, Copying::stopped,
         Ending::copyStopped, then({"password", "copy", "unlock"}), 0},
        {"removal in use, the copy failed", removal, inUse(), loseData, given, Copying::failed,
         Ending::copyFailed, then({"copy", "unlock"}), 0},
        {"another set-up holds the lock", removal, with({}, [](ServerState& s) { s.lockFree = false; }),
         loseData, given, made, Ending::otherSetupRunning, {"lock"}, 0},
        {"the registry application is open", create, with(inUse(), [](ServerState& s) { s.otherSession = true; }),
         loseData, given, made, Ending::registryUsedElsewhere, {"lock", "sessions", "unlock"}, 0},
        {"a hidden holder at the first probe", removal, with(inUse(), [](ServerState& s) { s.tablesFree = {false, false}; }),
         loseData, given, made, Ending::registryTablesHeld, {"lock", "sessions", "probe", "unlock"}, 0},
        {"a holder arriving during the question", create, with(inUse(), [](ServerState& s) { s.tablesFree = {true, false}; }),
         loseData, given, made, Ending::registryTablesHeld, then({"password", "copy", "probe", "unlock"}), 0},
        {"the account only does not wait for a table's holder", create,
         with(inUse(), [](ServerState& s) { s.tablesFree = {true, false}; }), accountOnly, given, made,
         Ending::done, then({"password"}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events;
        ScriptedServer server(c.server, events);
        ScriptedUser user(events);
        user.answer = c.answer;
        user.password = c.password;
        user.copyStopped = c.copy == Copying::stopped;
        // The failure is returned as an outcome, not thrown, so its text has to arrive in
        // copyFailure.
        if (c.copy == Copying::failed)
            user.copy = {CopyOutcome::Result::failed, {}, "A másolat fájlja nem írható", std::nullopt};
        const OperationOutcome outcome = runRegistryOperation(server, c.operation, user);
        EXPECT_EQ(outcome.ending, c.ending);
        EXPECT_EQ(beforeTheChange(events), c.expectedBeforeChange);
        EXPECT_EQ(changes(events), c.expectedChanges);
        // Holds for every ending in this table, copyFailed and registryTablesHeld included: a stop
        // that the operation foresees is told by its ending, not by a kept exception.
        EXPECT_FALSE(outcome.failure);
        // The path is expected whenever a copy was finished, even if the operation then stopped.
        // With a holder arriving during the question the ending is registryTablesHeld and no
        // change was sent, yet copyPath names the copy.
        const bool copied = std::find(events.begin(), events.end(), "copy") != events.end() && c.copy == made;
        EXPECT_EQ(outcome.copyPath, copied ? "/copies/zelmora-2026-12-16-1200.sql" : "");
        if (c.ending == Ending::copyFailed) {
            EXPECT_EQ(outcome.copyFailure, "A másolat fájlja nem írható");
        }
        if (c.ending == Ending::registryUsedElsewhere) {
            EXPECT_EQ(outcome.sessions, (std::vector<RegistrySession>{{42, "iroda-pc2"}}));
        }
        if (c.ending == Ending::done && c.operation == removal) {
            // The last event is the "unlock", so the eight before it are the range from end() - 9
            // to end() - 1: a finished removal clears labels 1 to 8, in that order, while it still
            // has the lock.
            EXPECT_EQ(std::vector<std::string>(events.end() - 9, events.end() - 1),
                      (std::vector<std::string>{"report 1 cleared", "report 2 cleared", "report 3 cleared",
                                                "report 4 cleared", "report 5 cleared", "report 6 cleared",
                                                "report 7 cleared", "report 8 cleared"}));
        }
        // With the lock refused the list is just "lock", and there is nothing to let go.
        if (c.ending != Ending::otherSetupRunning) {
            EXPECT_EQ(events.back(), "unlock") << "the operation lock is let go at the end";
        }
    }
}

// The account-only answer sends exactly the create sequence's account statements, and reports
// nothing on the progress labels.
TEST(RegistryOperation, TheAccountOnlySendsTheGrantStatementsAlone)
{
    std::vector<std::string> events;
    ScriptedServer server(inUse(), events);
    ScriptedUser user(events);
    user.answer = DataLossAnswer::accountOnly;
    const OperationOutcome outcome = runRegistryOperation(server, RegistryOperation::create, user);
    EXPECT_EQ(outcome.ending, Ending::done);
    EXPECT_EQ(outcome.operation, RegistryOperation::accountOnly);
    // The last four events are the three account statements and "unlock"; the range leaves the
    // "unlock" out.
    const std::vector<std::string> sent(events.end() - 4, events.end() - 1);
    // CREATE USER IF NOT EXISTS leaves an existing account and its password as they are, so the
    // ALTER USER after it is what sets the password in that case. The grant comes last because it
    // needs the account to exist.
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "change CREATE USER IF NOT EXISTS 'zelmora'@'localhost' IDENTIFIED BY 'jelszó-ő'",
                        "change ALTER USER 'zelmora'@'localhost' IDENTIFIED BY 'jelszó-ő'",
                        "change GRANT ALL PRIVILEGES ON `zelmora`.* TO 'zelmora'@'localhost'"}));
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("report"); }), 0);
}

// A refusal for the account's rights before anything changed may be mended by another login;
// one after the server accepted a change may not.
TEST(RegistryOperation, ARefusalCountsAsBeforeAnyChangeOnlyWhenNothingWasSent)
{
    struct Refusal {
        const char* name;
        // Chooses where the refusal strikes: thrown by the user's copy, or by the server at the
        // first execute().
        bool atTheCopy;
        unsigned errorNumber;
        bool beforeAnyChange;
    };
    // The third row is the counter-example: nothing was changed there either, but a parse error is
    // not about rights, and another login would not help.
    const Refusal refusals[] = {
        {"the first change refused for rights", false, ER_DBACCESS_DENIED_ERROR, true},
        {"the copy's reading refused for rights", true, ER_TABLEACCESS_DENIED_ERROR, true},
        {"the first change refused for another reason", false, ER_PARSE_ERROR, false},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> events;
        ServerState state = inUse();
        if (!r.atTheCopy)
            state.refuseExecute = r.errorNumber;
        ScriptedServer server(state, events);
        ScriptedUser user(events);
        user.answer = DataLossAnswer::loseData;
        if (r.atTheCopy)
            user.copyRefusal = Failure("SQL Error: SELECT command denied", r.errorNumber);
        const OperationOutcome outcome = runRegistryOperation(server, RegistryOperation::removal, user);
        EXPECT_EQ(outcome.ending, Ending::failed);
        // Must be an ASSERT, because rethrowing an empty exception_ptr is undefined behaviour.
        ASSERT_TRUE(outcome.failure);
        EXPECT_THROW(std::rethrow_exception(outcome.failure), Failure);
        EXPECT_EQ(outcome.refusedBeforeAnyChange, r.beforeAnyChange);
        // Zero in all three rows, the third too, so what sets that one apart is the error number
        // and not the count of changes.
        EXPECT_EQ(changes(events), 0u);
        EXPECT_EQ(events.back(), "unlock");
    }

    // After the server accepted the account's statements, a refused drop is past mending.
    std::vector<std::string> events;
    // The counterpart on the count of changes: the error number is the one used for the refused
    // copy above, which counted as before any change, but here three statements have been accepted
    // first.
    class RefusesTheFourth : public ScriptedServer {
    public:
        using ScriptedServer::ScriptedServer;
        void execute(const StatementText& statement) override
        {
            // Statements 1 to 3 pass and are recorded, the fourth throws, and later ones would
            // pass again, so a statement sent after the failure is not refused as well.
            if (++sent_ == 4)
                throw Failure("SQL Error: DROP command denied", ER_TABLEACCESS_DENIED_ERROR);
            ScriptedServer::execute(statement);
        }

    private:
        int sent_ = 0;
    } server(ServerState{}, events);
    // The default keepData does no harm: ServerState{} is not in use, so the create goes ahead
    // unasked and reaches the fourth statement.
    ScriptedUser user(events);
    const OperationOutcome outcome = runRegistryOperation(server, RegistryOperation::create, user);
    EXPECT_EQ(outcome.ending, Ending::failed);
    EXPECT_FALSE(outcome.refusedBeforeAnyChange);
}

// A restore destroys the registry as a removal does: the same checks, the question with the
// restore named and no account-only answer, the copy before the change, the probe again; the
// copy to restore is read in full before the lock.
TEST(RegistryOperation, TheRestoreAsksAndCopiesAsARemovalDoes)
{
    // One table with the two rows (1),(2), which is where the expected {"berlo", 2} comes from.
    const std::string copy =
        "-- A zelmora adatbázis másolata (10.11.6-MariaDB).\n"
        "SET NAMES utf8mb4;\nCREATE DATABASE IF NOT EXISTS `zelmora`;\nUSE `zelmora`;\n"
        "DROP TABLE IF EXISTS `berlo`;\nCREATE TABLE `berlo` (`IDb` int) ENGINE=MyISAM;\n"
        "INSERT INTO `berlo` (`IDb`) VALUES (1),(2);\n-- A másolat teljes.\n";
    using enum DataLossAnswer;
    const std::vector<std::string> upToTheQuestion = {"lock", "sessions", "probe", "in use", "ask"};
    const auto then = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = upToTheQuestion;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    const struct {
        const char* name;
        DataLossAnswer answer;
        Ending ending;
        std::vector<std::string> beforeChange;
    } cases[] = {
        {"Igen: password, copy, probe again, then the restore", loseData, Ending::done,
         then({"password", "copy", "probe", "in use"})},
        {"the account only is no answer to a restore", accountOnly, Ending::declined, then({"unlock"})},
        {"Nem", keepData, Ending::declined, then({"unlock"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events;
        ScriptedServer server(inUse(), events);
        struct Asked : ScriptedUser {
            using ScriptedUser::ScriptedUser;
            // Starts as a value other than restore, so the check below fails if the question is
            // never asked.
            RegistryOperation operation = RegistryOperation::create;
            DataLossAnswer askBeforeDataLoss(RegistryOperation asked, const RegistryInUse& inUse) override
            {
                operation = asked;
                // Passes on to the base, which records "ask" and gives the scripted answer.
                return ScriptedUser::askBeforeDataLoss(asked, inUse);
            }
        } user(events);
        user.answer = c.answer;
        TextCopySource source(copy);
        const OperationOutcome outcome = runRegistryRestore(server, source, user);
        EXPECT_EQ(outcome.ending, c.ending);
        EXPECT_EQ(user.operation, RegistryOperation::restore);
        EXPECT_EQ(beforeTheChange(events), c.beforeChange);
        // Expected in the declined cases too, since the copy has been read before the question is
        // put. The ASSERT guards the dereference that follows.
        ASSERT_TRUE(outcome.restored);
        EXPECT_EQ(outcome.restored->tables, (std::vector<CopiedTable>{{"berlo", 2}}));
        if (c.ending == Ending::done) {
            EXPECT_EQ(outcome.copyPath, "/copies/zelmora-2026-12-16-1200.sql");
            // The registry's tables aside and the copy's in, in one statement.
            const auto rename = std::find_if(events.begin(), events.end(),
                                             [](const std::string& e) { return e.starts_with("change RENAME TABLE "); });
            ASSERT_NE(rename, events.end());
            // The comma at the end shows that further pairs follow in the same statement. The
            // pairs are carried out from left to right, so `zelmora`.`berlo` is moved away before
            // the copy's table takes the name.
            EXPECT_TRUE(rename->starts_with("change RENAME TABLE `zelmora`.`berlo` TO `zelmora_visszaallitas_regi`.`berlo`, "))
                << *rename;
            EXPECT_TRUE(rename->ends_with(", `zelmora_visszaallitas`.`berlo` TO `zelmora`.`berlo`")) << *rename;
            // Exactly one statement: split in two, a failure between them would leave the registry
            // without its tables.
            EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                    [](const std::string& e) { return e.starts_with("change RENAME TABLE "); }),
                      1);
        }
    }
}

// The accounts that follow the application account (the daily copy's) are set once an operation
// that set it is done, under the operation lock, on its connection; their failure is a note on
// an operation that is still done. A removal and an operation that did not run set none.
TEST(RegistryOperation, TheFollowingAccountsAreSetAfterTheApplicationAccountWithTheirFailureANote)
{
    // A user that also takes part after the account is set: it records "follow", then sends a
    // statement of its own on the connection it was handed.
    struct Following : ScriptedUser {
        using ScriptedUser::ScriptedUser;
        std::optional<Failure> refusal;
        void applicationAccountSet(Connection& connection) override
        {
            events.emplace_back("follow");
            connection.execute({"ALTER USER 'zelmora_masolat'@'localhost' IDENTIFIED BY 'x'"});
            // Thrown after the statement, so a refused case leaves the same two events, "follow"
            // and the ALTER USER, as one that succeeds.
            if (refusal)
                throw *refusal;
        }
    };
    const std::string copy =
        "-- A zelmora adatbázis másolata (10.11.6-MariaDB).\n"
        "SET NAMES utf8mb4;\nCREATE DATABASE IF NOT EXISTS `zelmora`;\nUSE `zelmora`;\n"
        "DROP TABLE IF EXISTS `berlo`;\nCREATE TABLE `berlo` (`IDb` int) ENGINE=MyISAM;\n"
        "INSERT INTO `berlo` (`IDb`) VALUES (1);\n-- A másolat teljes.\n";
    using enum DataLossAnswer;
    const struct {
        const char* name;
        // The row "the account alone refused" names accountOnly directly, while "the account
        // alone" reaches it through the answer to a create; both have to call the hook.
        std::optional<RegistryOperation> operation;  // none: the restore
        DataLossAnswer answer;
        bool refused;
        Ending ending;
        bool follows;
    } cases[] = {
        {"create", RegistryOperation::create, loseData, false, Ending::done, true},
        {"create refused", RegistryOperation::create, loseData, true, Ending::done, true},
        {"the account alone", RegistryOperation::create, accountOnly, false, Ending::done, true},
        {"the account alone refused", RegistryOperation::accountOnly, loseData, true, Ending::done, true},
        {"restore", std::nullopt, loseData, false, Ending::done, true},
        {"restore refused", std::nullopt, loseData, true, Ending::done, true},
        {"removal", RegistryOperation::removal, loseData, false, Ending::done, false},
        {"declined", RegistryOperation::create, keepData, false, Ending::declined, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events;
        ScriptedServer server(inUse(), events);
        Following user(events);
        user.answer = c.answer;
        if (c.refused)
            user.refusal = Failure("A napi másolat fiókja nem állítható be", 1396);
        TextCopySource source(copy);
        const OperationOutcome outcome = c.operation ? runRegistryOperation(server, *c.operation, user)
                                                     : runRegistryRestore(server, source, user);
        EXPECT_EQ(outcome.ending, c.ending);
        // The hook's exception must not show up here even when it was thrown; its text goes to the
        // note and the ending stays done.
        EXPECT_FALSE(outcome.failure);
        EXPECT_EQ(outcome.note, c.refused ? "A napi másolat fiókja nem állítható be" : "");
        const auto follow = std::find(events.begin(), events.end(), "follow");
        // An ASSERT because follow is advanced and dereferenced below, which would be invalid at
        // end().
        ASSERT_EQ(follow != events.end(), c.follows);
        if (!c.follows)
            continue;
        EXPECT_EQ(std::count(events.begin(), events.end(), "follow"), 1);
        // After the operation's last change, on its connection, before the lock is let go.
        const auto lastOther = std::find_if(std::next(follow, 2), events.end(), [](const std::string& e) {
            return e.starts_with("change ");
        });
        EXPECT_EQ(lastOther, events.end()) << "a change after the following accounts";
        EXPECT_EQ(*std::next(follow), "change ALTER USER 'zelmora_masolat'@'localhost' IDENTIFIED BY 'x'");
        // With "unlock" last, the hook's statement was sent while the operation lock was still
        // held.
        EXPECT_EQ(events.back(), "unlock");
    }
}
