#include "provisioning/copies/restore_parts.h"

#include "provisioning/connection/connection.h"
#include "provisioning/connection/failure.h"
#include "provisioning/connection/result_fields.h"
#include "provisioning/registry/registry_use.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace provisioning::copy_script {
namespace {

void send(Connection& connection, std::string text)
{
    StatementText statement;
    statement.push_back(std::move(text));
    connection.execute(statement);
}

} // namespace

std::string inDatabase(const std::string& text, const CheckedStatement& checked, const std::string& database)
{
    return inDatabase(text, checked.databaseNames, database);
}

std::string inDatabase(const std::string& text, const std::vector<std::pair<std::size_t, std::size_t>>& databaseNames,
                       const std::string& database)
{
    if (databaseNames.empty())
        return text;
    std::string renamed;
    std::size_t from = 0;
    for (const auto& [offset, length] : databaseNames) {
        renamed.append(text, from, offset - from).append(database);
        from = offset + length;
    }
    return renamed.append(text, from);
}

// A statement for a session, or with `ends` the end of its part: the part's number among the
// restore's parts, its table (quoted) and its rows.
struct RestoreParts::Task {
    std::string statement;
    bool ends = false;
    std::uint64_t part = 0;
    std::string table;
    std::uint64_t rows = 0;

    static Task of(std::string statement)
    {
        Task task;
        task.statement = std::move(statement);
        return task;
    }
};

// A session that fills parts, with the statements given to it and not yet run.
struct RestoreParts::Sender {
    std::unique_ptr<Connection> session;
    std::string database;            // quoted
    std::string table;               // the table its database holds, quoted; "" for none
    std::size_t partsOfTable = 0;    // the parts of the table it was given
    std::deque<Task> tasks;
    bool holdsPart = false;          // given a part that is not yet appended
    std::thread thread;
};

std::string RestoreParts::databaseName(std::size_t k)
{
    return std::string(kRestoreDatabase) + "_" + std::to_string(k + 1);
}

RestoreParts::RestoreParts(Connection& connection, std::string staging, bool sideBySide)
    : connection_(connection), staging_(std::move(staging))
{
    // The server parses the statements on the machine's processors, one of them the restore's
    // own; with fewer than two to spare the parts would only add work.
    const std::size_t spare = std::max(std::thread::hardware_concurrency(), 1u) - 1;
    const std::size_t sessions = !sideBySide || spare < 2 ? 0 : std::min(spare, kSessions);
    // The sessions log in side by side; where the server takes no more sessions of the login, or
    // gives them no database of their own, the restore goes on with those before.
    std::vector<std::unique_ptr<Connection>> opened(sessions);
    {
        std::vector<std::thread> logins;
        for (std::size_t k = 0; k < sessions; ++k)
            logins.emplace_back([&, k] {
                try {
                    std::unique_ptr<Connection> session = connection_.anotherSession();
                    session->query({std::string(kRestoreSessionStart)});
                    opened[k] = std::move(session);
                } catch (...) {
                    // Not opened: not used.
                }
            });
        for (std::thread& login : logins)
            login.join();
    }
    for (std::size_t k = 0; k < sessions && opened[k]; ++k) {
        auto sender = std::make_unique<Sender>();
        sender->database = quotedIdentifier(databaseName(k));
        try {
            send(connection_, "CREATE DATABASE " + sender->database);
            opened[k]->query({"USE " + sender->database});
        } catch (const Failure&) {
            break;
        }
        sender->session = std::move(opened[k]);
        senders_.push_back(std::move(sender));
    }
    for (const auto& sender : senders_)
        sender->thread = std::thread([this, &sender = *sender] { run(sender); });
}

RestoreParts::~RestoreParts()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (const auto& sender : senders_)
        if (sender->thread.joinable())
            sender->thread.join();
    // Each session's database goes on the session itself, side by side; what a lost session
    // leaves, the restore drops after.
    for (const auto& sender : senders_)
        sender->thread = std::thread([&session = *sender->session, &database = sender->database] {
            try {
                send(session, "DROP DATABASE IF EXISTS " + database);
            } catch (...) {
                // Dropped after, or named in the restore's failure.
            }
        });
    for (const auto& sender : senders_)
        sender->thread.join();
}

