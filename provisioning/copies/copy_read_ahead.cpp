/*
 * Runs the splitting and checking of a copy on a second thread that fills a short queue, which
 * next() empties in order. One mutex guards the queue, the flags and the stored failure, and one
 * condition variable wakes both sides: the reader when there is room, the caller when there is a
 * statement or the end.
 */
#include "provisioning/copies/copy_read_ahead.h"

#include "provisioning/copies/copy_bytes_guard.h"

namespace provisioning::copy_script {

CopyReadAhead::CopyReadAhead(CopySource& copy)
{
    // Done before the thread starts, so a copy that cannot be rewound raises straight from the
    // constructor.
    copy.rewind();
    reader_ = std::thread([this, &copy] { read(copy); });
}

CopyReadAhead::~CopyReadAhead()
{
    {
        // Set under the lock, so that the reader cannot miss it between testing its condition and
        // going to sleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The thread uses this object and the copy, so both must outlive it.
    if (reader_.joinable())
        reader_.join();
}

void CopyReadAhead::read(CopySource& copy)
{
    std::exception_ptr failure;
    try {
        CopyBytesGuard guarded(copy);  // from the start, where the constructor put the copy
        CopyChecker checker;
        ScriptReader reader(guarded, checker.reading());
        for (Piece piece = reader.next(); piece.kind != Piece::Kind::end; piece = reader.next()) {
            if (piece.kind == Piece::Kind::lineComment) {
                // Comments count for the check but are not queued.
                checker.comment(piece);
                continue;
            }
            CheckedStatement checked = checker.statement(piece);
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || ready_.size() < kAhead; });
            if (stopping_)
                return;
            ready_.push_back({std::move(piece), std::move(checked)});
            lock.unlock();
            changed_.notify_all();
        }
        checker.finish();
    } catch (...) {
        // An exception leaving the thread would end the program, so it is kept for next() to
        // raise.
        failure = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        failure_ = failure;
        finished_ = true;
    }
    changed_.notify_all();
}

std::optional<CheckedPiece> CopyReadAhead::next()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
    // Statements queued before a failure are handed out first; after that, each further call
    // raises it again.
    if (ready_.empty()) {
        if (failure_)
            std::rethrow_exception(failure_);
        return std::nullopt;
    }
    CheckedPiece statement = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return statement;
}

} // namespace provisioning::copy_script
