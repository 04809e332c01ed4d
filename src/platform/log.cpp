// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/time.h>

namespace norvelo {

namespace {

// Filters messages by a process-wide minimum level and prints them to standard error, one at a
// time. The minimum starts from an environment variable and can be changed later from any thread.
LogLevel initialLevel()
{
    const char* env = std::getenv("NORVELO_LOG");
    if (!env)
        return LogLevel::Info;
    const std::string v(env);
    if (v == "debug")
        return LogLevel::Debug;
    if (v == "warning")
        return LogLevel::Warning;
    if (v == "error")
        return LogLevel::Error;
    return LogLevel::Info;
}

std::atomic<LogLevel> g_minimum{initialLevel()};
std::mutex g_logMutex;

} // namespace

void SetLogLevel(LogLevel minimum)
{
    g_minimum = minimum;
}

void Log(LogLevel level, std::string_view component, std::string_view message)
{
    // Relies on LogLevel being declared from least to most severe; the name table below is indexed
    // in that same order.
    if (level < g_minimum.load())
        return;
    static constexpr const char* kNames[] = {"debug", "info", "warning", "error"};
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm parts{};
    localtime_r(&tv.tv_sec, &parts);
    // Keeps lines from different threads from mixing.
    std::lock_guard lock(g_logMutex);
    // A string_view need not end in a zero byte, so its length is passed as the precision.
    std::fprintf(stderr, "%02d:%02d:%02d.%03ld %s [%.*s] %.*s\n", parts.tm_hour, parts.tm_min,
                 parts.tm_sec, static_cast<long>(tv.tv_usec / 1000),
                 kNames[static_cast<int>(level)], static_cast<int>(component.size()),
                 component.data(), static_cast<int>(message.size()), message.data());
}

} // namespace norvelo
