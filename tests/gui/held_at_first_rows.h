#pragma once

#include "provisioning/connection/forwarding_connection.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <utility>

// Forwards to the real connection; while hold is set, lets the window's events run before the
// first rows go to the server (the restore's first INSERT) or, held at copiedRows, before the
// copy reads its first rows (in this session or in another of the same login it opens), until
// the test has answered the progress window.
class HeldAtFirstRows : public provisioning::ForwardingConnection {
public:
    enum class At { restoredRows, copiedRows };

    explicit HeldAtFirstRows(provisioning::Connection& server, At at = At::restoredRows)
        : ForwardingConnection(server), at_(at)
    {
    }
    std::atomic<bool> hold = true;
    std::atomic<bool> answered = false;

    void execute(const provisioning::StatementText& statement) override
    {
        if (at_ == At::restoredRows && !statement.empty() && statement.front().rfind("INSERT", 0) == 0)
            waitForTheAnswer();
        ForwardingConnection::execute(statement);
    }
    void forEachRow(const provisioning::StatementText& statement,
                    const std::function<void(provisioning::RowView)>& onRow) override
    {
        if (at_ == At::copiedRows)
            waitForTheAnswer();
        ForwardingConnection::forEachRow(statement, onRow);
    }
    std::unique_ptr<provisioning::Connection> anotherSession() override
    {
        return std::make_unique<OtherSession>(ForwardingConnection::anotherSession(), *this);
    }

private:
    void waitForTheAnswer()
    {
        if (hold && !answered)
            QTRY_VERIFY_WITH_TIMEOUT(answered, 60000);
    }

    // Another session of the same login, held where this one is.
    class OtherSession : public provisioning::ForwardingConnection {
    public:
        OtherSession(std::unique_ptr<provisioning::Connection> session, HeldAtFirstRows& held)
            : ForwardingConnection(*session), session_(std::move(session)), held_(held)
        {
        }
        void forEachRow(const provisioning::StatementText& statement,
                        const std::function<void(provisioning::RowView)>& onRow) override
        {
            if (held_.at_ == At::copiedRows)
                held_.waitForTheAnswer();
            ForwardingConnection::forEachRow(statement, onRow);
        }

    private:
        std::unique_ptr<provisioning::Connection> session_;
        HeldAtFirstRows& held_;
    };

    At at_;
};
