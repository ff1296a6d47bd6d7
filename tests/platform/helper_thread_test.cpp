#include "platform/helper_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace kartiva;

namespace {

// The queue runs its tasks in the order given, and each Push returns with fewer than `depth`
// unfinished, so that the memory of the task handed over depth - 1 calls before is free: the
// promise the streaming image writer's ring of blocks rests on. A helper slower than the owner,
// and one faster, are both tried.
TEST(TaskQueue, RunsTasksInOrderAndPushLeavesFewerThanDepthUnfinished)
{
    for (const int slowOne : {0, 1}) {
        SCOPED_TRACE(slowOne ? "slow helper" : "slow owner");
        for (const std::size_t depth : {2, 3, 8}) {
            SCOPED_TRACE(depth);
            std::vector<int> order;
            std::atomic<int> done{0};
            {
                TaskQueue queue(depth);
                for (int i = 0; i < 200; ++i) {
                    queue.Push([&, i] {
                        if (slowOne)
                            std::this_thread::sleep_for(std::chrono::microseconds(50));
                        order.push_back(i);
                        ++done;
                    });
                    ASSERT_LT(std::size_t(i + 1 - done), depth) << "after task " << i;
                    if (!slowOne)
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
                queue.Drain();
                EXPECT_EQ(done, 200);
            }
            ASSERT_EQ(order.size(), 200u);
            for (int i = 0; i < 200; ++i)
                ASSERT_EQ(order[std::size_t(i)], i);
        }
    }
}

// A task's failure reaches the owner once, at its next Push or Drain; the tasks queued behind
// it are dropped, since what they would finish has already failed. A queue left with tasks and a
// failure at hand finishes them in its destructor without raising.
TEST(TaskQueue, FailureIsRaisedOnceAndTheTasksBehindItAreDropped)
{
    std::atomic<int> ran{0};
    TaskQueue queue(4);
    std::string error;
    // The helper may have met the failure before the third Push, which then raises it.
    try {
        queue.Push([&] { ++ran; });
        queue.Push([] { throw std::runtime_error("write failed"); });
        queue.Push([&] { ++ran; });
        queue.Drain();
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "write failed");
    EXPECT_EQ(ran, 1);
    EXPECT_NO_THROW(queue.Drain());

    std::atomic<int> ranAfter{0};
    {
        TaskQueue leftWith(4);
        leftWith.Push([] { throw std::runtime_error("write failed"); });
        // Raised by a later Push, or left to the destructor, which drops it.
        try {
            for (int i = 0; i < 10; ++i)
                leftWith.Push([&] { ++ranAfter; });
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_EQ(ranAfter, 0);
}

} // namespace
