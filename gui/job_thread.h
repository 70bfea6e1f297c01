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

// Runs job on a thread of its own while the UI thread keeps running the program's events
// (repaints, a progress window's "Mégse", the boxes that onUiThread shows for the job); returns
// what job returned, or raises what it raised, once it has ended.
template <typename Job>
std::invoke_result_t<Job&> runOffTheUiThread(Job job)
{
    using Result = std::invoke_result_t<Job&>;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    std::exception_ptr failure;
    std::atomic<bool> ended = false;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            if constexpr (std::is_void_v<Result>)
                job();
            else
                result.emplace(job());
        } catch (...) {
            failure = std::current_exception();
        }
        ended = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // An application told to quit ends every event loop at once; the job may still wait for
    // the UI thread, which therefore runs its events until the job has ended.
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (std::is_void_v<Result>)
        return;
    else
        return std::move(*result);
}

// Runs call on the thread of context (the UI thread for a window) and waits for it there:
// returns what it returned, or raises what it raised, on the calling thread. Called on that
// thread already, it simply runs.
template <typename Call>
std::invoke_result_t<Call&> onUiThread(QObject* context, Call call)
{
    using Result = std::invoke_result_t<Call&>;
    if (QThread::currentThread() == context->thread())
        return call();
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    std::exception_ptr failure;
    QMetaObject::invokeMethod(context, [&] {
        try {
            if constexpr (std::is_void_v<Result>)
                call();
            else
                result.emplace(call());
        } catch (...) {
            failure = std::current_exception();
        }
    }, Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (std::is_void_v<Result>)
        return;
    else
        return std::move(*result);
}

} // namespace gui
