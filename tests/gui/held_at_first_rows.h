#pragma once

#include "provisioning/connection/forwarding_connection.h"

#include <QTest>

#include <atomic>

// Forwards to the real connection; while hold is set, lets the window's events run before the
// restore's first row goes to the server, until the test has answered the progress window.
class HeldAtFirstRows : public provisioning::ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    std::atomic<bool> hold = true;
    std::atomic<bool> answered = false;

    void execute(const provisioning::StatementText& statement) override
    {
        if (hold && !answered && !statement.empty() && statement.front().rfind("INSERT", 0) == 0)
            QTRY_VERIFY_WITH_TIMEOUT(answered, 60000);
        ForwardingConnection::execute(statement);
    }
};