void RestoreParts::run(Sender& sender)
{
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || failure_ || !sender.tasks.empty(); });
        if (stopping_ || failure_)
            return;
        Task task = std::move(sender.tasks.front());
        sender.tasks.pop_front();
        lock.unlock();
        try {
            if (task.ends) {
                append(sender, task);
            } else {
                const std::size_t bytes = task.statement.size();
                send(*sender.session, std::move(task.statement));
                lock.lock();
                waitingBytes_ -= bytes;
                lock.unlock();
                changed_.notify_all();
            }
        } catch (...) {
            lock.lock();
            if (!failure_)
                failure_ = std::current_exception();
            lock.unlock();
            changed_.notify_all();
            return;
        }
    }
}

// The part's rows committed in the session's own table go to the staging table in their turn.
void RestoreParts::append(Sender& sender, const Task& end)
{
    send(*sender.session, "COMMIT");
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || failure_ || appended_ == end.part; });
        if (stopping_ || failure_)
            return;
    }
    send(*sender.session,
         "INSERT INTO " + staging_ + "." + end.table + " SELECT * FROM " + sender.database + "." + end.table);
    {
        const std::lock_guard lock(mutex_);
        ++appended_;
        rowsAppended_ += end.rows;
        sender.holdsPart = false;
    }
    changed_.notify_all();
}

void RestoreParts::give(Sender& sender, std::string statement)
{
    waitingBytes_ += statement.size();
    sender.tasks.push_back(Task::of(std::move(statement)));
}

void RestoreParts::setting(const std::string& statement)
{
    {
        const std::lock_guard lock(mutex_);
        for (const auto& sender : senders_) {
            give(*sender, statement);
        }
    }
    changed_.notify_all();
}

void RestoreParts::startTable(const std::string& table)
{
    table_ = quotedIdentifier(table);
    tableName_ = table;
    mode_ = Mode::here;
    if (senders_.empty())
        return;
    // Its generated columns, and the most bytes a row of its other columns takes as they stand.
    const auto columns = connection_.query(
        {"SELECT SUM(COALESCE(GENERATION_EXPRESSION, '') <> ''), SUM(COALESCE(CHARACTER_OCTET_LENGTH, 8))",
         "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + connection_.escapeString(std::string(kRestoreDatabase))
             + "' AND TABLE_NAME = '" + connection_.escapeString(table) + "'"});
    if (columns.empty() || textField(columns.at(0), 0) != "0")
        return;
    const std::string rowBytes = textField(columns.at(0), 1);
    shortRows_ = rowBytes.size() < 4 && std::stoi(rowBytes) <= kFixedRowBytes;
    mode_ = Mode::holding;
}

// Each session's part table has the staging table's columns and no keys: the sessions' rows
// then go in side by side, where writing keys into tables of one key cache would make them
// wait on each other. Short rows are kept at a fixed length, which is quicker to write and to
// read back. Returns false when the server refuses such a table.
bool RestoreParts::makePartTables()
{
    try {
        for (const auto& sender : senders_) {
            if (!sender->table.empty())
                send(connection_, "DROP TABLE IF EXISTS " + sender->database + "." + sender->table);
            sender->table.clear();
            send(connection_, "CREATE TABLE " + sender->database + "." + table_ + " ENGINE=MyISAM"
                                  + (shortRows_ ? " ROW_FORMAT=FIXED" : "") + " SELECT * FROM "
                                  + staging_ + "." + table_ + " LIMIT 0");
            sender->table = table_;
            sender->partsOfTable = 0;
        }
    } catch (const Failure&) {
        return false;
    }
    return true;
}

// Each table's rows go in one transaction: fewer commits, and MariaDB fills an empty table in
// bulk then. The restore's undo drops the staging database, which ends an open transaction too.
void RestoreParts::sendHere(Held statement, const std::function<void(std::uint64_t)>& rowsDone)
{
    if (!std::exchange(inTransaction_, true))
        connection_.execute({"START TRANSACTION"});
    send(connection_, statement.databaseNames.empty() ? std::move(statement.text)
                                                      : inDatabase(statement.text, statement.databaseNames, staging_));
    rowsDone(statement.rows);
}

