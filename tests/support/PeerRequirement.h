#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// True under CI (CI=true), where every peer, package and privilege a test
// needs must be there: a test that cannot run there is a failure, not a skip.
inline bool runningUnderCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// Ends the current test when something it needs is missing: a skip on a
// developer's machine, a failure under CI.
#define SKIP_OR_FAIL_UNDER_CI(reason)                                   \
    do {                                                                \
        if (runningUnderCi())                                           \
            FAIL() << "required under CI: " << reason;                  \
        GTEST_SKIP() << reason;                                         \
    } while (false)
