#pragma once

// The restore's reading of a copy: statements split and checked on a thread of their own while
// the server runs the one before, so that the checking costs the restore no time of its own.
#include "provisioning/copies/copy_check.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace provisioning::copy_script {

// A statement of the copy with what the checker found in it.
struct CheckedPiece {
    Piece piece;
    CheckedStatement checked;
};

// Reads the copy from its start and checks its statements as CopyChecker does, a few statements
// ahead of the caller, on a thread of its own: the copy's read() and rewind() run there, never
// two calls at a time. Holds at most kAhead checked statements besides the one being read.
class CopyReadAhead {
public:
    static constexpr std::size_t kAhead = 2;

    explicit CopyReadAhead(CopySource& copy);
    // Stops the reading, if it still goes on, and waits for its thread.
    ~CopyReadAhead();
    CopyReadAhead(const CopyReadAhead&) = delete;
    CopyReadAhead& operator=(const CopyReadAhead&) = delete;

    // The next statement in the copy's order, checked; none after the last, once the copy has
    // proved complete (CopyChecker::finish). Raises, in its place in that order, the Failure of
    // a statement that is refused or of a file that cannot be read.
    std::optional<CheckedPiece> next();

private:
    void read(CopySource& copy);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<CheckedPiece> ready_;
    std::exception_ptr failure_;
    bool finished_ = false;  // the reading is over, at the end or at failure_
    bool stopping_ = false;  // the caller wants no more
    std::thread reader_;     // last: started once the rest is in place
};

} // namespace provisioning::copy_script
