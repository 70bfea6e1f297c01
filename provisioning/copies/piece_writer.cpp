/*
 * Filled strings pass through queued_ to the writing thread, and emptied ones come back through
 * spare_ for reuse. One mutex guards both, and one condition variable wakes either side. The
 * caller repeats take() and hand(), then calls finish() once, since a second join would throw.
 */
#include "provisioning/copies/piece_writer.h"

namespace provisioning {

PieceWriter::PieceWriter(const std::function<void(std::string_view)>& write) : write_(write)
{
    writer_ = std::thread([this] { run(); });
}

PieceWriter::~PieceWriter()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // After finish() the thread is already joined, so there is nothing to wait for.
    if (writer_.joinable())
        writer_.join();
}

void PieceWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || finishing_ || !queued_.empty(); });
        // finishing_ alone doesn't end the loop: with two pieces queued, both are written first.
        if (stopping_ || queued_.empty())
            return;
        std::string piece = std::move(queued_.front());
        queued_.pop_front();
        // Unlocked, so take() and hand() can go on during a slow write.
        lock.unlock();
        std::exception_ptr failure;
        try {
            write_(piece);
        } catch (...) {
            failure = std::current_exception();
        }
        piece.clear();
        lock.lock();
        // Pieces made elsewhere come without a take(): room for as many as may wait is enough.
        if (spare_.size() <= kQueued)
            spare_.push_back(std::move(piece));
        failure_ = failure;
        changed_.notify_all();
        if (failure)
            return;
    }
}

std::string PieceWriter::take()
{
    const std::lock_guard lock(mutex_);
    if (spare_.empty())
        return {};
    std::string piece = std::move(spare_.back());
    spare_.pop_back();
    return piece;
}

void PieceWriter::hand(std::string piece)
{
    {
        std::unique_lock lock(mutex_);
        // After a failure nothing empties the queue, so without failure_ here a full one would
        // block forever.
        changed_.wait(lock, [&] { return failure_ || queued_.size() < kQueued; });
        if (failure_)
            std::rethrow_exception(failure_);
        queued_.push_back(std::move(piece));
    }
    changed_.notify_all();
}

void PieceWriter::finish()
{
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    writer_.join();
    // Needs no lock: the join has ended the only thread that sets failure_.
    if (failure_)
        std::rethrow_exception(failure_);
}

} // namespace provisioning
