#include "core/network/NetworkManagerStorage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Request threads take their managers while another thread resets them.
TEST(NetworkManagerStorage, ManagersAreHandedOutWhileAnotherThreadResets)
{
    NetworkManagerStorage storage;
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                if (!storage.managerForCurrentThread())
                    ++missing;
        });
    threads.emplace_back([&storage] {
        for (int i = 0; i < 100; ++i)
            storage.reset();
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(missing.load(), 0);
}
