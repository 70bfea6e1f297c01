#pragma once

// The rows of a copy's tables, as the restore sends them into its staging database. Each table's
// rows go in one transaction of the restore's own session, except a large table of a large copy:
// the server spends most of an INSERT's time reading its text, which sessions do side by side, so
// each extra session of the restore's login fills a table of its own database (a part:
// consecutive INSERT statements of the copy) and appends it to the staging table when the part
// before it is appended: the rows stand there in the order the copy holds them, as one session
// would leave them.
#include "provisioning/copies/copy_check.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace provisioning {

class Connection;

namespace copy_script {

// The statement's text with every mention of `zelmora` as a database made `database`'s (quoted).
std::string inDatabase(const std::string& text, const CheckedStatement& checked, const std::string& database);
std::string inDatabase(const std::string& text, const std::vector<std::pair<std::size_t, std::size_t>>& databaseNames,
                       const std::string& database);

class RestoreParts {
public:
    // The most extra sessions of a restore, and the copy size from which it opens them.
    static constexpr std::size_t kSessions = 4;
    static constexpr std::uint64_t kFromCopyBytes = 8u << 20;
    // A part ends after its INSERT that reaches this many bytes of text.
    static constexpr std::size_t kPartBytes = 2u << 20;
    // The text of the statements given to the sessions and not yet run, at most: the memory a
    // restore holds.
    static constexpr std::size_t kWaitingBytes = 8u << 20;
    // A table whose rows take at most this many bytes has part tables of fixed-length rows.
    static constexpr int kFixedRowBytes = 512;

    // The database the k-th extra session fills its parts in (k from 0): the restore drops it at
    // its start, its end and when it is undone.
    static std::string databaseName(std::size_t k);

    // With sideBySide, opens up to kSessions sessions of connection's login (fewer on a machine
    // with fewer processors), each in kRestoreSessionStart in the database of its own that it
    // makes; fewer when the server refuses more (a limit on connections), none when it refuses the
    // first. `staging` is the quoted name of the database the rows go in.
    RestoreParts(Connection& connection, std::string staging, bool sideBySide);
    // Stops the sessions after the statement each is running, and closes them.
    ~RestoreParts();
    RestoreParts(const RestoreParts&) = delete;
    RestoreParts& operator=(const RestoreParts&) = delete;

    // A session setting of the copy, for each session's statements from here on.
    void setting(const std::string& statement);
    // The rows of the table (its bare name) from here on; parts only for a table that the
    // server can fill from a copy of itself (no generated columns).
    void startTable(const std::string& table);
    // An INSERT of the copy. A large table's first part is held: a table with no more rows goes
    // in on the restore's own session, in one transaction, as do the rows of a table whose part
    // tables the server refuses and an INSERT of another table than the one started. Waits only
    // for a session free to take a new part. rowsDone is called on this thread with the rows sent
    // or appended since.
    void insert(std::string text, const CheckedStatement& checked,
                const std::function<void(std::uint64_t)>& rowsDone);
    // Ends the rows begun: commits those sent here and waits until every part is appended. Raises
    // the first failure of any session. Nothing when no rows were begun.
    void endTable(const std::function<void(std::uint64_t)>& rowsDone);

private:
    struct Sender;
    struct Task;
    struct Held {
        std::string text;
        std::vector<std::pair<std::size_t, std::size_t>> databaseNames;
        std::uint64_t rows = 0;
    };
    enum class Mode { holding, here, inParts };
    bool makePartTables();
    void sendHere(Held statement, const std::function<void(std::uint64_t)>& rowsDone);
    void toPart(Held statement, const std::function<void(std::uint64_t)>& rowsDone);
    // A statement for the sender, counted among those waiting; the caller holds the lock.
    void give(Sender& sender, std::string statement);
    void endPart();
    // Waits until ready() holds under the lock, reporting appended rows; raises a session's failure.
    void waitUntil(const std::function<bool()>& ready, const std::function<void(std::uint64_t)>& rowsDone);
    void run(Sender& sender);
    void append(Sender& sender, const Task& end);

    Connection& connection_;
    const std::string staging_;
    std::string table_;   // quoted, or empty between tables
    std::string tableName_;  // bare
    bool inTransaction_ = false;  // the restore's own session has rows of the table in one
    Mode mode_ = Mode::holding;
    bool shortRows_ = false;
    std::vector<Held> held_;      // the table's first statements, while it may be a small one
    std::size_t heldBytes_ = 0;
    std::vector<std::unique_ptr<Sender>> senders_;
    Sender* filling_ = nullptr;   // the part being given statements
    std::size_t partBytes_ = 0;
    std::uint64_t partRows_ = 0;
    std::size_t next_ = 0;        // the sender asked first for the next part
    std::uint64_t parts_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t appended_ = 0;      // parts appended, each in its turn: the copy's order
    std::uint64_t rowsAppended_ = 0;  // rows appended and not yet reported
    std::size_t waitingBytes_ = 0;    // the text of the statements given and not yet run
    std::exception_ptr failure_;
    bool stopping_ = false;
};

} // namespace copy_script
} // namespace provisioning
