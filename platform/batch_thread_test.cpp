#include "platform/batch_thread.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <thread>

namespace platform {
namespace {

// The mark holds for the thread that asks for it, and for the threads it starts then;
// the thread that started it keeps its own way of being scheduled.
TEST(BatchThread, TheMarkedThreadAndThoseItStartsRunAsBatchWork)
{
    const int before = ::sched_getscheduler(0);
    int marked = -1;
    int started = -1;
    std::thread worker([&] {
        MarkThreadAsBatchWork();
        MarkThreadAsBatchWork();
        marked = ::sched_getscheduler(0);
        std::thread([&] { started = ::sched_getscheduler(0); }).join();
    });
    worker.join();
    EXPECT_EQ(marked, SCHED_BATCH);
    EXPECT_EQ(started, SCHED_BATCH);
    EXPECT_EQ(::sched_getscheduler(0), before);
}

} // namespace
} // namespace platform
