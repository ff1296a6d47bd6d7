#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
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

} // namespace kartiva
