// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The accounts of the development server, in SQLite. Passwords are kept only as salted
// Argon2 hashes; every query is a prepared statement with bound values.

#include "protocol/server_commands.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace norvelo::devserver {

// How hard password hashing works: interactive for real use, light for tests, which create
// many accounts under sanitizers. Stored hashes carry their own limits, so both verify alike.
enum class HashStrength { Interactive, Light };

struct AccountProfile {
    std::uint32_t number = 0;
    std::string userId;
    NameBytes name{};
    std::uint32_t birthday = 0;
    std::uint8_t sex = 0;
    std::uint8_t language = 0;
    PhoneBytes phone{};
    MailBytes mail{};
};

// A user id as accounts allow it: 1 to 15 lower-case letters and digits.
bool IsValidUserId(std::string_view id);

class AccountStore {
public:
    // path ":memory:" keeps the accounts for the run only.
    static std::unique_ptr<AccountStore> open(const std::string& path, HashStrength strength,
                                              std::string& error);
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    enum class CreateOutcome { Created, Exists, Invalid, Failed };
    CreateOutcome create(const CreateAccountRequest& request);

    struct LoginOutcome {
        LoginResult result = LoginResult::NoSuchUser;
        std::uint32_t number = 0;
    };
    LoginOutcome login(std::string_view userId, std::string_view password);

    PasswordResult changePassword(std::uint32_t number, std::string_view oldPassword,
                                  std::string_view newPassword);

    std::optional<AccountProfile> byNumber(std::uint32_t number);

    // Writes since the last commit share one transaction, so that a burst of new accounts costs
    // one write to the disk, not one each. True when nothing was waiting or it is now stored;
    // false when it could not be, and every write since the last commit is undone.
    bool commit();

    // Fills the directory with `count` made-up users ("sample0001" ...), so that searching and
    // paging can be tried with many results. Nobody can log in as them: they have no password.
    // Ids that exist already are left alone. Gives how many were added.
    std::size_t addSampleAccounts(std::size_t count);

    // Accounts with a number above `afterNumber`, in number order, that pass `match`, at most
    // `limit` of them.
    std::vector<AccountProfile> scan(std::uint32_t afterNumber, std::size_t limit,
                                     const std::function<bool(const AccountProfile&)>& match);

private:
    AccountStore() = default;
    bool prepare(std::string& error);
    std::optional<std::string> hash(std::string_view password) const;
    std::optional<std::string> storedHash(std::uint32_t number);
    bool beginWrite();

    sqlite3* m_db = nullptr;
    HashStrength m_strength = HashStrength::Interactive;
    bool m_inTransaction = false;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_selectLogin = nullptr;
    sqlite3_stmt* m_selectHash = nullptr;
    sqlite3_stmt* m_updateHash = nullptr;
    sqlite3_stmt* m_selectNumber = nullptr;
    sqlite3_stmt* m_scan = nullptr;
};

} // namespace norvelo::devserver
