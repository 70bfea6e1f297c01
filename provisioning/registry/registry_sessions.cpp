#include "provisioning/connection/server_refusals.h"
#include "provisioning/registry/registry_sessions.h"

#include "provisioning/connection/connection.h"
#include "provisioning/connection/failure.h"
#include "provisioning/registry/registry_schema.h"
#include "provisioning/registry/registry_use.h"
#include "provisioning/connection/result_fields.h"

#include <mysqld_error.h>

#include <algorithm>

namespace provisioning {
namespace {

// Adds the sessions of rows (id, host) not yet known; processlist hosts carry the client's port.
void addSessions(const std::vector<ResultRow>& rows, bool hostsWithPort,
                 std::vector<RegistrySession>& sessions)
{
    for (const ResultRow& row : rows) {
        const std::string host = row.at(1).value_or("");
        RegistrySession session{unsignedField(row.at(0)), hostsWithPort ? hostWithoutPort(host) : host};
        if (std::none_of(sessions.begin(), sessions.end(),
                         [&](const RegistrySession& known) { return known.id == session.id; }))
            sessions.push_back(std::move(session));
    }
}

// Where the server keeps no metadata locks table, or the account may not read it, the look-up
// sees less; that is all.
bool isUnreadable(const Failure& failure)
{
    const auto number = failure.errorNumber();
    return number == ER_NO_SUCH_TABLE || number == ER_TABLEACCESS_DENIED_ERROR
        || number == ER_DBACCESS_DENIED_ERROR || number == ER_SPECIFIC_ACCESS_DENIED_ERROR;
}

// The tables of `zelmora` that the operation changes, views left out (they hold no rows).
std::vector<std::string> tablesChanged(Connection& connection, RegistryTables tables)
{
    std::vector<std::string> names;
    for (const ResultRow& row : connection.query({"SELECT TABLE_NAME FROM information_schema.TABLES",
                                                  "WHERE TABLE_SCHEMA = 'zelmora' AND TABLE_TYPE <> 'VIEW'",
                                                  "ORDER BY TABLE_NAME"})) {
        std::string name = row.at(0).value_or("");
        if (tables == RegistryTables::wholeDatabase || registry::findTable(name) != nullptr)
            names.push_back(std::move(name));
    }
    return names;
}

// Takes a table's write lock, letting go of the lock taken before it. MySQL enforcing GTID
// consistency refuses the LOCK TABLES of a table whose triggers write a table of the other kind
// (a MyISAM table of the registry's whose trigger writes the office's InnoDB table), as the lock
// takes those tables' with it; it refuses only once it has taken every lock, after any wait for
// another session's, and holds none afterwards: the table was free then too.
void lockForWriting(Connection& connection, const std::string& name)
{
    try {
        connection.query({"LOCK TABLES `zelmora`." + quotedIdentifier(name) + " WRITE"});
    } catch (const Failure& failure) {
        if (failure.errorNumber() != ER_GTID_UNSAFE_NON_TRANSACTIONAL_TABLE)
            throw;
    }
}

} // namespace

// Sent as queries: locks change nothing on the server. One table at a time, each LOCK TABLES
// letting go of the lock before it, since MySQL enforcing GTID consistency refuses write locks
// on transactional and non-transactional tables in one statement (a table of the user's own in
// InnoDB beside the registry's MyISAM ones). A LOCK TABLES that fails holds nothing.
bool registryTablesFree(Connection& connection, RegistryTables tables)
{
    const std::vector<std::string> names = tablesChanged(connection, tables);
    if (names.empty())
        return true;
    bool free = true;
    try {
        for (const std::string& name : names)
            lockForWriting(connection, name);
    } catch (const Failure& failure) {
        if (!isLockWaitTimeout(failure))
            throw;
        free = false;
    }
    connection.query({"UNLOCK TABLES"});
    return free;
}

std::string hostWithoutPort(const std::string& host)
{
    const auto colon = host.rfind(':');
    if (colon == std::string::npos || colon + 1 == host.size()
        || !std::all_of(host.begin() + static_cast<std::ptrdiff_t>(colon) + 1, host.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
        return host;
    std::string name = host.substr(0, colon);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')  // [::1]:51234
        name = name.substr(1, name.size() - 2);
    return name;
}

std::vector<RegistrySession> findRegistrySessions(Connection& connection)
{
    std::vector<RegistrySession> sessions;
    addSessions(connection.query({"SELECT ID, HOST FROM information_schema.PROCESSLIST",
                                  "WHERE ID <> CONNECTION_ID() AND (DB = 'zelmora' OR USER = 'zelmora')"}),
                true, sessions);
    try {
        addSessions(connection.query({"SELECT DISTINCT t.PROCESSLIST_ID, t.PROCESSLIST_HOST",
                                      "FROM performance_schema.metadata_locks AS l",
                                      "JOIN performance_schema.threads AS t ON t.THREAD_ID = l.OWNER_THREAD_ID",
                                      "WHERE l.OBJECT_SCHEMA = 'zelmora' AND t.PROCESSLIST_ID <> CONNECTION_ID()"}),
                    false, sessions);
    } catch (const Failure& failure) {
        if (!isUnreadable(failure))
            throw;
    }
    std::sort(sessions.begin(), sessions.end(),
              [](const RegistrySession& a, const RegistrySession& b) { return a.id < b.id; });
    return sessions;
}

OperationLock::OperationLock(Connection& connection) : connection_(connection)
{
    const std::vector<ResultRow> rows =
        connection.query({std::string("SELECT GET_LOCK('") + kName + "', 0)"});
    held_ = !rows.empty() && rows.front().at(0) == "1";
}

OperationLock::~OperationLock()
{
    if (!held_)
        return;
    try {
        connection_.query({std::string("SELECT RELEASE_LOCK('") + kName + "')"});
    } catch (const Failure&) {
        // The connection is gone, and with it the lock.
    }
}

} // namespace provisioning