void RestoreParts::endPart()
{
    if (filling_ == nullptr)
        return;
    {
        const std::lock_guard lock(mutex_);
        Task end;
        end.ends = true;
        end.part = parts_++;
        end.table = table_;
        end.rows = partRows_;
        filling_->tasks.push_back(std::move(end));
    }
    changed_.notify_all();
    filling_ = nullptr;
}

void RestoreParts::waitUntil(const std::function<bool()>& ready, const std::function<void(std::uint64_t)>& rowsDone)
{
    for (;;) {
        std::uint64_t rows = 0;
        bool done = false;  // ready() once it holds: it may take what it waited for
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return failure_ || rowsAppended_ > 0 || (done = ready()); });
            if (failure_)
                std::rethrow_exception(failure_);
            rows = std::exchange(rowsAppended_, 0);
        }
        if (rows > 0)
            rowsDone(rows);
        if (done)
            return;
    }
}

void RestoreParts::insert(std::string text, const CheckedStatement& checked,
                          const std::function<void(std::uint64_t)>& rowsDone)
{
    Held statement{std::move(text), checked.databaseNames, checked.rows};
    if (checked.name != tableName_) {
        sendHere(std::move(statement), rowsDone);  // the parts hold the started table's rows alone
        return;
    }
    switch (mode_) {
    case Mode::holding:
        heldBytes_ += statement.text.size();
        held_.push_back(std::move(statement));
        if (heldBytes_ < kPartBytes)
            return;
        // More than a part: the table's rows go side by side, or all here when that cannot be.
        mode_ = makePartTables() ? Mode::inParts : Mode::here;
        for (Held& earlier : held_) {
            if (mode_ == Mode::here)
                sendHere(std::move(earlier), rowsDone);
            else
                toPart(std::move(earlier), rowsDone);
        }
        held_.clear();
        heldBytes_ = 0;
        return;
    case Mode::here:
        sendHere(std::move(statement), rowsDone);
        return;
    case Mode::inParts:
        toPart(std::move(statement), rowsDone);
        return;
    }
}

void RestoreParts::toPart(Held statement, const std::function<void(std::uint64_t)>& rowsDone)
{
    if (filling_ == nullptr) {
        // The next part goes to a session that holds none, each asked in turn.
        waitUntil(
            [&] {
                for (std::size_t k = 0; k < senders_.size(); ++k)
                    if (!senders_[(next_ + k) % senders_.size()]->holdsPart) {
                        filling_ = senders_[(next_ + k) % senders_.size()].get();
                        next_ = (next_ + k + 1) % senders_.size();
                        return true;
                    }
                return false;
            },
            rowsDone);
        {
            const std::lock_guard lock(mutex_);
            filling_->holdsPart = true;
            // Its table emptied of the part it held before.
            if (filling_->partsOfTable++ > 0)
                give(*filling_, "TRUNCATE TABLE " + table_);
            give(*filling_, "START TRANSACTION");
        }
        partBytes_ = 0;
        partRows_ = 0;
    }
    // Room among the statements waiting for their sessions; rows appended meanwhile, or a
    // session's failure.
    waitUntil([&] { return waitingBytes_ < kWaitingBytes; }, rowsDone);
    partBytes_ += statement.text.size();
    partRows_ += statement.rows;
    {
        const std::lock_guard lock(mutex_);
        give(*filling_, statement.databaseNames.empty()
                            ? std::move(statement.text)
                            : inDatabase(statement.text, statement.databaseNames, filling_->database));
    }
    changed_.notify_all();
    if (partBytes_ >= kPartBytes)
        endPart();
}

void RestoreParts::endTable(const std::function<void(std::uint64_t)>& rowsDone)
{
    // A table with no more rows than its first part: here.
    for (Held& statement : held_)
        sendHere(std::move(statement), rowsDone);
    held_.clear();
    heldBytes_ = 0;
    if (mode_ == Mode::inParts) {
        endPart();
        waitUntil([&] { return appended_ == parts_; }, rowsDone);
    }
    if (std::exchange(inTransaction_, false))
        connection_.execute({"COMMIT"});
    table_.clear();
    tableName_.clear();
    mode_ = Mode::here;
}

} // namespace provisioning::copy_script
