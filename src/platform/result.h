// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A value or an error, for code that reports why something failed.

#include <cstring>
#include <string>
#include <utility>
#include <variant>

namespace norvelo {

struct Error {
    int code = 0;        // errno or a library's own code, 0 when none applies
    std::string message; // readable, for logs and message boxes
};

// The error of a failed system call: `what` failed, and errno `code` says why.
inline Error ErrnoError(int code, const std::string& what)
{
    return Error{code, what + ": " + std::strerror(code)};
}

template <typename T> class Result {
public:
    Result(T value)
        : m_v(std::move(value))
    {}
    Result(Error error)
        : m_v(std::move(error))
    {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_v); }
    const T& value() const { return std::get<0>(m_v); }
    T* operator->() { return &value(); }
    T& operator*() { return value(); }
    const Error& error() const { return std::get<1>(m_v); }

private:
    std::variant<T, Error> m_v;
};

} // namespace norvelo
