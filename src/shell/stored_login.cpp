// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/stored_login.h"

#include "platform/log.h"

#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <functional>

#include <qt6keychain/keychain.h>

namespace norvelo {

namespace {

// Loads and saves the user id, the password and the auto-login flag, split between the settings
// and the desktop's keyring. Keyring access goes through runJob, which turns an asynchronous job
// into a blocking call with a time limit. LoginStore asks available() before it loads or stores a
// secret, and that answer is probed once and then remembered. The settings get the marker only
// after the keyring has accepted the password.
constexpr const char* kTag = "login";
const QString kService = QStringLiteral("Norvelo");

// Accepts 1 to 15 characters, each a-z or 0-9: "abc12" passes, "Abc12" and an empty id do not.
bool validUserId(const QString& id)
{
    if (id.isEmpty() || id.size() > 15)
        return false;
    for (QChar c : id)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z'))
              || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    return true;
}

// Runs a keychain job to its end, or gives up after the wait: a desktop whose Secret Service
// wants to ask the user something may leave a request hanging. Nothing when it timed out; a job
// that is given up deletes itself whenever it ends. `onDone` reads the job's results.
std::optional<QKeychain::Error> runJob(QKeychain::Job* job,
                                       const std::function<void(QKeychain::Job&)>& onDone = {})
{
    QEventLoop loop;
    std::optional<QKeychain::Error> result;
    // The job has to survive finished(): it is deleted below, once the loop has returned and the
    // results have been read.
    job->setAutoDelete(false);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
        result = j->error();
        if (onDone)
            onDone(*j);
        loop.quit();
    });
    // The loop is the timer's context, so a timer still pending when this function returns goes
    // with it.
    QTimer::singleShot(4000, &loop, &QEventLoop::quit);
    job->start();
    // If the job finished inside start(), quit() came before exec() and had no effect; entering
    // the loop now would sit out the whole wait.
    if (!result)
        loop.exec();
    if (!result) {
        // A late finished() must not reach the handler, which writes to locals of this call.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        return std::nullopt;
    }
    delete job;
    return result;
}

class KeychainSecretStore final : public SecretStore {
public:
    // Success and EntryNotFound both prove that a keyring replied. A timeout leaves the error
    // empty, which equals neither, so it counts as unavailable; that answer is kept too, which
    // spares later calls another four-second wait.
    bool available() override
    {
        if (!m_available) {
            // The library may be there without a keyring behind it; ask once.
            auto* probe = new QKeychain::ReadPasswordJob(kService);
            probe->setKey(QStringLiteral("probe"));
            QString why;
            const auto error = runJob(probe, [&](QKeychain::Job& j) { why = j.errorString(); });
            m_available = error == QKeychain::NoError || error == QKeychain::EntryNotFound;
            if (!*m_available)
                Log(LogLevel::Info, kTag,
                    "no keyring: " + (error ? why.toStdString() : std::string("no answer")));
        }
        return *m_available;
    }
    // A missing entry, a failed read and a timeout all give nothing.
    std::optional<QString> load(const QString& account) override
    {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(account);
        QString text;
        const auto error = runJob(job, [&](QKeychain::Job& j) {
            text = static_cast<QKeychain::ReadPasswordJob&>(j).textData();
        });
        if (error != QKeychain::NoError)
            return std::nullopt;
        return text;
    }
    // True only when the keyring confirmed the write; a job given up on may still complete after
    // this has returned false.
    bool store(const QString& account, const QString& secret) override
    {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setKey(account);
        job->setTextData(secret);
        return runJob(job) == QKeychain::NoError;
    }
    void remove(const QString& account) override
    {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(account);
        runJob(job);
    }

private:
    std::optional<bool> m_available;
};

} // namespace

std::unique_ptr<SecretStore> MakeKeychainSecretStore()
{
    return std::make_unique<KeychainSecretStore>();
}

StoredLogin LoginStore::read()
{
    m_settings.beginGroup(QStringLiteral("UserInfo"));
    const QString info1 = m_settings.value(QStringLiteral("Info1"), QString()).toString();
    const QString id = m_settings.value(QStringLiteral("Info2"), QString()).toString();
    bool ok = false;
    const int info3 = m_settings.value(QStringLiteral("Info3"), 0).toInt(&ok);
    m_settings.endGroup();

    StoredLogin login;
    // The id is also the account under which the keyring files the password, so without a valid
    // one there is nothing to look up.
    if (!validUserId(id))
        return login;
    login.userId = id;
    // Only a readable 1 switches it on; 2, or text that is no number, gives 0.
    login.autoLogin = ok && info3 == 1 ? 1 : 0;
    if (info1 == QLatin1String(kKeyringMarker)) {
        // Without a keyring or an entry in it, the id is still returned, with an empty password.
        if (m_secrets.available())
            login.password = m_secrets.load(id).value_or(QString());
    } else if (!info1.isEmpty()) {
        // A password left in plain text: take it, and never leave it there.
        login.password = info1;
        // Info1 is overwritten whether or not the move worked. When it failed, the password serves
        // this run and is gone at the next.
        const bool moved = m_secrets.available() && m_secrets.store(id, info1);
        m_settings.beginGroup(QStringLiteral("UserInfo"));
        m_settings.setValue(QStringLiteral("Info1"),
                            moved ? QString::fromLatin1(kKeyringMarker) : QString());
        m_settings.endGroup();
        m_settings.sync();
    }
    if (login.password.size() > 16)
        return StoredLogin{};
    return login;
}

LoginStore::SaveResult LoginStore::save(const StoredLogin& login)
{
    SaveResult result = SaveResult::Saved;
    QString info1;
    if (!login.password.isEmpty() && !login.userId.isEmpty()) {
        // The marker is chosen only after store() succeeded; otherwise read() could be sent to an
        // entry that does not exist.
        if (m_secrets.available() && m_secrets.store(login.userId, login.password)) {
            info1 = QString::fromLatin1(kKeyringMarker);
        } else {
            Log(LogLevel::Warning, kTag, "no keyring: the password is not remembered");
            result = SaveResult::PasswordNotRemembered;
        }
    }
    m_settings.beginGroup(QStringLiteral("UserInfo"));
    m_settings.setValue(QStringLiteral("Info1"), info1);
    m_settings.setValue(QStringLiteral("Info2"), login.userId);
    m_settings.setValue(QStringLiteral("Info3"), login.autoLogin);
    m_settings.endGroup();
    m_settings.sync();
    return result;
}

} // namespace norvelo
