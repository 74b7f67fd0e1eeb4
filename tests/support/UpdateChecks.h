#pragma once

#include "update/UpdateCheck.h"

#include <chrono>
#include <thread>

namespace quilven::test
{
/** Polls `condition` until it holds or `limit` has passed; returns whether it holds. */
template <typename Condition>
bool waitUntil (Condition&& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (! condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    return condition();
}

/** Waits until no update check is waiting for its answer; gives up after ten seconds, far
    beyond the checks' own time-outs. */
inline void waitForUpdateChecks()
{
    waitUntil ([] { return update::checksInFlight() == 0; }, std::chrono::seconds (10));
}
} // namespace quilven::test
