// SPDX-License-Identifier: GPL-3.0-or-later
// The remembered login: the id and flag in the settings, the password only in the keyring and
// only when asked for, and nothing at all without a keyring.
#include "accounts/ui/remembered_login.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace norvelo::test {
namespace {

// Answers at once, before read, write or remove returns, so the tests need no event loop. The box
// belongs to the caller and outlives the store, the way a real keyring outlives the program.
class FakeKeyringStore final : public KeyringStore {
public:
    explicit FakeKeyringStore(bool available, std::map<QString, QString>* box)
        : m_available(available)
        , m_box(box)
    {}
    void read(const QString& key, Done done) override
    {
        // Availability is checked before the lookup, so a missing keyring is reported as
        // Unavailable and not as NotFound, which would merely mean that no password is stored.
        if (!m_available)
            return done(Status::Unavailable, {});
        const auto it = m_box->find(key);
        if (it == m_box->end())
            return done(Status::NotFound, {});
        done(Status::Ok, it->second);
    }
    void write(const QString& key, const QString& secret, Done done) override
    {
        if (!m_available)
            return done(Status::Unavailable, {});
        (*m_box)[key] = secret;
        done(Status::Ok, {});
    }
    void remove(const QString& key, Done done) override
    {
        if (!m_available)
            return done(Status::Unavailable, {});
        // Erasing a key that is not there does nothing and still reports Ok.
        m_box->erase(key);
        done(Status::Ok, {});
    }

private:
    bool m_available;
    std::map<QString, QString>* m_box;
};

class RememberedLoginTest : public ::testing::Test {
protected:
    QString iniPath() const { return dir.filePath(QStringLiteral("Norvelo.ini")); }
    // Each call builds a new object on the same ini file and the same box, which stands for a
    // restart of the program.
    std::unique_ptr<RememberedLogin> store(bool keyring)
    {
        return std::make_unique<RememberedLogin>(
            std::make_unique<FakeKeyringStore>(keyring, &keyringBox),
            std::make_unique<QSettings>(iniPath(), QSettings::IniFormat));
    }
    // Reads the raw file instead of going through QSettings, so a password is found under whatever
    // key it might have been written.
    QString fileText() const
    {
        QFile f(iniPath());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    QTemporaryDir dir;
    std::map<QString, QString> keyringBox;
};

TEST_F(RememberedLoginTest, ThePasswordGoesToTheKeyringOnlyWhenAutomatic)
{
    // The temporary store is gone at the end of this statement, and its QSettings writes pending
    // changes to the file when destroyed. The checks below therefore see what is really on disk.
    ASSERT_TRUE(store(true)->save({u"alice", u"secret", true}));
    EXPECT_EQ(keyringBox[QStringLiteral("Info1")], QStringLiteral("secret"));
    EXPECT_FALSE(fileText().contains(QStringLiteral("secret")));
    EXPECT_FALSE(fileText().contains(QStringLiteral("Info1")));

    const LoginCredentials back = store(true)->load();
    EXPECT_EQ(back.userId, u"alice");
    EXPECT_EQ(back.password, u"secret");
    EXPECT_TRUE(back.automatic);

    // Unticked: the id stays, the password is forgotten.
    ASSERT_TRUE(store(true)->save({u"alice", u"secret", false}));
    // Saving without the flag has to delete the earlier entry, not just skip writing a new one.
    EXPECT_TRUE(keyringBox.empty());
    const LoginCredentials after = store(true)->load();
    EXPECT_EQ(after.userId, u"alice");
    EXPECT_TRUE(after.password.empty());
    EXPECT_FALSE(after.automatic);
}

TEST_F(RememberedLoginTest, APasswordLeftInTheSettingsIsTakenOnceAndMovedToTheKeyring)
{
    {
        // Scoped so that the settings are written out and closed before the store opens the file.
        // Info1 holds the password, Info2 the id and Info3 the automatic flag.
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("UserInfo/Info1"), QStringLiteral("plain"));
        ini.setValue(QStringLiteral("UserInfo/Info2"), QStringLiteral("bob"));
        ini.setValue(QStringLiteral("UserInfo/Info3"), 1);
    }
    auto s = store(true);
    const LoginCredentials got = s->load();
    EXPECT_EQ(got.userId, u"bob");
    EXPECT_EQ(got.password, u"plain");
    // Checked before save and while the store still exists: load itself must remove the password
    // and write the file, without waiting for the destructor.
    EXPECT_FALSE(fileText().contains(QStringLiteral("plain"))) << "out of the file at once";
    // load does not lose the password it took out of the file; it is in the returned login, and
    // this save puts it into the keyring.
    s->save(got);
    EXPECT_EQ(keyringBox[QStringLiteral("Info1")], QStringLiteral("plain"));
    EXPECT_FALSE(fileText().contains(QStringLiteral("plain")));
}

TEST_F(RememberedLoginTest, WithoutAKeyringNothingIsStoredAndTheUserIsToldOnce)
{
    auto s = store(false);
    QSignalSpy told(s.get(), &RememberedLogin::keyringUnavailable);
    // Returns false because the password could not be kept. The id is stored all the same, as the
    // load further down shows.
    EXPECT_FALSE(s->save({u"alice", u"secret", true}));
    // The probe and the second save run into the missing keyring again, but the signal is sent
    // once per object.
    s->probe();
    EXPECT_FALSE(s->save({u"alice", u"secret", true}));
    EXPECT_EQ(told.count(), 1);
    EXPECT_TRUE(s->keyringMissing());
    EXPECT_FALSE(fileText().contains(QStringLiteral("secret")));

    const LoginCredentials back = store(false)->load();
    EXPECT_EQ(back.userId, u"alice");
    EXPECT_TRUE(back.password.empty()) << "so the next start shows the dialog";
}

TEST_F(RememberedLoginTest, AnIdTooLongIsNoRememberedLoginNotAShorterId)
{
    // Filled in beforehand, so the empty password below comes from the rejected id and not from an
    // empty keyring.
    keyringBox[QStringLiteral("Info1")] = QStringLiteral("secret");
    {
        QSettings ini(iniPath(), QSettings::IniFormat);
        // Its first 15 characters are another account's id.
        ini.setValue(QStringLiteral("UserInfo/Info2"), QStringLiteral("alice_of_wonderX"));
        ini.setValue(QStringLiteral("UserInfo/Info3"), 1);
    }
    // The id has 16 characters. Cut to 15 it would read "alice_of_wonder", and the remembered
    // password would go out under that other id, so id, password and flag are dropped together.
    const LoginCredentials got = store(true)->load();
    EXPECT_TRUE(got.userId.empty());
    EXPECT_TRUE(got.password.empty());
    EXPECT_FALSE(got.automatic);
}

} // namespace
} // namespace norvelo::test
