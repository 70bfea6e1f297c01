#pragma once

#include "provisioning/connection.h"
#include "provisioning/connection_settings.h"

#include <memory>

struct st_mysql;
struct st_mysql_res;

namespace provisioning {

class ClientLibrary;
class Failure;
// How a login keeps the password off the wire (client_connection.cpp).
enum class LoginProtection : int;

// The connection over the MySQL C client library. Closed until open() or the first call that
// needs the server; a failed open leaves it closed, and a lost connection closes it, so the next
// call opens a fresh one with the same login. No statement is re-sent and no automatic
// reconnect is set. The password is overwritten in memory when it is replaced and when the
// connection is destroyed.
class ClientConnection final : public Connection {
public:
    explicit ClientConnection(ConnectionSettings settings = ConnectionSettings::builtIn());
    ~ClientConnection() override;
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    // Loads the client library if needed and logs in; sends no statement.
    void open();
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // The account the next open logs in with; an empty user is the built-in login.
    void setLogin(std::string user, std::string password);

    void execute(const StatementText& statement) override;
    std::vector<ResultRow> query(const StatementText& statement) override;
    std::string serverVersion() override;
    std::string escapeString(std::string_view text) override;

private:
    st_mysql* connect(const std::string& database);
    // One attempt; after a refusal that a better-fitting protection may mend, the next attempt.
    // `attempts` collects each refused attempt for the failure's detail.
    st_mysql* connect(const std::string& database, LoginProtection protection,
                      std::string attempts);
    [[noreturn]] void raiseClientError();
    void send(const StatementText& statement);
    // Reads every result of the statement sent last; the first one's rows go to firstRows.
    void readResults(std::vector<ResultRow>* firstRows);
    void collectRows(st_mysql_res* result, std::vector<ResultRow>& rows) const;

    ConnectionSettings settings_;
    std::shared_ptr<const ClientLibrary> library_;
    st_mysql* handle_ = nullptr;
};

// "SQL Error: " and the message without leading and trailing blanks and control characters,
// or "Can not connect to SQL server" when the message is empty.
std::string clientErrorText(std::string_view message);

// Whether the server refused the login itself (wrong or missing password, unknown account, an
// account that must log in another way), as opposed to an unreachable server or missing library.
bool isLoginRefused(const Failure& failure);

// Whether the server ended a statement that waited for a lock another connection held longer
// than the session's lock wait timeout.
bool isLockWaitTimeout(const Failure& failure);

} // namespace provisioning
