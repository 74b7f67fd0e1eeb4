#pragma once

#include "update/UpdateCheck.h"

#include <chrono>
#include <thread>

namespace quilven::test
{
/** Waits until no update check is waiting for its answer; gives up after ten seconds, far
    beyond the checks' own time-outs. */
inline void waitForUpdateChecks()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (update::checksInFlight() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}
} // namespace quilven::test
