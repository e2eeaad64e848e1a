#pragma once
// The program from its entry point to the end of the process.
#include <functional>
#include <string>

#include "config/app_context.hpp"

namespace morvex::app {

// Replaceable steps, so tests can reach the start-up failures.
struct TestHooks {
    std::function<framework::PageAssetSet()> assets;
    std::function<Result<config::AppContext>(framework::PageAssetSet)> build_context;
    // A non-empty text makes creating the window "main" fail with it.
    std::function<std::string()> window_failure;
};

// Never returns: ends the process with the event loop's status (0), 0 when the launch was
// handed to a running instance, or 101 on a fatal stop.
[[noreturn]] void run_application(int argc, char** argv, const TestHooks& hooks = {});

}  // namespace morvex::app
