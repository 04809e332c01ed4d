// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/ui/remembered_login.h"

#include "accounts/credential_rules.h"
#include "controls/dialog_kit.h"
#include "engine/user_id.h"

#include <QEventLoop>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace norvelo {

namespace {

// The remembered login is split between two places: the id and the automatic flag go to an INI
// file, the password to the keyring. Keyring calls report through a callback, and wait() turns one
// into a blocking call with a time limit for load() and save(), while probe() lets it finish by
// itself. Errors are reduced to three states in QtKeychainStore, and noteStatus() turns
// Unavailable into a single notice. The key "Info1" names the password in the keyring and also the
// old entry that is removed from the file.
const QString kGroup = QStringLiteral("UserInfo");
const QString kPasswordKey = QStringLiteral("Info1");
const QString kUserIdKey = QStringLiteral("Info2");
const QString kAutomaticKey = QStringLiteral("Info3");
const QString kService = QStringLiteral("QELTA_NORVELO/Norvelo");

class QtKeychainStore final : public KeyringStore {
public:
    void read(const QString& key, Done done) override
    {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        // With the fallback off, a desktop without a keyring makes the job end in an error, which
        // statusOf() reports as Unavailable.
        job->setInsecureFallback(false);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* j) {
            auto* r = static_cast<QKeychain::ReadPasswordJob*>(j);
            const bool ok = r->error() == QKeychain::NoError;
            done(statusOf(j->error()), ok ? r->textData() : QString());
        });
        // start() returns before the job is done. A QtKeychain job deletes itself after
        // finished(), so nothing here keeps or frees the pointer.
        job->start();
    }
    void write(const QString& key, const QString& secret, Done done) override
    {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setInsecureFallback(false);
        job->setKey(key);
        job->setTextData(secret);
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [done](QKeychain::Job* j) { done(statusOf(j->error()), QString()); });
        job->start();
    }
    void remove(const QString& key, Done done) override
    {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setInsecureFallback(false);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [done](QKeychain::Job* j) { done(statusOf(j->error()), QString()); });
        job->start();
    }

private:
    // The one place where the keyring's errors are read.
    static Status statusOf(QKeychain::Error e)
    {
        switch (e) {
        case QKeychain::NoError:
            return Status::Ok;
        case QKeychain::EntryNotFound:
            return Status::NotFound;
        // Other errors, such as a refused access, count as no keyring, because the password cannot
        // be read or stored then either.
        default:
            return Status::Unavailable;
        }
    }
};

} // namespace

std::unique_ptr<KeyringStore> MakeKeyringStore()
{
    return std::make_unique<QtKeychainStore>();
}

RememberedLogin::RememberedLogin(std::unique_ptr<KeyringStore> secrets,
                                 std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent)
    , m_secrets(std::move(secrets))
    , m_settings(std::move(settings))
{
    if (!m_settings)
        m_settings =
            std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                        QStringLiteral("QELTA_NORVELO"), QStringLiteral("Norvelo"));
}

RememberedLogin::~RememberedLogin() = default;

void RememberedLogin::noteStatus(KeyringStore::Status status)
{
    // NotFound is an ordinary answer from a working keyring, so it neither marks the keyring as
    // missing nor emits the signal.
    if (status != KeyringStore::Status::Unavailable)
        return;
    m_missing = true;
    if (!m_told) {
        m_told = true;
        emit keyringUnavailable();
    }
}

KeyringStore::Status RememberedLogin::wait(const std::function<void(KeyringStore::Done)>& start,
                                           int timeoutMs, QString* secret)
{
    // The state is shared with the callback because the answer may come after the time limit, when
    // this function has already returned. The late callback then writes to memory it still
    // co-owns, and the QPointer has become null, so it does not touch the destroyed loop.
    struct Shared {
        bool done = false;
        KeyringStore::Status status = KeyringStore::Status::Unavailable;
        QString secret;
        QPointer<QEventLoop> loop;
    };
    auto shared = std::make_shared<Shared>();
    start([shared](KeyringStore::Status status, const QString& s) {
        shared->done = true;
        shared->status = status;
        shared->secret = s;
        if (shared->loop)
            shared->loop->quit();
    });
    // A store may call back inside start(). There was no loop to quit then, so entering one now
    // would sit out the whole time limit.
    if (!shared->done) {
        QEventLoop loop;
        shared->loop = &loop;
        // The loop is the timer's context object, so a timer still pending when the answer comes
        // first is dropped along with the loop.
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        // Other events are handled while this loop runs, so code elsewhere on this thread can run
        // before wait() returns.
        loop.exec();
    }
    if (secret)
        *secret = shared->secret;
    // Without an answer in time the result is Unavailable, so a keyring that hangs is treated like
    // a missing one. With a limit of 5000, an answer after 6 seconds is ignored.
    return shared->done ? shared->status : KeyringStore::Status::Unavailable;
}

