#include "provisioning/copies/restore_parts.h"

#include "provisioning/connection/connection.h"
#include "provisioning/connection/failure.h"
#include "provisioning/connection/result_fields.h"
#include "provisioning/copies/copy_restore.h"
#include "provisioning/registry/registry_use.h"

#include <utility>

namespace provisioning::copy_script {
namespace {

// Statements waiting for a session besides the one it runs: the memory a restore holds stays
// a few statements' text per session.
constexpr std::size_t kQueued = 2;

void send(Connection& connection, std::string text)
{
    StatementText statement;
    statement.push_back(std::move(text));
    connection.execute(statement);
}

} // namespace

std::string inDatabase(const std::string& text, const CheckedStatement& checked, const std::string& database)
{
    std::string renamed;
    std::size_t from = 0;
    for (const auto& [offset, length] : checked.databaseNames) {
        renamed.append(text, from, offset - from).append(database);
        from = offset + length;
    }
    return renamed.append(text, from);
}

// A session that fills parts; its statements, none (std::nullopt) marking a part's end.
struct RestoreParts::Sender {
    std::unique_ptr<Connection> session;
    std::string database;            // quoted
    std::string table;               // the table its database holds, quoted; "" for none
    std::deque<std::optional<std::string>> tasks;
    std::uint64_t partRows = 0;
    bool holdsPart = false;          // given a part that is not yet appended
    bool partDone = false;           // its statements have all run
    std::thread thread;
};

std::string RestoreParts::databaseName(std::size_t k)
{
    return std::string(kRestoreDatabase) + "_" + std::to_string(k + 1);
}

RestoreParts::RestoreParts(Connection& connection, std::string staging, const std::vector<std::string>& settings)
    : connection_(connection), staging_(std::move(staging))
{
    for (std::size_t k = 0; k < kSessions; ++k) {
        auto sender = std::make_unique<Sender>();
        sender->database = quotedIdentifier(databaseName(k));
        try {
            sender->session = connection_.anotherSession();
            sender->session->query({std::string(kRestoreSessionStart)});
        } catch (const Failure&) {
            break;  // the server takes no more sessions of the login: the restore goes on with fewer
        }
        send(connection_, "CREATE DATABASE " + sender->database);
        for (const std::string& statement : settings)
            sender->session->query({statement});
        sender->session->query({"USE " + sender->database});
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
}

void RestoreParts::run(Sender& sender)
{
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !sender.tasks.empty(); });
        if (stopping_)
            return;
        std::optional<std::string> task = std::move(sender.tasks.front());
        sender.tasks.pop_front();
        if (!task) {
            sender.partDone = true;
            lock.unlock();
            changed_.notify_all();
            continue;
        }
        lock.unlock();
        changed_.notify_all();
        try {
            send(*sender.session, std::move(*task));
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

void RestoreParts::setting(const std::string& statement)
{
    {
        const std::lock_guard lock(mutex_);
        for (const auto& sender : senders_)
            sender->tasks.emplace_back(statement);
    }
    changed_.notify_all();
}

bool RestoreParts::startTable(const std::string& table)
{
    const std::string name = "'" + connection_.escapeString(table) + "'";
    const std::string generated = textField(
        connection_
            .query({"SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '"
                        + connection_.escapeString(std::string(kRestoreDatabase)) + "' AND TABLE_NAME = " + name,
                    "AND COALESCE(GENERATION_EXPRESSION, '') <> ''"})
            .at(0),
        0);
    if (generated != "0")
        return false;
    table_ = quotedIdentifier(table);
    return true;
}

void RestoreParts::endPart()
{
    if (filling_ == nullptr)
        return;
    {
        const std::lock_guard lock(mutex_);
        filling_->tasks.emplace_back("COMMIT");
        filling_->tasks.emplace_back(std::nullopt);
    }
    changed_.notify_all();
    filling_ = nullptr;
}

void RestoreParts::appendReady(const std::function<void(std::uint64_t)>& rowsDone)
{
    for (;;) {
        Sender* ready = nullptr;
        {
            const std::lock_guard lock(mutex_);
            if (failure_)
                std::rethrow_exception(failure_);
            if (!parts_.empty() && parts_.front()->partDone)
                ready = parts_.front();
        }
        if (ready == nullptr)
            return;
        send(connection_, "INSERT INTO " + staging_ + "." + ready->table + " SELECT * FROM " + ready->database + "."
                              + ready->table);
        const std::uint64_t rows = ready->partRows;
        {
            const std::lock_guard lock(mutex_);
            parts_.pop_front();
            ready->holdsPart = false;
            ready->partDone = false;
            ready->partRows = 0;
        }
        rowsDone(rows);
    }
}

void RestoreParts::waitUntil(const std::function<bool()>& ready, const std::function<void(std::uint64_t)>& rowsDone)
{
    for (;;) {
        appendReady(rowsDone);
        std::unique_lock lock(mutex_);
        bool done = false;  // ready() once it holds: it may take what it waited for
        changed_.wait(lock, [&] {
            return failure_ || (done = ready()) || (!parts_.empty() && parts_.front()->partDone);
        });
        if (failure_)
            std::rethrow_exception(failure_);
        if (done)
            return;
    }
}

void RestoreParts::insert(const Piece& piece, const CheckedStatement& checked,
                          const std::function<void(std::uint64_t)>& rowsDone)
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
        std::lock_guard lock(mutex_);
        filling_->holdsPart = true;
        parts_.push_back(filling_);
        // Its table made anew as the staging one stands, or emptied when it is that table already.
        if (filling_->table == table_) {
            filling_->tasks.emplace_back("TRUNCATE TABLE " + table_);
        } else {
            if (!filling_->table.empty())
                filling_->tasks.emplace_back("DROP TABLE " + filling_->table);
            filling_->tasks.emplace_back("CREATE TABLE " + table_ + " LIKE " + staging_ + "." + table_);
            filling_->table = table_;
        }
        filling_->tasks.emplace_back("START TRANSACTION");
        partBytes_ = 0;
    }
    changed_.notify_all();
    Sender& sender = *filling_;
    waitUntil([&] { return sender.tasks.size() < kQueued; }, rowsDone);
    partBytes_ += piece.text.size();
    {
        const std::lock_guard lock(mutex_);
        sender.tasks.emplace_back(checked.databaseNames.empty() ? piece.text
                                                                : inDatabase(piece.text, checked, sender.database));
        sender.partRows += checked.rows;
    }
    changed_.notify_all();
    if (partBytes_ >= kPartBytes)
        endPart();
}

void RestoreParts::endTable(const std::function<void(std::uint64_t)>& rowsDone)
{
    endPart();
    waitUntil([&] { return parts_.empty(); }, rowsDone);
    table_.clear();
}

} // namespace provisioning::copy_script
