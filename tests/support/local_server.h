#pragma once

#include "provisioning/connection/connection.h"
#include "provisioning/connection/connection_settings.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The server under test is the machine's MariaDB, unless ZELMORA_TEST_SERVER names a server of
// scripts/server-chroot.sh ("mysql", "mariadb"). Its socket and TCP port then come in
// MYSQL_UNIX_PORT and MYSQL_TCP_PORT, which the client library reads, so the program's built-in
// login (the library's default socket) reaches it too.
namespace local_server {

using Row = std::vector<std::string>;

// A server the tests talk to: the machine's (no kind, its client's own socket) or one of
// scripts/server-chroot.sh ("mysql", "mariadb") with its socket and TCP port.
struct Server {
    std::string kind;
    std::string socket;
    unsigned port = 3306;
};
// The server under test, as the environment names it (see above).
Server serverUnderTest();
// The machine's own server.
Server machineServer();
// The chroot server of that kind at the address the CTest fixture starts it on.
Server chrootServer(const std::string& kind);

// query and runScript (below) on a server other than the one under test.
std::vector<Row> query(const Server& server, const std::string& sql);
void runScript(const Server& server, const std::string& file, const std::string& clientOptions = {});

// Runs SQL with the machine's `mariadb` command-line client as the server's local administrator
// (root over the socket; MySQL's auth_socket asks the client for nothing, it reads the socket
// peer's user, so this client logs in there too) and returns the rows, fields split at tabs (SQL NULL reads as "NULL"). Throws
// std::runtime_error on failure.
std::vector<Row> query(const std::string& sql);
// The first field of the first row, or "" when there is none.
std::string scalar(const std::string& sql);
// Runs an SQL script file as `mysql < file` does, with the server's own command-line client
// (MySQL's `mysql` for the MySQL chroot, `mariadb` otherwise) as the local administrator, with
// the client's options given ("--max-allowed-packet=1M"). Throws std::runtime_error with the
// client's output when it fails.
void runScript(const std::string& file, const std::string& clientOptions = {});

// Whether the server is Oracle's MySQL rather than MariaDB (from its version text).
bool isMySql();
// The server's TCP port on 127.0.0.1.
unsigned tcpPort();
// Whether the server offers TLS to its clients, as it reports itself (MariaDB's have_ssl,
// MySQL's TLS channel status).
bool offersTls();

// Waits until the server has ended the sessions that match an SQL condition on
// information_schema.PROCESSLIST ("ID = 12", "USER = 'zelmora'"): a client's close reaches the
// server's thread a moment later, and until then its session still shows there, where the
// program looks for other connections that use the registry. Throws std::runtime_error when one
// is still there after a minute.
void waitUntilSessionsEnded(const std::string& condition);
// The same for the sessions that would count as using the registry.
inline void waitUntilNoRegistrySessions() { waitUntilSessionsEnded("USER = 'zelmora' OR DB = 'zelmora'"); }

// A test's connection that holds a lock (a transaction's row or metadata lock, LOCK TABLES,
// GET_LOCK), bounded in time: when the connection is still there `bound` after this was made,
// it is ended on the server (KILL, which releases its locks), with a line on standard error. Code
// under test that waits for the lock anyway, as long as the server lets it (a year by default),
// then goes on, and the test fails on its own checks within seconds instead of waiting for
// CTest's timeout. Made before the connection takes its locks; ended with the test's scope.
class HolderBound {
public:
    explicit HolderBound(provisioning::Connection& holder,
                         std::chrono::seconds bound = std::chrono::seconds(12));
    ~HolderBound();
    HolderBound(const HolderBound&) = delete;
    HolderBound& operator=(const HolderBound&) = delete;

    // The holder's connection id.
    const std::string& id() const { return id_; }

private:
    std::string id_;
    std::mutex mutex_;
    std::condition_variable over_;
    bool released_ = false;
    std::thread watchdog_;
};

// Stop the server keeping its data, and start it again on them.
void stop();
void start();

// Stops the server for the scope's lifetime and starts it again afterwards.
class StoppedScope {
public:
    StoppedScope() { stop(); }
    ~StoppedScope() { start(); }
    StoppedScope(const StoppedScope&) = delete;
    StoppedScope& operator=(const StoppedScope&) = delete;
};

// Makes sure a database does not exist for the scope's lifetime: an empty one is dropped and made
// again afterwards; for one that holds tables, std::runtime_error (nothing is dropped).
class WithoutDatabase {
public:
    explicit WithoutDatabase(std::string name);
    ~WithoutDatabase();
    WithoutDatabase(const WithoutDatabase&) = delete;
    WithoutDatabase& operator=(const WithoutDatabase&) = delete;

private:
    std::string name_;
    bool existed_ = false;
};

// Drops the registry database and the application account.
void forgetRegistry();

// What the registry database holds, to compare before and after: each table's definition and
// checksum (CHECKSUM TABLE ... EXTENDED, every byte of every row), each view's definition and
// literals' collation, and its triggers and routines by name with the sql_mode and literals'
// collation each was made under.
std::map<std::string, std::string> registryState();

// Everything on the server that the registry's operations must leave alone: other accounts,
// other databases, their database-level grants, and the tables of `test`.
std::vector<Row> restOfServer();

// Settings that log in as the application account 'zelmora'@'localhost'.
provisioning::ConnectionSettings applicationAccount(const std::string& password,
                                                    const std::string& database);

} // namespace local_server
