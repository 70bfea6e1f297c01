#pragma once

// The check of a copy while its file is being written, for the copy made before data is lost.
#include "provisioning/copies/copy_source.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace provisioning {

// Runs checkRegistryCopy over a copy's file while the file is being written, on a thread of its
// own, so that writing and checking take about as long as the longer of the two. The check reads
// the file's own bytes through `file` (an open file of its own, at its own offset, never the
// writer's memory): never past what the writer has said the file holds, until the writer says
// it is done, and then to the file's end. At most one read's worth of the file is held besides
// the statement being checked.
class CopyCheckAlongside {
public:
    explicit CopyCheckAlongside(CopySource& file);
    // Stops the check if it still goes on, and waits for its thread.
    ~CopyCheckAlongside();
    CopyCheckAlongside(const CopyCheckAlongside&) = delete;
    CopyCheckAlongside& operator=(const CopyCheckAlongside&) = delete;

    // The file now holds `bytes` bytes from its start, all handed to the system. False once the
    // check has refused the copy: the writing may stop, finish() raises the refusal.
    bool written(std::uint64_t bytes);
    // The writer is done: waits until the check has read the rest of the file, and gives what
    // the copy holds, or raises the check's Failure.
    CopyContents finish();

private:
    class GrowingFile;
    void check(CopySource& file);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t written_ = 0;
    bool done_ = false;      // the writer has written all it will
    bool stopping_ = false;  // the writer gave up: the check ends where it waits
    bool finished_ = false;  // the check is over, with contents_ or failure_
    std::optional<CopyContents> contents_;
    std::exception_ptr failure_;
    std::thread checker_;  // last: started once the rest is in place
};

} // namespace provisioning
