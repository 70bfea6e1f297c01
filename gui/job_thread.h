#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// Long work off the UI thread, and what that work must show back on it.
namespace gui {

// What a call on one thread returned or raised, taken on another once it has ended.
template <typename Result>
class CallResult {
public:
    template <typename Call>
    void run(Call& call)
    {
        try {
            if constexpr (std::is_void_v<Result>)
                call();
            else
                value_.emplace(call());
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    Result take()
    {
        if (failure_)
            std::rethrow_exception(failure_);
        if constexpr (std::is_void_v<Result>)
            return;
        else
            return std::move(*value_);
    }

private:
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value_{};
    std::exception_ptr failure_;
};

// Runs job on a thread of its own while the UI thread keeps running the program's events
// (repaints, a progress window's "Mégse", the boxes that onUiThread shows for the job); returns
// what job returned, or raises what it raised, once it has ended.
template <typename Job>
std::invoke_result_t<Job&> runOffTheUiThread(Job job)
{
    CallResult<std::invoke_result_t<Job&>> result;
    std::atomic<bool> ended = false;
    QEventLoop loop;
    std::thread worker([&] {
        result.run(job);
        ended = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // An application told to quit ends every event loop at once; the job may still wait for
    // the UI thread, which therefore runs its events until the job has ended.
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    return result.take();
}

// Runs call on the thread of context (the UI thread for a window) and waits for it there:
// returns what it returned, or raises what it raised, on the calling thread. Called on that
// thread already, it simply runs.
template <typename Call>
std::invoke_result_t<Call&> onUiThread(QObject* context, Call call)
{
    if (QThread::currentThread() == context->thread())
        return call();
    CallResult<std::invoke_result_t<Call&>> result;
    QMetaObject::invokeMethod(context, [&] { result.run(call); }, Qt::BlockingQueuedConnection);
    return result.take();
}

} // namespace gui
