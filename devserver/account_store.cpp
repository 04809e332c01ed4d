// SPDX-License-Identifier: GPL-3.0-or-later
#include "devserver/account_store.h"

#include "protocol/wire.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace norvelo::devserver {

namespace {

// Keeps accounts in one SQLite table and serves creation, login, password change, lookup and paged
// scans from it. Opening sets up libsodium, the database, the table and then the prepared
// statements, which the other methods borrow through Use. Writes gather in one transaction that
// beginWrite opens on demand; create and changePassword leave it open, so their rows become
// durable only with commit, which the destructor also calls. Passwords are stored as salted hash
// strings and checked by libsodium.
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS accounts ("
                                " number INTEGER PRIMARY KEY AUTOINCREMENT,"
                                " user_id TEXT NOT NULL UNIQUE,"
                                " password_hash TEXT NOT NULL,"
                                " name BLOB NOT NULL,"
                                " birthday INTEGER NOT NULL,"
                                " sex INTEGER NOT NULL,"
                                " language INTEGER NOT NULL,"
                                " phone BLOB NOT NULL,"
                                " mail BLOB NOT NULL)";

// readProfile reads these by position, number at 0 up to mail at 7, so a change of order here
// needs the same change there. The password hash is left out, so a profile does not carry it.
constexpr const char* kProfileColumns =
    "number, user_id, name, birthday, sex, language, phone, mail";

// Statements are reset on every exit path, so a failed step never leaves one busy.
class Use {
public:
    explicit Use(sqlite3_stmt* s)
        : m_s(s)
    {}
    ~Use()
    {
        sqlite3_reset(m_s);
        // A reset keeps the bound values; clearing them makes the next user start from NULL
        // parameters instead of the previous call's data.
        sqlite3_clear_bindings(m_s);
    }
    // A copy's destructor would reset the statement while the original was still stepping through
    // it.
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* operator*() const { return m_s; }

private:
    sqlite3_stmt* m_s;
};

template <std::size_t N>
void bindBlob(sqlite3_stmt* s, int index, const std::array<std::uint8_t, N>& field)
{
    // The whole array is stored, trailing zeros included. SQLITE_TRANSIENT makes SQLite take its
    // own copy, so the field need not outlive the call.
    sqlite3_bind_blob(s, index, field.data(), static_cast<int>(N), SQLITE_TRANSIENT);
}

template <std::size_t N>
void columnBlob(sqlite3_stmt* s, int index, std::array<std::uint8_t, N>& field)
{
    // Zeroing first means a NULL or short blob leaves a clean tail; a blob longer than N is cut to
    // N bytes.
    field.fill(0);
    const void* p = sqlite3_column_blob(s, index);
    const int n = sqlite3_column_bytes(s, index);
    if (p && n > 0)
        std::memcpy(field.data(), p, std::min<std::size_t>(N, static_cast<std::size_t>(n)));
}

void bindText(sqlite3_stmt* s, int index, std::string_view text)
{
    // The length is passed explicitly because a string_view need not end in a zero byte.
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

AccountProfile readProfile(sqlite3_stmt* s)
{
    AccountProfile p;
    p.number = static_cast<std::uint32_t>(sqlite3_column_int64(s, 0));
    const auto* id = sqlite3_column_text(s, 1);
    // SQLite owns the column text and may drop it at the next step or reset, so it is copied here.
    // NULL becomes an empty id.
    p.userId = id ? reinterpret_cast<const char*>(id) : "";
    columnBlob(s, 2, p.name);
    p.birthday = static_cast<std::uint32_t>(sqlite3_column_int64(s, 3));
    p.sex = static_cast<std::uint8_t>(sqlite3_column_int(s, 4));
    p.language = static_cast<std::uint8_t>(sqlite3_column_int(s, 5));
    columnBlob(s, 6, p.phone);
    columnBlob(s, 7, p.mail);
    return p;
}

} // namespace

bool IsValidUserId(std::string_view id)
{
    // One to 15 characters from a-z and 0-9: "anna7" passes, "Anna" and a 16-character id do not.
    // With upper case refused, two ids cannot differ by case alone.
    return !id.empty() && id.size() <= 15 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

std::unique_ptr<AccountStore> AccountStore::open(const std::string& path, HashStrength strength,
                                                 std::string& error)
{
    // The result is 0 the first time and 1 when the library was already set up, so only a negative
    // value is a failure and a second store can be opened.
    if (sodium_init() < 0) {
        error = "libsodium could not be initialised";
        return nullptr;
    }
    std::unique_ptr<AccountStore> store(new AccountStore());
    store->m_strength = strength;
    const int rc = sqlite3_open_v2(path.c_str(), &store->m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually returns a handle even when opening fails, and that handle has the detailed
    // message. The text is built before the return destroys the store, whose destructor closes the
    // handle.
    if (rc != SQLITE_OK) {
        error = "cannot open the account database " + path + ": " +
                (store->m_db ? sqlite3_errmsg(store->m_db) : sqlite3_errstr(rc));
        return nullptr;
    }
    char* message = nullptr;
    if (sqlite3_exec(store->m_db, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        error = std::string("cannot create the account table: ") + (message ? message : "?");
        sqlite3_free(message);
        return nullptr;
    }
    if (!store->prepare(error))
        return nullptr;
    return store;
}

// Compiles each SQL text into its member and stops at the first failure. The table must already
// exist, since SQLite resolves table and column names while preparing.
bool AccountStore::prepare(std::string& error)
{
    const std::string profile = kProfileColumns;
    const struct {
        sqlite3_stmt** target;
        std::string sql;
    } statements[] = {
        {&m_insert, "INSERT INTO accounts (user_id, password_hash, name, birthday, sex, language, "
                    "phone, mail) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
        {&m_selectLogin, "SELECT number, password_hash FROM accounts WHERE user_id = ?1"},
        {&m_selectHash, "SELECT password_hash FROM accounts WHERE number = ?1"},
        {&m_updateHash, "UPDATE accounts SET password_hash = ?2 WHERE number = ?1"},
        {&m_selectNumber, "SELECT " + profile + " FROM accounts WHERE number = ?1"},
        {&m_scan, "SELECT " + profile + " FROM accounts WHERE number > ?1 ORDER BY number"},
    };
    for (const auto& s : statements) {
        if (sqlite3_prepare_v2(m_db, s.sql.c_str(), -1, s.target, nullptr) != SQLITE_OK) {
            error = std::string("cannot prepare a statement: ") + sqlite3_errmsg(m_db);
            return false;
        }
    }
    return true;
}

AccountStore::~AccountStore()
{
    // Pending writes are committed first, while the connection still works. The statements must go
    // before the close, because sqlite3_close refuses a connection that still has unfinalized
    // ones.
    commit();
    for (sqlite3_stmt* s :
         {m_insert, m_selectLogin, m_selectHash, m_updateHash, m_selectNumber, m_scan})
        sqlite3_finalize(s);
    sqlite3_close(m_db);
}

bool AccountStore::beginWrite()
{
    // A write that finds a transaction open joins it, so several creations can share one commit.
    if (!m_inTransaction)
        m_inTransaction = sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    return m_inTransaction;
}

bool AccountStore::commit()
{
    if (!m_inTransaction)
        return true;
    // Cleared before the outcome is known, so after a failed commit the next write begins a fresh
    // transaction.
    m_inTransaction = false;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    // A failed commit may leave the transaction open; what it held is given up.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// The resulting string holds a random salt and the cost settings besides the hash. The same
// password therefore gives a different string each time, and verify needs no strength: hashes made
// under either setting stay usable after a switch. Gives nullopt when hashing fails, for instance
// for want of memory.
std::optional<std::string> AccountStore::hash(std::string_view password) const
{
    const bool light = m_strength == HashStrength::Light;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(),
                          light ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          light ? crypto_pwhash_MEMLIMIT_MIN
                                : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return std::string(out);
}

namespace {
// A stored value that is not a valid hash string, such as an empty one, simply fails to verify.
bool verify(const std::string& stored, std::string_view password)
{
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}
} // namespace

AccountStore::CreateOutcome AccountStore::create(const CreateAccountRequest& request)
{
    const std::string id = wire::fieldText(request.userId);
    const std::string_view password = PasswordText(request.password);
    if (!IsValidUserId(id) || password.empty())
        return CreateOutcome::Invalid;
    // Hashing is slow by design, so it comes after the cheap checks and before the transaction is
    // opened.
    auto hashed = hash(password);
    if (!hashed || !beginWrite())
        return CreateOutcome::Failed;
    Use s(m_insert);
    bindText(*s, 1, id);
    bindText(*s, 2, *hashed);
    bindBlob(*s, 3, request.name);
    sqlite3_bind_int64(*s, 4, request.birthday);
    sqlite3_bind_int(*s, 5, request.sex);
    sqlite3_bind_int(*s, 6, request.language);
    bindBlob(*s, 7, request.phone);
    bindBlob(*s, 8, request.mail);
    const int rc = sqlite3_step(*s);
    if (rc == SQLITE_DONE)
        return CreateOutcome::Created;
    // A taken id is detected by the UNIQUE rule on user_id, not by a lookup beforehand. Only this
    // insert is undone; earlier writes in the open transaction remain.
    if (rc == SQLITE_CONSTRAINT || sqlite3_extended_errcode(m_db) == SQLITE_CONSTRAINT_UNIQUE)
        return CreateOutcome::Exists;
    return CreateOutcome::Failed;
}

AccountStore::LoginOutcome AccountStore::login(std::string_view userId, std::string_view password)
{
    std::uint32_t number = 0;
    std::string stored;
    {
        // The block ends the statement before the slow password check, so no read stays open
        // during it. Number and hash are copied out first, as the column text does not survive the
        // reset.
        Use s(m_selectLogin);
        bindText(*s, 1, userId);
        if (sqlite3_step(*s) != SQLITE_ROW)
            return {LoginResult::NoSuchUser, 0};
        number = static_cast<std::uint32_t>(sqlite3_column_int64(*s, 0));
        const auto* h = sqlite3_column_text(*s, 1);
        stored = h ? reinterpret_cast<const char*>(h) : "";
    }
    if (password.empty() || !verify(stored, password))
        return {LoginResult::BadPassword, 0};
    return {LoginResult::Ok, number};
}

namespace {

// A stored hash that no password verifies against: Argon2 strings start with "$argon2".
constexpr const char* kNoPassword = "!";

// Builds the profile from i alone, so repeated runs give the same accounts. For i = 1: id
// "sample0001", birthday 2 February 1957, sex 2, language 2, phone "0300000001".
AccountProfile SampleProfile(std::size_t i)
{
    char id[16];
    std::snprintf(id, sizeof id, "sample%04zu", i);
    AccountProfile p;
    p.userId = id;
    char name[32];
    std::snprintf(name, sizeof name, "Sample User %zu", i);
    // Each character goes to an even index, as the low byte of a two-byte unit: "Sa" fills bytes 0
    // and 2. The bound admits whole pairs only, so a long name is cut between characters.
    for (std::size_t k = 0; name[k] != 0 && 2 * k + 1 < p.name.size(); ++k)
        p.name[2 * k] = static_cast<std::uint8_t>(name[k]);
    const std::uint32_t year = 1950 + static_cast<std::uint32_t>(i * 7 % 56);
    const std::uint32_t month = 1 + static_cast<std::uint32_t>(i % 12);
    const std::uint32_t day = 1 + static_cast<std::uint32_t>(i % 28);
    // Year in the upper 16 bits, then a byte each for month and day: 1957-02-02 becomes
    // 0x07A50202. Days stop at 28, so the date exists in every month.
    p.birthday = (year << 16) | (month << 8) | day;
    p.sex = static_cast<std::uint8_t>(1 + i % 2);
    p.language = static_cast<std::uint8_t>(1 + i % 4);
    char phone[17];
    std::snprintf(phone, sizeof phone, "0300%06zu", i);
    std::memcpy(p.phone.data(), phone, std::strlen(phone));
    return p;
}

} // namespace

std::size_t AccountStore::addSampleAccounts(std::size_t count)
{
    std::size_t added = 0;
    if (!beginWrite())
        return 0;
    for (std::size_t i = 1; i <= count; ++i) {
        const AccountProfile p = SampleProfile(i);
        Use s(m_insert);
        bindText(*s, 1, p.userId);
        // Login to a sample account ends in BadPassword, whatever is typed.
        bindText(*s, 2, kNoPassword);
        bindBlob(*s, 3, p.name);
        sqlite3_bind_int64(*s, 4, p.birthday);
        sqlite3_bind_int(*s, 5, p.sex);
        sqlite3_bind_int(*s, 6, p.language);
        bindBlob(*s, 7, p.phone);
        bindBlob(*s, 8, p.mail);
        // An id that already exists breaks the UNIQUE rule and is not counted, so repeating the
        // call with the same count adds 0.
        if (sqlite3_step(*s) == SQLITE_DONE)
            ++added;
    }
    // This also commits writes that were pending before the call. If the commit fails the new rows
    // are lost, hence 0.
    return commit() ? added : 0;
}

// nullopt means that no account has this number, which changePassword reports as Failed rather
// than BadCurrent.
std::optional<std::string> AccountStore::storedHash(std::uint32_t number)
{
    Use s(m_selectHash);
    sqlite3_bind_int64(*s, 1, number);
    if (sqlite3_step(*s) != SQLITE_ROW)
        return std::nullopt;
    const auto* h = sqlite3_column_text(*s, 0);
    return std::string(h ? reinterpret_cast<const char*>(h) : "");
}

PasswordResult AccountStore::changePassword(std::uint32_t number, std::string_view oldPassword,
                                            std::string_view newPassword)
{
    auto stored = storedHash(number);
    if (!stored)
        return PasswordResult::Failed;
    // The current password is checked before the new one is looked at, so a wrong one gives
    // BadCurrent even when the new one is empty.
    if (!verify(*stored, oldPassword))
        return PasswordResult::BadCurrent;
    if (newPassword.empty())
        return PasswordResult::Failed;
    auto hashed = hash(newPassword);
    if (!hashed || !beginWrite())
        return PasswordResult::Failed;
    Use s(m_updateHash);
    sqlite3_bind_int64(*s, 1, number);
    bindText(*s, 2, *hashed);
    return sqlite3_step(*s) == SQLITE_DONE ? PasswordResult::Changed : PasswordResult::Failed;
}

std::optional<AccountProfile> AccountStore::byNumber(std::uint32_t number)
{
    Use s(m_selectNumber);
    sqlite3_bind_int64(*s, 1, number);
    if (sqlite3_step(*s) != SQLITE_ROW)
        return std::nullopt;
    return readProfile(*s);
}

std::vector<AccountProfile>
AccountStore::scan(std::uint32_t afterNumber, std::size_t limit,
                   const std::function<bool(const AccountProfile&)>& match)
{
    std::vector<AccountProfile> out;
    Use s(m_scan);
    sqlite3_bind_int64(*s, 1, afterNumber);
    // The limit counts matches, not rows read: with accounts 1 to 5, afterNumber 2, limit 2 and a
    // match on odd numbers, the result is 3 and 5. Passing the last number received as afterNumber
    // continues from there. The statement stays active while match runs, so match must not call
    // scan on the same store, which would rebind and reset it.
    while (out.size() < limit && sqlite3_step(*s) == SQLITE_ROW) {
        AccountProfile p = readProfile(*s);
        if (match(p))
            out.push_back(std::move(p));
    }
    return out;
}

} // namespace norvelo::devserver
