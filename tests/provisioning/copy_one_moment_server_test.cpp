// A copy on request while the registry application works, against the real servers: the copy is
// one moment of the registry, writers wait only while the locked (MyISAM) tables are read, readers
// never wait, a lock the copy cannot get ends it with its own message, and the operation makes it
// whoever else uses the registry.
#include "local_server.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/connection/failure.h"
#include "provisioning/copies/copy_check.h"
#include "provisioning/copies/copy_writer.h"
#include "provisioning/operation/registry_operation.h"
#include "provisioning/registry/create_sequence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace provisioning;
using namespace std::chrono_literals;

namespace {

// Two MyISAM and two InnoDB tables. The office's application writes row n to the MyISAM pair
// under one LOCK TABLES, then to the InnoDB pair in one transaction.
constexpr const char* kOfficeTables =
    "CREATE DATABASE zelmora;"
    "CREATE TABLE zelmora.lap (n INT PRIMARY KEY) ENGINE=MyISAM;"
    "CREATE TABLE zelmora.naplo (n INT PRIMARY KEY) ENGINE=MyISAM;"
    "CREATE TABLE zelmora.osszeg (n INT PRIMARY KEY) ENGINE=InnoDB;"
    "CREATE TABLE zelmora.tetel (n INT PRIMARY KEY) ENGINE=InnoDB;";

// The registry application: one transaction after another, each adding row n to every table.
class WritingApplication {
public:
    WritingApplication()
    {
        writer_ = std::thread([this] { writeUntilStopped(); });
    }
    ~WritingApplication() { stop(); }
    void stop()
    {
        stop_ = true;
        if (writer_.joinable())
            writer_.join();
    }
    WritingApplication(const WritingApplication&) = delete;
    WritingApplication& operator=(const WritingApplication&) = delete;

    int written() const { return written_; }
    unsigned long sessionId()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return sessionId_ != 0 || !failure_.empty(); });
        return sessionId_;
    }
    // Waits until `more` further transactions were committed; false after `bound`.
    bool waitForMore(int more, std::chrono::seconds bound)
    {
        std::unique_lock lock(mutex_);
        const int target = written_ + more;
        return changed_.wait_for(lock, bound, [&] { return written_ >= target || !failure_.empty(); })
            && failure_.empty();
    }
    std::string failure()
    {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    void writeUntilStopped()
    {
        ConnectionSettings settings = ConnectionSettings::builtIn();
        settings.lockWaitSeconds = 120;  // as a client that waits for the copy's lock
        ClientConnection application(settings);
        try {
            const auto id = application.query({"SELECT CONNECTION_ID()"});
            {
                const std::lock_guard lock(mutex_);
                sessionId_ = std::stoul(*id.at(0).at(0));
            }
            changed_.notify_all();
            for (int n = 1; !stop_; ++n) {
                const std::string row = " VALUES (" + std::to_string(n) + ")";
                application.execute({"LOCK TABLES zelmora.lap WRITE, zelmora.naplo WRITE"});
                application.execute({"INSERT INTO zelmora.lap" + row});
                application.execute({"INSERT INTO zelmora.naplo" + row});
                application.execute({"UNLOCK TABLES"});
                application.execute({"START TRANSACTION"});
                application.execute({"INSERT INTO zelmora.tetel" + row});
                application.execute({"INSERT INTO zelmora.osszeg" + row});
                application.execute({"COMMIT"});
                {
                    const std::lock_guard lock(mutex_);
                    written_ = n;
                }
                changed_.notify_all();
            }
        } catch (const std::exception& failed) {
            const std::lock_guard lock(mutex_);
            failure_ = failed.what();
            changed_.notify_all();
        }
    }

    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    int written_ = 0;
    unsigned long sessionId_ = 0;
    std::string failure_;
    std::thread writer_;
};

class OneMomentCopy : public testing::Test {
protected:
    void SetUp() override
    {
        local_server::forgetRegistry();
        local_server::query(kOfficeTables);
    }
    void TearDown() override { local_server::forgetRegistry(); }

    CopyContents contentsOf(const std::string& script)
    {
        struct Text final : CopySource {
            explicit Text(const std::string& text) : text_(text) {}
            void rewind() override { at_ = 0; }
            std::size_t read(char* buffer, std::size_t size) override
            {
                const std::size_t n = text_.copy(buffer, size, at_);
                at_ += n;
                return n;
            }
            std::optional<std::uint64_t> size() override { return text_.size(); }
            const std::string& text_;
            std::size_t at_ = 0;
        } source(script);
        return checkRegistryCopy(source);
    }

    ClientConnection connection;
};

