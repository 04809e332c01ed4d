// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accounts/login_controller.h"
#include "res/ui_language.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSettings;

namespace norvelo {

// Where the remembered password is kept: the desktop's keyring. Its calls may finish later,
// on the event loop.
class KeyringStore {
public:
    enum class Status { Ok, NotFound, Unavailable };
    using Done = std::function<void(Status status, const QString& secret)>;

    virtual ~KeyringStore() = default;
    virtual void read(const QString& key, Done done) = 0;
    virtual void write(const QString& key, const QString& secret, Done done) = 0;
    virtual void remove(const QString& key, Done done) = 0;
};

// The Secret Service through QtKeychain, never with its plain-file fallback.
std::unique_ptr<KeyringStore> MakeKeyringStore();

// The remembered login: the id ("Info2") and the log-in-automatically flag ("Info3") in the
// settings, group "UserInfo"; the password only in the keyring, and only while the user has
// asked to be logged in automatically. Without a keyring the password is not remembered, and
// keyringUnavailable() is emitted once. A password value left in the settings is removed.
class RememberedLogin : public QObject {
    Q_OBJECT
public:
    // `settings` defaults to the user's "QELTA_NORVELO/Norvelo" INI file.
    explicit RememberedLogin(std::unique_ptr<KeyringStore> secrets,
                             std::unique_ptr<QSettings> settings = {}, QObject* parent = nullptr);
    ~RememberedLogin() override;

    // Reads the remembered login, waiting at most `timeoutMs` for the keyring.
    LoginCredentials load(int timeoutMs = 5000);
    // Writes it back; false when the password was to be remembered but could not be.
    bool save(const LoginCredentials& login, int timeoutMs = 5000);
    // Asks the keyring whether it is there (after the user ticked the save box), so that
    // its absence is told while the user is still at the login dialog.
    void probe();

    bool keyringMissing() const { return m_missing; }

    // The notice shown when there is no keyring.
    static QString keyringNoticeText(UiLanguage lang);

signals:
    void keyringUnavailable();

private:
    void noteStatus(KeyringStore::Status status);
    // Runs `start` and waits for its Done, at most `timeoutMs`.
    KeyringStore::Status wait(const std::function<void(KeyringStore::Done)>& start, int timeoutMs,
                              QString* secret);

    std::unique_ptr<KeyringStore> m_secrets;
    std::unique_ptr<QSettings> m_settings;
    bool m_missing = false;
    bool m_told = false;
};

} // namespace norvelo
