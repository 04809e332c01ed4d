// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace norvelo {

enum class LogLevel { Debug, Info, Warning, Error };

// One line to standard error with a time stamp and a component tag. Never given secrets.
void Log(LogLevel level, std::string_view component, std::string_view message);
void SetLogLevel(LogLevel minimum);

} // namespace norvelo
