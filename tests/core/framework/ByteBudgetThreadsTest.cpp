#include "core/framework/ByteBudget.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Several threads reserve and release at once, so the lock is contended.
TEST(ByteBudget, ReservationsFromManyThreadsAddUp)
{
    ByteBudget budget;
    budget.setLimit(1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&budget] {
            for (int i = 0; i < 5000; ++i) {
                if (budget.tryReserve(8))
                    budget.release(8);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(budget.available(), 1000);
}
