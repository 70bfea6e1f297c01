#pragma once

// The copy's text made on one thread and handed to its writer on another.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace provisioning {

// Hands pieces of text to `write` on a thread of its own, in order, while the caller makes the
// next ones: at most kQueued pieces wait, so what is held stays a few pieces. The pieces move
// from one thread to the other and back as they are, never copied. A failure of write comes
// back to the caller at its next hand() or at finish(); the writing stops at the first.
class PieceWriter {
public:
    static constexpr std::size_t kQueued = 2;

    explicit PieceWriter(const std::function<void(std::string_view)>& write);
    // Ends the writing without the pieces that still wait, if finish() did not, and waits for
    // its thread.
    ~PieceWriter();
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // An empty piece to fill, with the room of one written before when there is one.
    std::string take();
    // Hands the piece on, waiting while kQueued others wait; raises the writing's failure.
    void hand(std::string piece);
    // Waits until every piece handed on is written, then raises the writing's failure if any.
    void finish();

private:
    void run();

    const std::function<void(std::string_view)>& write_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queued_;
    std::vector<std::string> spare_;
    std::exception_ptr failure_;
    bool finishing_ = false;  // no more pieces come: the thread ends once the queue is empty
    bool stopping_ = false;   // the thread ends at once
    std::thread writer_;      // last: started once the rest is in place
};

} // namespace provisioning
