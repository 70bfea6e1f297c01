#pragma once

#include "provisioning/connection/connection.h"
#include "provisioning/connection/connection_settings.h"
#include "provisioning/connection/failure.h"
#include "provisioning/connection/option_files.h"

#include <memory>
#include <mutex>

struct st_mysql;
struct st_mysql_res;

namespace provisioning {

class ClientLibrary;
// How a login keeps the password off the wire (client_connection.cpp).
enum class LoginProtection : int;

// The option files name another machine as the server, for a connection whose settings name no
// host: it is not followed, and nothing is sent to it or anywhere else. The text says why, in
// Hungarian.
class OtherMachineInOptionFiles : public Failure {
public:
    OtherMachineInOptionFiles(const std::string& host, std::string detail);
};

// The connection over the MySQL C client library. Closed until open() or the first call that
// needs the server; a failed open leaves it closed, and a lost connection closes it, so the next
// call opens a fresh one with the same login. No statement is re-sent and no automatic
// reconnect is set. The password is overwritten in memory when it is replaced and when the
// connection is destroyed.
//
// Settings with an option group (the built-in ones) read the MySQL option files at every login
// (option_files.h): without a host in the settings, the server is the files' socket and port,
// where MYSQL_UNIX_PORT and MYSQL_TCP_PORT do not name others; without a user, the files' user
// and password log in. Nothing else of the files is taken: the connection's character set,
// its TLS and its restricted plugins stay the program's own. A host in the files that is not
// this machine raises OtherMachineInOptionFiles before anything is sent.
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
    // Logs in anew as this account (an empty user is the built-in login). Once the server
    // accepts it, the connection is open with this login, for the rest of its life; otherwise
    // the Failure is raised and the connection keeps the login, and the session, it had.
    void logInAs(std::string user, std::string password);
    // The user the option files gave the last login, when it logged in as that one (the
    // settings named no user); empty otherwise.
    std::string userFromOptionFiles() const;
    // Ends, from any thread, the statement the connection's session is running: another login
    // with the same settings asks the server to (KILL QUERY), which ends a statement waiting for a
    // lock too, with error 1317 (isStatementInterrupted). The session stays open; a statement
    // that has ended meanwhile is not touched, nor the next one. Nothing when the connection is
    // closed; raises Failure when the other login fails.
    void cancelStatement();

    void execute(const StatementText& statement) override;
    std::vector<ResultRow> query(const StatementText& statement) override;
    void forEachRow(const StatementText& statement, const std::function<void(RowView)>& onRow) override;
    std::string serverVersion() override;
    std::string escapeString(std::string_view text) override;
    // A new ClientConnection with this one's settings and login (also one given by logInAs).
    std::unique_ptr<Connection> anotherSession() override;

private:
    // A new session with the settings' login: with the initial database, or without one where
    // the settings allow it and the server does not know it or refuses it to the account.
    st_mysql* logIn();
    // Where and as whom the next attempt logs in, from the settings, the environment and the
    // option files read at the login; `notes` says for the failure log where each came from.
    struct Target {
        std::string host;
        std::string socket;
        unsigned port;
        std::string user;
        const std::string* password;
        std::string notes;
    };
    Target target() const;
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

    // The connection from here on: open with this session (null: closed).
    void adopt(st_mysql* handle);

    ConnectionSettings settings_;
    OptionFileLogin fromFiles_;  // as read at the last login
    std::shared_ptr<const ClientLibrary> library_;
    st_mysql* handle_ = nullptr;
    // The open session as cancelStatement() finds it from another thread: its login and its id
    // on the server (0: none).
    struct Session {
        ConnectionSettings login;
        std::shared_ptr<const ClientLibrary> library;
        unsigned long id = 0;
    };
    std::mutex sessionMutex_;
    Session session_;
};

// "SQL Error: " and the message without leading and trailing blanks and control characters,
// or "Can not connect to SQL server" when the message is empty.
std::string clientErrorText(std::string_view message);

} // namespace provisioning
