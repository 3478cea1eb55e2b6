// Catches what a piece of code writes to standard error, for tests of log lines.
#pragma once

#include <functional>
#include <string>

// what `write` writes to standard error (the first 4096 bytes), which sees none of it
std::string stderr_of(const std::function<void()>& write);
