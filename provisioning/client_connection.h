#pragma once

#include "provisioning/connection.h"
#include "provisioning/connection_settings.h"

#include <memory>

struct st_mysql;

namespace provisioning {

class ClientLibrary;

// The connection over the MySQL C client library. Closed until open() or the first call that
// needs the server; a failed open leaves it closed, and a lost connection closes it, so the next
// call opens a fresh one. No statement is re-sent and no automatic reconnect is set.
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

    void execute(const StatementText& statement) override;
    std::string serverVersion() override;
    std::string escapeString(std::string_view text) override;

private:
    [[noreturn]] void raiseClientError();
    void drainResults();

    ConnectionSettings settings_;
    std::shared_ptr<const ClientLibrary> library_;
    st_mysql* handle_ = nullptr;
};

// "SQL Error: " and the message without leading and trailing blanks and control characters,
// or "Can not connect to SQL server" when the message is empty.
std::string clientErrorText(std::string_view message);

} // namespace provisioning
