/*
 * Implements a one-task helper thread, a bounded task queue worked by its own thread, and a
 * recorder of the earliest failure by position. Each class keeps its shared state under one mutex.
 * Exceptions thrown on a helper travel as exception_ptr and are rethrown on the owner's thread by
 * Wait, Push, Drain or Raise. Tasks run with the lock released, so the owner can queue or wait
 * while work proceeds.
 */
#include "platform/helper_thread.h"

#include <utility>

namespace kartiva {

// m_thread is declared last, so it starts only after the mutex, condition variable and flags Run
// reads are built.
HelperThread::HelperThread() : m_thread([this] { Run(); }) {}

HelperThread::~HelperThread()
{
    {
        std::unique_lock lock(m_mutex);
        // Waits out a started task before setting m_stop, so Run never leaves with work handed
        // over.
        m_changed.wait(lock, [this] { return !m_busy; });
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HelperThread::Start(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_task = std::move(task);
        // Drops any failure left unraised, so that Wait reports only this task's.
        m_failure = nullptr;
        m_busy = true;
    }
    m_changed.notify_all();
}

void HelperThread::Wait()
{
    std::exception_ptr failure;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        // Clearing m_failure means a second Wait without a new Start does not rethrow it.
        failure = std::exchange(m_failure, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void HelperThread::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_busy || m_stop; });
        if (!m_busy)
            return;
        // Moving the task out frees m_task for the next Start while this one runs.
        std::function<void()> task = std::move(m_task);
        lock.unlock();
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_failure = failure;
        m_busy = false;
        m_changed.notify_all();
    }
}

// Depth is at least 2 so that depth/2 is at least 1; with depth 1, the helper's test size >= 0
// would always hold.
TaskQueue::TaskQueue(std::size_t depth) : m_depth(depth < 2 ? 2 : depth), m_thread([this] { Run(); }) {}

TaskQueue::~TaskQueue()
{
    try {
        // Drain may rethrow a task's failure; it is swallowed because a destructor must not throw.
        Drain();
    } catch (...) {
    }
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_workToDo.notify_one();
    m_thread.join();
}

void TaskQueue::RaiseFailure(std::unique_lock<std::mutex>& lock)
{
    if (!m_failure)
        return;
    std::exception_ptr failure = std::exchange(m_failure, nullptr);
    lock.unlock();
    std::rethrow_exception(failure);
}

void TaskQueue::Push(std::function<void()> task)
{
    std::unique_lock lock(m_mutex);
    RaiseFailure(lock);
    m_tasks.push_back(std::move(task));
    // With depth 8 and the helper asleep, it is woken only once 4 or more tasks wait.
    const bool wake = m_helperAsleep && m_tasks.size() >= m_depth / 2;
    if (m_tasks.size() >= m_depth) {
        if (wake)
            m_workToDo.notify_one();
        m_ownerWaiting = true;
        // With depth 8 the owner blocks at the 8th task until at most 4 remain or a task has
        // failed.
        m_workDone.wait(lock, [this] { return m_tasks.size() <= m_depth / 2 || m_failure; });
        m_ownerWaiting = false;
        RaiseFailure(lock);
        return;
    }
    lock.unlock();
    if (wake)
        m_workToDo.notify_one();
}

void TaskQueue::Drain()
{
    std::unique_lock lock(m_mutex);
    if (!m_tasks.empty()) {
        m_draining = true;
        const bool wake = m_helperAsleep;
        if (wake)
            m_workToDo.notify_one();
        m_ownerWaiting = true;
        // The helper pops even skipped tasks, so the queue empties after a failure too.
        m_workDone.wait(lock, [this] { return m_tasks.empty(); });
        m_ownerWaiting = false;
        m_draining = false;
    }
    RaiseFailure(lock);
}

void TaskQueue::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_helperAsleep = true;
        m_workToDo.wait(lock, [this] {
            return m_stop || (m_draining && !m_tasks.empty()) || m_tasks.size() >= m_depth / 2;
        });
        m_helperAsleep = false;
        if (m_stop && m_tasks.empty())
            return;
        // Once awake, the helper empties the queue, taking the lock only between tasks.
        while (!m_tasks.empty()) {
            // The owner only appends, and a deque's push_back keeps references to existing
            // elements valid.
            std::function<void()>& task = m_tasks.front();
            // Once a task fails, every later task is popped without running; m_failed is never
            // reset.
            const bool skip = m_failed;
            lock.unlock();
            std::exception_ptr failure;
            if (!skip) {
                try {
                    task();
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            lock.lock();
            if (failure) {
                m_failure = failure;
                m_failed = true;
            }
            m_tasks.pop_front();
            // Signals the owner only when its own wait predicate would now hold, sparing needless
            // wake-ups.
            const bool wake = m_ownerWaiting && (m_draining ? m_tasks.empty() : m_tasks.size() <= m_depth / 2 || m_failure);
            if (wake) {
                lock.unlock();
                m_workDone.notify_one();
                lock.lock();
            }
        }
    }
}

void FirstFailure::Record(std::int64_t position)
{
    const std::lock_guard lock(m_mutex);
    if (position < m_stop.load(std::memory_order_relaxed)) {
        // Must be called inside a catch handler, where current_exception holds the failure being
        // handled.
        m_failure = std::current_exception();
        m_stop.store(position, std::memory_order_relaxed);
    }
}

void FirstFailure::Raise()
{
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

} // namespace kartiva
