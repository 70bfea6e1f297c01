#include "provisioning/connection/server_refusals.h"
#include "provisioning/copies/copy_check.h"
#include "provisioning/operation/registry_operation.h"

#include "provisioning/connection/counting_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/registry/database_removal.h"
#include "provisioning/connection/failure.h"
#include "provisioning/copies/copy_restore.h"
#include "provisioning/registry/registry_use.h"
#include "provisioning/connection/secret.h"

#include <numeric>
#include <stdexcept>

namespace provisioning {
namespace {

using Ending = OperationOutcome::Ending;

// The rows a copy of the registry writes, for its progress.
std::uint64_t rowsOf(const RegistryInUse& inUse)
{
    const auto sum = [](std::uint64_t rows, const TableRows& table) { return rows + table.rows.value_or(0); };
    return std::accumulate(inUse.otherTables.begin(), inUse.otherTables.end(),
                           std::accumulate(inUse.registryTables.begin(), inUse.registryTables.end(),
                                           std::uint64_t{0}, sum),
                           sum);
}

// The tables the operation changes; the account alone changes none.
std::optional<RegistryTables> tablesChangedBy(RegistryOperation operation)
{
    switch (operation) {
    case RegistryOperation::create:
        return RegistryTables::registry;
    case RegistryOperation::removal:
    case RegistryOperation::restore:
        return RegistryTables::wholeDatabase;
    case RegistryOperation::accountOnly:
    case RegistryOperation::copy:
        break;
    }
    return std::nullopt;
}

// The password, wiped when the operation is over.
class Password {
public:
    explicit Password(std::optional<std::string> text) : text_(std::move(text)) {}
    ~Password()
    {
        if (text_)
            wipe(*text_);
    }
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    const std::optional<std::string>& text() const { return text_; }

private:
    std::optional<std::string> text_;
};

// The create sequence and the restore make `zelmora` the session's database (USE), and a
// session there counts as one that uses the registry (findRegistrySessions): the window's
// connection, idle between operations, would keep every other copy of the program from its
// operations. When the change is over, however it ended, the session goes to
// information_schema, which every account may use and no look-up counts (no statement takes a
// session back to no database at all).
class RegistryDatabaseLeft {
public:
    explicit RegistryDatabaseLeft(Connection& connection) : connection_(connection) {}
    ~RegistryDatabaseLeft()
    {
        try {
            connection_.query({"USE information_schema"});
        } catch (const Failure&) {
            // The connection is gone, and its session with it.
        }
    }
    RegistryDatabaseLeft(const RegistryDatabaseLeft&) = delete;
    RegistryDatabaseLeft& operator=(const RegistryDatabaseLeft&) = delete;

private:
    Connection& connection_;
};

// A copy on request: the registry application's sessions may go on reading and writing.
void runCopy(Connection& connection, OperationFrontEnd& frontEnd, OperationOutcome& outcome, Ending& ifStopped)
{
    const std::optional<std::uint64_t> rows = registryRowsEstimate(connection);
    if (!rows) {
        outcome.ending = Ending::noRegistry;
        return;
    }
    ifStopped = Ending::copyStopped;
    CopyOutcome copy = frontEnd.copyRegistry(connection, *rows);
    if (copy.result != CopyOutcome::Result::made) {
        outcome.ending = Ending::copyFailed;
        outcome.copyFailure = copy.failure;
        return;
    }
    outcome.copyPath = copy.path;
    outcome.copied = std::move(copy.contents);
    outcome.ending = Ending::done;
}

// The accounts that follow the application account's, once the operation is done: their failure
// is a note, never the operation's.
void followApplicationAccount(Connection& connection, OperationFrontEnd& frontEnd, OperationOutcome& outcome)
{
    try {
        frontEnd.applicationAccountSet(connection);
    } catch (const std::exception& failure) {
        outcome.note = failure.what();
    }
}

// The order of checks and questions, then the change; fills the outcome as it goes. A restore
// reads its statements from restoreFrom. ifStopped: how a stop (OperationStopped) from here on
// ends the operation.
void runChecked(Connection& connection, OperationFrontEnd& frontEnd, OperationOutcome& outcome,
                CopySource* restoreFrom, Ending& ifStopped)
{
    const OperationLock lock(connection);
    if (!lock.held()) {
        outcome.ending = Ending::otherSetupRunning;
        return;
    }
    if (outcome.operation == RegistryOperation::copy) {
        runCopy(connection, frontEnd, outcome, ifStopped);
        return;
    }
    outcome.sessions = findRegistrySessions(connection);
    if (!outcome.sessions.empty()) {
        outcome.ending = Ending::registryUsedElsewhere;
        return;
    }
    std::optional<RegistryInUse> inUse;
    if (const auto tables = tablesChangedBy(outcome.operation)) {
        if (!registryTablesFree(connection, *tables)) {
            outcome.ending = Ending::registryTablesHeld;
            return;
        }
        inUse = findRegistryInUse(connection);
    }
    if (inUse) {
        const DataLossAnswer answer = frontEnd.askBeforeDataLoss(outcome.operation, *inUse);
        if (answer == DataLossAnswer::accountOnly && outcome.operation == RegistryOperation::create) {
            outcome.operation = RegistryOperation::accountOnly;
            inUse.reset();  // the data stays: no copy, no probe
        } else if (answer != DataLossAnswer::loseData) {
            outcome.ending = Ending::declined;
            return;
        }
    }
    const bool needsPassword = outcome.operation != RegistryOperation::removal;
    const Password password(needsPassword ? frontEnd.applicationPassword() : std::nullopt);
    if (needsPassword && !password.text()) {
        outcome.ending = Ending::declined;
        return;
    }
    if (inUse) {
        ifStopped = Ending::copyStopped;
        const CopyOutcome copy = frontEnd.copyRegistry(connection, rowsOf(*inUse));
        ifStopped = Ending::restoreStopped;
        if (copy.result != CopyOutcome::Result::made) {
            outcome.ending = Ending::copyFailed;
            outcome.copyFailure = copy.failure;
            return;
        }
        outcome.copyPath = copy.path;
    }
    // Once more: the user may have taken a while over the question, the password or the copy.
    if (const auto changed = tablesChangedBy(outcome.operation); changed && !registryTablesFree(connection, *changed)) {
        outcome.ending = Ending::registryTablesHeld;
        return;
    }
    if (outcome.operation != RegistryOperation::restore)
        frontEnd.allowStatementStop(false);  // what the change has begun runs to its end
    std::optional<RegistryDatabaseLeft> left;
    if (outcome.operation == RegistryOperation::create || outcome.operation == RegistryOperation::restore)
        left.emplace(connection);
    switch (outcome.operation) {
    case RegistryOperation::create:
        runCreateSequence(connection, *password.text(),
                          [&frontEnd](int k, const std::string& text) { frontEnd.report(k, text); });
        break;
    case RegistryOperation::removal:
        runDatabaseRemoval(connection);
        for (int k = 1; k <= 8; ++k)
            frontEnd.report(k, std::string());
        break;
    case RegistryOperation::accountOnly:
        runAccountSetup(connection, *password.text());
        break;
    case RegistryOperation::copy:
        break;  // runCopy
    case RegistryOperation::restore: {
        const std::uint64_t rows = outcome.restored ? outcome.restored->rowsInAll() : 0;
        restoreRegistryCopy(connection, *restoreFrom, *password.text(),
                            [&](const CopyProgress& done) { frontEnd.restoreProgress(done, rows); },
                            [&] { frontEnd.allowStatementStop(false); });
        break;
    }
    }
    outcome.ending = Ending::done;
    if (outcome.operation != RegistryOperation::removal)
        followApplicationAccount(connection, frontEnd, outcome);
}

// Stops from outside end a statement only within the operation's own span.
class StopSpan {
public:
    explicit StopSpan(OperationFrontEnd& frontEnd) : frontEnd_(frontEnd) { frontEnd_.allowStatementStop(true); }
    ~StopSpan() { frontEnd_.allowStatementStop(false); }
    StopSpan(const StopSpan&) = delete;
    StopSpan& operator=(const StopSpan&) = delete;

private:
    OperationFrontEnd& frontEnd_;
};

// The operation in the guard, its failures into the outcome; the one place where a stop, from
// the copy before the change, the restore or the copy's source, ends an operation. A restore's
// copy is read and checked in full before anything else.
void runGuarded(Connection& connection, OperationFrontEnd& frontEnd, OperationOutcome& outcome,
                CopySource* restoreFrom)
{
    CountingConnection counted(connection);
    Ending ifStopped = Ending::restoreStopped;
    try {
        if (restoreFrom != nullptr) {
            try {
                outcome.restored = checkRegistryCopy(*restoreFrom);
            } catch (const Failure&) {
                outcome.ending = Ending::copyRefused;
                outcome.failure = std::current_exception();
                return;
            }
        }
        const StopSpan stopSpan(frontEnd);
        runChecked(counted, frontEnd, outcome, restoreFrom, ifStopped);
    } catch (const OperationStopped&) {
        outcome.ending = ifStopped;
    } catch (const Failure& failure) {
        outcome.ending = Ending::failed;
        outcome.failure = std::current_exception();
        outcome.refusedBeforeAnyChange = counted.accepted() == 0 && isRightsRefusal(failure);
    } catch (const std::exception&) {
        outcome.ending = Ending::failed;
        outcome.failure = std::current_exception();
    }
}

} // namespace

std::optional<Failure> OperationOutcome::failureShown() const
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const Failure& raised) {
        return raised;
    } catch (const std::exception& other) {
        return Failure(other.what());
    }
}

OperationOutcome runRegistryOperation(Connection& connection, RegistryOperation operation,
                                      OperationFrontEnd& frontEnd)
{
    OperationOutcome outcome;
    outcome.operation = operation;
    if (operation == RegistryOperation::restore) {
        outcome.failure = std::make_exception_ptr(std::invalid_argument("a restore needs its copy: runRegistryRestore"));
        return outcome;
    }
    runGuarded(connection, frontEnd, outcome, nullptr);
    return outcome;
}

OperationOutcome runRegistryRestore(Connection& connection, CopySource& copy, OperationFrontEnd& frontEnd)
{
    OperationOutcome outcome;
    outcome.operation = RegistryOperation::restore;
    runGuarded(connection, frontEnd, outcome, &copy);
    return outcome;
}

} // namespace provisioning
