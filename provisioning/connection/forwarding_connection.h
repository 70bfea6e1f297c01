#pragma once

#include "provisioning/connection/connection.h"

namespace provisioning {

// Passes every call on to another connection, the real one: the base of a connection that
// records, holds or replaces some of the calls (the tests' and the benchmark tools').
class ForwardingConnection : public Connection {
public:
    explicit ForwardingConnection(Connection& server) : server_(server) {}

    void execute(const StatementText& statement) override { server_.execute(statement); }
    std::vector<ResultRow> query(const StatementText& statement) override
    {
        return server_.query(statement);
    }
    void forEachRow(const StatementText& statement,
                    const std::function<void(RowView)>& onRow) override
    {
        server_.forEachRow(statement, onRow);
    }
    std::string serverVersion() override { return server_.serverVersion(); }
    std::string escapeString(std::string_view text) override { return server_.escapeString(text); }
    std::unique_ptr<Connection> anotherSession() override { return server_.anotherSession(); }

private:
    Connection& server_;
};

} // namespace provisioning
