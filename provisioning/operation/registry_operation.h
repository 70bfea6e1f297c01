#pragma once

#include "provisioning/connection/failure.h"
#include "provisioning/copies/copy_check.h"
#include "provisioning/copies/copy_progress.h"
#include "provisioning/registry/registry_sessions.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace provisioning {

class Connection;
struct RegistryInUse;

// What a user asks of the registry: "Létrehoz" (create), "Adatbásis törlése" (removal), only
// the application account's password and rights (accountOnly), which leaves the database as it
// is, the registry put back from a copy (restore), or a copy of it made on request (copy), which
// changes nothing on the server.
enum class RegistryOperation { create, removal, accountOnly, restore, copy };

// The answer to the question asked before a registry in use loses data.
enum class DataLossAnswer { keepData, loseData, accountOnly };

// How the copy made before data is lost ended (a stop is OperationStopped, raised).
struct CopyOutcome {
    enum class Result { made, failed };
    Result result = Result::failed;
    std::string path;     // the file, when made
    std::string failure;  // what failed, in Hungarian, when failed
    std::optional<CopyContents> contents;  // what the file holds as the restore's check read it, when made
};

// What only a person (or a command line's options) decides, and what the operation shows on
// the way. A window implements it with its boxes and dialogs.
class OperationFrontEnd {
public:
    virtual ~OperationFrontEnd() = default;

    // Asked when the operation would destroy data of a registry in use; accountOnly is offered
    // for create only (for removal it counts as keepData).
    virtual DataLossAnswer askBeforeDataLoss(RegistryOperation operation, const RegistryInUse& inUse) = 0;
    // The application account's password (UTF-8), or none when the user gave none.
    virtual std::optional<std::string> applicationPassword() = 0;
    // Writes the copy of the registry (writeRegistryCopy) on the connection, showing its
    // progress and letting the user stop it (OperationStopped, the operation then ends as
    // copyStopped); rowsInAll is how many rows it will write. Raises the connection's Failure when
    // the server refuses the account the reading.
    virtual CopyOutcome copyRegistry(Connection& connection, std::uint64_t rowsInAll) = 0;
    // The create sequence's progress report k (1..8); after a removal, each k with "".
    virtual void report(int k, const std::string& text) = 0;
    // How far a restore has got, of rowsInAll rows in the copy; raising OperationStopped stops it
    // and leaves the registry as it was.
    virtual void restoreProgress(const CopyProgress& done, std::uint64_t rowsInAll)
    {
        static_cast<void>(done);
        static_cast<void>(rowsInAll);
    }
    // Whether a stop from outside (an interrupt) may now end the statement the server runs for
    // the operation: from the operation's start on (true), until its change begins, for a restore
    // until the registry is being put back after a failure or stop (false); the operation then
    // runs to its end. By default nothing listens.
    virtual void allowStatementStop(bool allowed) { static_cast<void>(allowed); }
    // Called once create, the account alone or a restore has run to its end (each sets the
    // application account), under the operation lock and on the connection that ran it, for the
    // accounts that follow it: the daily copy's account on Windows. What it raises does not fail
    // the operation: its text becomes the outcome's note. By default nothing follows.
    virtual void applicationAccountSet(Connection& connection) { static_cast<void>(connection); }
};

// How a guarded operation ended.
struct OperationOutcome {
    enum class Ending {
        done,                   // the operation ran to its end
        otherSetupRunning,      // another copy of the program works on the server
        registryUsedElsewhere,  // other connections use the registry (sessions)
        registryTablesHeld,     // a connection that the look-up cannot name holds a table
        declined,               // the user kept the data or gave no password
        copyStopped,            // the user stopped the copy
        copyFailed,             // the copy could not be made (copyFailure)
        failed,                 // the server or the connection failed (failure)
        copyRefused,            // the copy to restore is not one of the program's (failure)
        restoreStopped,         // the user stopped the restore; the registry is as it was
        noRegistry,             // a copy was asked for, and the server has no registry database
    };
    Ending ending = Ending::failed;
    RegistryOperation operation = RegistryOperation::create;  // what ran, or was to run
    std::vector<RegistrySession> sessions;
    std::string copyPath;     // the copy made before the change, if one was; a copy's file
    std::optional<CopyContents> copied;  // what a copy made on request holds (done)
    std::string copyFailure;
    std::exception_ptr failure;
    // The failure as the front ends show it and look at it: the Failure raised, or any other
    // exception's text as one; none when nothing failed.
    std::optional<Failure> failureShown() const;
    std::optional<CopyContents> restored;  // what a restore put back (done) or was to (later endings)
    // What applicationAccountSet raised (done), for the front end to show beside the outcome.
    std::string note;
    // Failed because the server refused the account's rights before anything changed: another
    // login may mend it, and the operation may run again from the start.
    bool refusedBeforeAnyChange = false;
};

// Runs an operation the one safe way: while this copy of the program alone works on the server
// (OperationLock); once read-only look-ups found no other connection using the registry and no
// one holding a table the operation changes; when the registry is in use only after the user's
// yes and a copy written first; with the tables' probe repeated just before the change. Nothing
// that changes the server is sent before every check has passed. The server's failures are
// returned in the outcome, never raised. Whatever the change did, the session's database is not
// `zelmora` afterwards, so a connection kept open for the next operation is no other copy's
// "connection that uses the registry".
// A copy (RegistryOperation::copy) only reads: under the operation lock, whoever else uses the
// registry, copyRegistry writes it (noRegistry when there is no registry database).
OperationOutcome runRegistryOperation(Connection& connection, RegistryOperation operation,
                                      OperationFrontEnd& frontEnd);

// The restore from a copy in the same safe way: the copy is read and checked in full
// (checkRegistryCopy) before anything else, and refused (copyRefused) before anything is sent
// (restoreStopped when the copy's source raises OperationStopped);
// then the order above, asking askBeforeDataLoss(restore, …) when the registry is in use
// (accountOnly counts as keepData), and restoreRegistryCopy with the application password.
OperationOutcome runRegistryRestore(Connection& connection, CopySource& copy, OperationFrontEnd& frontEnd);

} // namespace provisioning
