#pragma once

#include "provisioning/connection/connection.h"

namespace provisioning {

// Forwards every call to another connection and counts the statements sent with execute() that
// the server accepted. Read-only look-ups go through query(), so while the count is 0 nothing
// has changed on the server: a refusal then leaves it as it was.
class CountingConnection final : public Connection {
public:
    explicit CountingConnection(Connection& connection) : connection_(connection) {}

    unsigned accepted() const { return accepted_; }

    void execute(const StatementText& statement) override
    {
        connection_.execute(statement);
        ++accepted_;
    }
    std::vector<ResultRow> query(const StatementText& statement) override
    {
        return connection_.query(statement);
    }
    void forEachRow(const StatementText& statement, const std::function<void(RowView)>& onRow) override
    {
        connection_.forEachRow(statement, onRow);
    }
    std::string serverVersion() override { return connection_.serverVersion(); }
    std::string escapeString(std::string_view text) override { return connection_.escapeString(text); }
    // Its statements are not counted: only reads go there.
    std::unique_ptr<Connection> anotherSession() override { return connection_.anotherSession(); }

private:
    Connection& connection_;
    unsigned accepted_ = 0;
};

} // namespace provisioning
