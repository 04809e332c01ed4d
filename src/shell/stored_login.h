// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace norvelo {

// Where the remembered password lives: the desktop's keyring, never the settings file.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual bool available() = 0;
    virtual std::optional<QString> load(const QString& account) = 0;
    virtual bool store(const QString& account, const QString& secret) = 0;
    virtual void remove(const QString& account) = 0;
};

// The Secret Service through QtKeychain; waits at most a few seconds for the keyring.
std::unique_ptr<SecretStore> MakeKeychainSecretStore();

// The login remembered between runs.
struct StoredLogin {
    QString userId;   // at most 15 characters
    QString password; // at most 16 characters
    int autoLogin = 0;
};

// "UserInfo" of the application's settings: "Info1" the password's place, "Info2" the id,
// "Info3" log in automatically. "Info1" holds only a marker that the keyring has the password;
// a value written in plain text by an older client is read once and moved into the keyring (or
// dropped when there is none).
class LoginStore {
public:
    static constexpr const char* kKeyringMarker = "keyring:v1";

    LoginStore(QSettings& settings, SecretStore& secrets) : m_settings(settings), m_secrets(secrets)
    {
    }

    // A stored id that is not a valid user id, or a password over 16 characters, counts as no
    // stored login at all: cutting them would log in as someone else.
    StoredLogin read();

    enum class SaveResult { Saved, PasswordNotRemembered };
    // Writes "Info1", "Info2" and "Info3" in this order.
    SaveResult save(const StoredLogin& login);

private:
    QSettings& m_settings;
    SecretStore& m_secrets;
};

} // namespace norvelo
