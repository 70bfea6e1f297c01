#pragma once

#include "provisioning/statement_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace provisioning {

// One row of a result; SQL NULL is an empty optional.
using ResultRow = std::vector<std::optional<std::string>>;

// What the operations need of the program's one connection to the server. Every call opens the
// connection first when it is closed, and raises Failure when that or the call itself fails.
class Connection {
public:
    virtual ~Connection() = default;

    // Sends one statement and waits for the server's answer; results are discarded.
    virtual void execute(const StatementText& statement) = 0;
    // Sends one statement that returns rows (a read-only SELECT) and returns its rows.
    virtual std::vector<ResultRow> query(const StatementText& statement) = 0;
    // The connected server's version text, e.g. "10.11.6-MariaDB-0+deb12u1".
    virtual std::string serverVersion() = 0;
    // The text escaped by the client library for this connection, to stand between single quotes.
    virtual std::string escapeString(std::string_view text) = 0;
};

} // namespace provisioning
