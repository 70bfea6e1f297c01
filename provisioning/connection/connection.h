#pragma once

#include "provisioning/connection/statement_text.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace provisioning {

// One row of a result; SQL NULL is an empty optional.
using ResultRow = std::vector<std::optional<std::string>>;
// One row as it arrives, valid only while it is handed over; SQL NULL is an empty optional.
using RowView = std::span<const std::optional<std::string_view>>;

// What the operations need of the program's one connection to the server. Every call opens the
// connection first when it is closed, and raises Failure when that or the call itself fails.
class Connection {
public:
    virtual ~Connection() = default;

    // Sends one statement and waits for the server's answer; results are discarded.
    virtual void execute(const StatementText& statement) = 0;
    // Sends one statement that changes nothing the server stores (a read-only SELECT, a lock,
    // a session setting) and returns its rows, if any.
    virtual std::vector<ResultRow> query(const StatementText& statement) = 0;
    // Sends one statement that returns rows and hands them to onRow one at a time as they
    // arrive, never holding the whole result. May be called from another thread than the other
    // calls, as long as no two calls overlap. An exception from onRow stops the reading (the
    // rest of the result is skipped) and goes on to the caller.
    virtual void forEachRow(const StatementText& statement,
                            const std::function<void(RowView)>& onRow) = 0;
    // The connected server's version text, e.g. "10.11.6-MariaDB-0+deb12u1".
    virtual std::string serverVersion() = 0;
    // The text escaped by the client library for this connection, to stand between single quotes.
    virtual std::string escapeString(std::string_view text) = 0;
    // A session of its own with the same login, on the same server, opened at its first call: for
    // a read that needs two sessions at once (a lock in one, a transaction in the other).
    virtual std::unique_ptr<Connection> anotherSession() = 0;
};

} // namespace provisioning
