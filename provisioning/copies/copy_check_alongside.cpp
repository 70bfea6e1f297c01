#include "provisioning/copies/copy_check_alongside.h"

#include "provisioning/copies/copy_check.h"

#include <algorithm>

namespace provisioning {
namespace {

// Raised inside the check when the writer has given up; never leaves the check's thread.
struct WritingAbandoned {};

} // namespace

// The file as far as the writer has written it: a read waits for more bytes, and reads 0 at
// the end only once the writer is done.
class CopyCheckAlongside::GrowingFile final : public CopySource {
public:
    GrowingFile(CopyCheckAlongside& owner, CopySource& file) : owner_(owner), file_(file) {}

    void rewind() override
    {
        file_.rewind();
        offset_ = 0;
    }
    std::size_t read(char* buffer, std::size_t size) override
    {
        std::unique_lock lock(owner_.mutex_);
        owner_.changed_.wait(lock, [&] { return owner_.stopping_ || owner_.done_ || owner_.written_ > offset_; });
        if (owner_.stopping_)
            throw WritingAbandoned{};
        const bool done = owner_.done_;
        const std::uint64_t written = owner_.written_;
        lock.unlock();
        // A file shorter on the disk than written reads 0 early: the check finds it incomplete.
        const std::size_t wanted = done ? size : static_cast<std::size_t>(std::min<std::uint64_t>(size, written - offset_));
        const std::size_t got = file_.read(buffer, wanted);
        offset_ += got;
        return got;
    }

private:
    CopyCheckAlongside& owner_;
    CopySource& file_;
    std::uint64_t offset_ = 0;
};

CopyCheckAlongside::CopyCheckAlongside(CopySource& file)
{
    checker_ = std::thread([this, &file] { check(file); });
}

CopyCheckAlongside::~CopyCheckAlongside()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = !finished_;
    }
    changed_.notify_all();
    if (checker_.joinable())
        checker_.join();
}

void CopyCheckAlongside::check(CopySource& file)
{
    std::optional<CopyContents> contents;
    std::exception_ptr failure;
    try {
        GrowingFile growing(*this, file);
        contents = checkRegistryCopy(growing);
    } catch (const WritingAbandoned&) {
        // no one asks for the answer any more
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        contents_ = std::move(contents);
        failure_ = failure;
        finished_ = true;
    }
    changed_.notify_all();
}

bool CopyCheckAlongside::written(std::uint64_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        if (failure_)
            return false;
        written_ = bytes;
    }
    changed_.notify_all();
    return true;
}

CopyContents CopyCheckAlongside::finish()
{
    std::unique_lock lock(mutex_);
    done_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return finished_; });
    if (failure_)
        std::rethrow_exception(failure_);
    return std::move(*contents_);
}

} // namespace provisioning
