#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace kartiva {

// A second thread that runs one task at a time for the thread that owns it, so that two parts
// of one job proceed at once. Start() hands over a task and returns at once; Wait() waits until
// the task is done and raises whatever it raised, so a failure on the helper reaches the owner
// as if the owner had done the work itself.
//
// Threads wait for each other here, with a mutex and a condition variable, and nowhere else; not
// with std::atomic's wait and notify_one: on a system without a futex (Windows, where MinGW-w64's
// libstdc++ 12 waits on a condition variable of its own for them) a notify_one that came between
// a waiter's last look and its sleep was lost, and the waiter slept for ever.
class HelperThread {
public:
    HelperThread();
    // Waits for the task at hand, dropping what it raised (the owner is then already leaving on
    // a failure of its own), and ends the thread.
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // The previous task must have been waited for.
    void Start(std::function<void()> task);
    void Wait();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_task;
    bool m_busy = false;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

// A second thread that works through a queue of tasks in order, for an owner that hands over
// many small tasks (the blocks of a file being written) and should seldom wait. Each time one
// thread wakes the other costs a system call and a switch of threads, dearer than the task
// itself in some virtual machines, so neither is woken for every task: the owner waits only when
// `depth` tasks are unfinished, and then until half of them are done; the helper, once it has
// emptied the queue, sleeps until half of `depth` tasks wait again, or the owner waits for all.
class TaskQueue {
public:
    explicit TaskQueue(std::size_t depth);
    // Waits for the tasks at hand, dropping their failure (the owner is then already leaving on
    // a failure of its own), and ends the thread.
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Queues a task. On return fewer than `depth` tasks are unfinished, so what the task handed
    // over `depth - 1` calls before used is free again. Raises the failure of an earlier task;
    // after a failure the tasks queued behind it are dropped.
    void Push(std::function<void()> task);
    // Waits until every task is done, and raises the first failure.
    void Drain();

private:
    void Run();
    void RaiseFailure(std::unique_lock<std::mutex>& lock);

    const std::size_t m_depth;
    std::mutex m_mutex;
    std::condition_variable m_workToDo; // the helper waits on it
    std::condition_variable m_workDone; // the owner waits on it
    std::deque<std::function<void()>> m_tasks; // unfinished, the one running first
    bool m_helperAsleep = false;
    bool m_ownerWaiting = false;
    bool m_draining = false;
    bool m_stop = false;
    bool m_failed = false;         // a task failed: the ones behind it are dropped
    std::exception_ptr m_failure;  // the failure, until it is raised
    std::thread m_thread;
};

// The first failure, in the order of their positions, of work that threads share out, each
// going through its own positions (rows, bands) in increasing order: what one pass in that order
// would have raised. A thread that comes to a position after a failure's stops there.
class FirstFailure {
public:
    // Whether the work at `position` is still to be done: no failure at an earlier position.
    bool Wanted(std::int64_t position) const { return position < m_stop.load(std::memory_order_relaxed); }
    // Keeps the failure being handled, met at `position`, if it is the earliest so far.
    void Record(std::int64_t position);
    // Raises the earliest failure kept, if any.
    void Raise();

private:
    std::atomic<std::int64_t> m_stop {std::numeric_limits<std::int64_t>::max()};
    std::mutex m_mutex;
    std::exception_ptr m_failure;
};

} // namespace kartiva
