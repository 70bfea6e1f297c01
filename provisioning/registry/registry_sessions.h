#pragma once

#include <string>
#include <vector>

namespace provisioning {

class Connection;

// Another connection to the server that uses the registry database.
struct RegistrySession {
    unsigned long long id = 0;  // the server's connection id
    std::string host;           // the client's host name or address, without the port

    bool operator==(const RegistrySession&) const = default;
};

// Finds, with read-only statements, the other connections that use the registry database: those
// whose default database is `zelmora` or that log in as the application account `zelmora`, and
// on servers that report metadata locks (MySQL 8 and later) those that hold a lock on one of its
// objects. An account with fewer rights sees fewer. Ordered by id; raises the connection's Failure.
std::vector<RegistrySession> findRegistrySessions(Connection& connection);

// The tables an operation changes: the create sequence the registry's eight (those that
// exist), the removal every table of the database.
enum class RegistryTables { registry, wholeDatabase };

// Whether no other session holds one of the tables, found by taking their write locks and
// letting them go at once (LOCK TABLES ... WRITE, UNLOCK TABLES; neither changes anything). A
// session that read one in an open transaction, or locked one, keeps the lock from being
// granted, and the server ends the wait after the session's lock wait timeout: false then. This
// sees every holder, also one that findRegistrySessions cannot. True at once when no such table
// exists; raises the connection's Failure for anything else (an account without the rights).
bool registryTablesFree(Connection& connection, RegistryTables tables);

// The host part of a processlist HOST, which names the client's port after TCP ("pc:51234",
// "::1:51234", "[::1]:51234") and none over the socket ("localhost").
std::string hostWithoutPort(const std::string& host);

// The server-side named lock that keeps two copies of the program (on one PC or on two) from
// running their operations at the same time. Taken without waiting; released when destroyed.
class OperationLock {
public:
    static constexpr const char* kName = "zelmora_setup";

    // Raises the connection's Failure; held() says whether this connection got the lock.
    explicit OperationLock(Connection& connection);
    ~OperationLock();
    OperationLock(const OperationLock&) = delete;
    OperationLock& operator=(const OperationLock&) = delete;

    bool held() const { return held_; }

private:
    Connection& connection_;
    bool held_ = false;
};

} // namespace provisioning