// Waits until the session's statement waits for a lock; false after half a minute.
bool waitsForALock(unsigned long session)
{
    for (int k = 0; k < 300; ++k) {
        if (!local_server::scalar("SELECT ID FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(session)
                                  + " AND STATE LIKE 'Waiting for table%'")
                 .empty())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

TEST_F(OneMomentCopy, IsOneMomentOfTablesWrittenTogetherAndKeepsNoOneWaitingLongerThanItsLockedPart)
{
    WritingApplication application;
    ASSERT_TRUE(application.waitForMore(20, 60s)) << application.failure();
    const unsigned long writer = application.sessionId();
    bool readerChecked = false;
    bool writerWentOn = false;
    std::string script;
    writeRegistryCopy(
        connection, [&](std::string_view piece) { script += piece; },
        [&](const CopyProgress& done) {
            if (done.tableRows != 0)
                return;
            if (done.table == "lap") {
                // Under the copy's lock: the writer waits, and a reader that may wait at most
                // its session's lock wait timeout (3 s) still reads both kinds of table.
                ASSERT_TRUE(waitsForALock(writer)) << "the application did not wait for the copy's lock";
                ClientConnection reader;
                EXPECT_NO_THROW(reader.query({"SELECT COUNT(*) FROM zelmora.naplo"}));
                EXPECT_NO_THROW(reader.query({"SELECT COUNT(*) FROM zelmora.tetel"}));
                readerChecked = true;
            } else if (done.table == "osszeg") {
                // The InnoDB part: the lock is gone, the application writes on.
                writerWentOn = application.waitForMore(5, 30s);
            }
        });
    EXPECT_TRUE(readerChecked);
    EXPECT_TRUE(writerWentOn) << "the application waited while the InnoDB tables were read: "
                              << application.failure();
    std::map<std::string, std::uint64_t> rows;
    for (const CopiedTable& table : contentsOf(script).tables)
        rows[table.name] = table.rows;
    ASSERT_EQ(rows.size(), 4u);
    // Each pair as it was written together; the InnoDB pair at most the one row behind that the
    // application had not begun to write at the copy's moment.
    EXPECT_EQ(rows["lap"], rows["naplo"]);
    EXPECT_EQ(rows["tetel"], rows["osszeg"]);
    EXPECT_TRUE(rows["tetel"] == rows["lap"] || rows["tetel"] + 1 == rows["lap"])
        << "MyISAM " << rows["lap"] << ", InnoDB " << rows["tetel"];
    EXPECT_GE(rows["tetel"], 20u);
    // Written after the copy's moment, so not in it.
    EXPECT_LT(rows["lap"], static_cast<std::uint64_t>(application.written()));
    application.stop();
    EXPECT_EQ(application.failure(), "");
    EXPECT_EQ(local_server::scalar("SHOW OPEN TABLES FROM zelmora WHERE In_use > 0"), "");
}

// What other sessions hold: a lock the copy needs ends it after the sessions' lock wait timeout
// with its own message, before any row; a write not yet committed is neither waited for nor copied.
TEST_F(OneMomentCopy, ALockItCannotGetInTimeEndsItWithItsOwnMessage)
{
    struct Holder {
        const char* name;
        std::vector<std::string> statements;
        bool copied;
    };
    for (const Holder& holder :
         {Holder{"a MyISAM table locked for writing", {"LOCK TABLES zelmora.naplo WRITE"}, false},
          Holder{"an InnoDB table locked for writing", {"LOCK TABLES zelmora.tetel WRITE"}, false},
          Holder{"an InnoDB row written, not committed",
                 {"START TRANSACTION", "INSERT INTO zelmora.tetel VALUES (1)"}, true}}) {
        SCOPED_TRACE(holder.name);
        ClientConnection holding;
        const local_server::HolderBound bound(holding, 60s);
        for (const std::string& statement : holder.statements)
            holding.execute({statement});
        std::string script;
        bool anyRows = false;
        try {
            writeRegistryCopy(connection, [&](std::string_view piece) { script += piece; },
                              [&](const CopyProgress&) { anyRows = true; });
            EXPECT_TRUE(holder.copied) << "the copy was made while a writer held the lock";
        } catch (const Failure& failure) {
            EXPECT_FALSE(holder.copied) << failure.what();
            EXPECT_NE(std::string(failure.what()).find("nem kapta meg időben a táblák olvasási zárát"),
                      std::string::npos)
                << failure.what();
            EXPECT_FALSE(anyRows);
        }
        if (holder.copied) {
            for (const CopiedTable& table : contentsOf(script).tables)
                EXPECT_EQ(table.rows, 0u) << table.name;
        }
    }
}

// The registry application open in `zelmora`, even in a transaction: the copy is made all the same.
TEST_F(OneMomentCopy, TheOperationCopiesWhileTheApplicationUsesTheRegistry)
{
    local_server::forgetRegistry();
    runCreateSequence(connection, "one-moment-test", [](int, const std::string&) {});
    ClientConnection application;
    application.execute({"USE zelmora"});
    application.execute({"START TRANSACTION"});
    application.query({"SELECT COUNT(*) FROM berlo"});

    struct Copying : OperationFrontEnd {
        std::string script;
        DataLossAnswer askBeforeDataLoss(RegistryOperation, const RegistryInUse&) override
        {
            ADD_FAILURE() << "a copy asks nothing";
            return DataLossAnswer::keepData;
        }
        std::optional<std::string> applicationPassword() override
        {
            ADD_FAILURE() << "a copy needs no password";
            return std::nullopt;
        }
        CopyOutcome copyRegistry(Connection& on, std::uint64_t) override
        {
            writeRegistryCopy(on, [this](std::string_view piece) { script += piece; }, [](const CopyProgress&) {});
            return {CopyOutcome::Result::made, "/nowhere/zelmora.sql", {}, std::nullopt};
        }
        void report(int, const std::string&) override {}
    } frontEnd;
    const OperationOutcome outcome = runRegistryOperation(connection, RegistryOperation::copy, frontEnd);
    EXPECT_EQ(outcome.ending, OperationOutcome::Ending::done)
        << (outcome.failureShown() ? outcome.failureShown()->what() : "");
    EXPECT_EQ(outcome.copyPath, "/nowhere/zelmora.sql");
    EXPECT_EQ(contentsOf(frontEnd.script).tables.size(), 8u);

    application.execute({"ROLLBACK"});
    local_server::forgetRegistry();
    EXPECT_EQ(runRegistryOperation(connection, RegistryOperation::copy, frontEnd).ending,
              OperationOutcome::Ending::noRegistry);
}

} // namespace