LoginCredentials RememberedLogin::load(int timeoutMs)
{
    LoginCredentials out;
    m_settings->beginGroup(kGroup);
    out.userId = toU16(m_settings->value(kUserIdKey, QString()).toString());
    out.automatic = m_settings->value(kAutomaticKey, 0).toInt() == 1;
    // An id too long to be one is not cut down: its first characters may well be another
    // account's id, and logging in to that one with this password is the last thing wanted.
    if (out.userId.size() > kUserIdMaxLength) {
        out.userId.clear();
        out.automatic = false;
    }
    // An older client may have left the password in the file itself. It is still accepted, once:
    // taken out of the file now, it goes to the keyring at the next save.
    QString plain = m_settings->value(kPasswordKey, QString()).toString();
    // The value was read above, before this removal. contains() also catches an entry that is
    // present but empty, and sync() writes the file now instead of at some later time.
    if (m_settings->contains(kPasswordKey)) {
        m_settings->remove(kPasswordKey);
        m_settings->sync();
    }
    m_settings->endGroup();
    // Without an automatic login and an id the password has no use, so the keyring is not asked
    // and the user does not wait for it.
    if (!out.automatic || out.userId.empty()) {
        plain.fill(QChar(0));
        return out;
    }
    QString secret;
    const auto status =
        wait([&](KeyringStore::Done d) { m_secrets->read(kPasswordKey, d); }, timeoutMs, &secret);
    noteStatus(status);
    // The keyring's password wins over the one from the file, which serves only when the keyring
    // gave none, be it NotFound or Unavailable. substr() takes up to the maximum length and
    // accepts shorter text.
    if (status == KeyringStore::Status::Ok)
        out.password = toU16(secret).substr(0, kPasswordMaxLength);
    else if (!plain.isEmpty())
        out.password = toU16(plain).substr(0, kPasswordMaxLength);
    secret.fill(QChar(0));
    plain.fill(QChar(0));
    return out;
}

bool RememberedLogin::save(const LoginCredentials& login, int timeoutMs)
{
    m_settings->beginGroup(kGroup);
    // Never a password in the settings file, whatever an older run may have left there.
    m_settings->remove(kPasswordKey);
    m_settings->setValue(kUserIdKey, fromU16(login.userId));
    m_settings->setValue(kAutomaticKey, login.automatic ? 1 : 0);
    m_settings->endGroup();
    // The id and the flag are written out before the keyring is tried, so they are kept even if
    // storing the password fails.
    m_settings->sync();

    const bool remember = login.automatic && !login.password.empty();
    if (!remember) {
        // Deletes a password left from an earlier save. The outcome is not checked, because there
        // was nothing to remember: an automatic login with an empty password also ends here and
        // returns true.
        wait([&](KeyringStore::Done d) { m_secrets->remove(kPasswordKey, d); }, timeoutMs, nullptr);
        return true;
    }
    const QString secret = fromU16(login.password);
    const auto status =
        wait([&](KeyringStore::Done d) { m_secrets->write(kPasswordKey, secret, d); }, timeoutMs,
             nullptr);
    noteStatus(status);
    return status == KeyringStore::Status::Ok;
}

void RememberedLogin::probe()
{
    // Nobody waits for this answer, so it may arrive after the object is gone; the QPointer is
    // null then. The secret itself is ignored, since only the status matters.
    QPointer<RememberedLogin> self(this);
    m_secrets->read(kPasswordKey, [self](KeyringStore::Status status, const QString&) {
        if (self)
            self->noteStatus(status);
    });
}

QString RememberedLogin::keyringNoticeText(UiLanguage lang)
{
    switch (lang) {
    case UiLanguage::Chinese:
        return QStringLiteral(u"没有可用的密钥环，密码不会被保存。下次启动时请重新输入密码。");
    case UiLanguage::English:
        return QStringLiteral("No keyring is available, so the password is not saved. "
                              "Please enter it again at the next start.");
    // Japanese leaves the switch for the return below, so a value outside the enumerators gets a
    // text as well.
    case UiLanguage::Japanese:
        break;
    }
    return QStringLiteral(u"キーリングが利用できないため、パスワードは保存されません。"
                          u"次回の起動時にもう一度入力してください。");
}

} // namespace norvelo
