// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/stored_login.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace norvelo {
namespace {

// A keyring in memory. Clearing `present` makes loading and storing fail but keeps the entries, so
// a test can take the keyring away in the middle.
class FakeSecrets final : public SecretStore {
public:
    bool present = true;
    std::map<QString, QString> entries;
    bool available() override { return present; }
    std::optional<QString> load(const QString& account) override
    {
        auto it = entries.find(account);
        // A missing keyring and an unknown account look the same to the caller.
        if (!present || it == entries.end())
            return std::nullopt;
        return it->second;
    }
    bool store(const QString& account, const QString& secret) override
    {
        if (!present)
            return false;
        entries[account] = secret;
        return true;
    }
    void remove(const QString& account) override { entries.erase(account); }
};

struct LoginStoreFixture : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("Norvelo.conf")), QSettings::IniFormat};
    FakeSecrets secrets;
    // Works on the two members above and so must be declared after them.
    LoginStore store{settings, secrets};

    // Reads the file's value past the store, to show what is really written there. A missing key
    // and an empty value both come back as an empty string.
    QString raw(const char* key)
    {
        return settings.value(QStringLiteral("UserInfo/") + QLatin1String(key)).toString();
    }
};

TEST_F(LoginStoreFixture, NothingStoredGivesTheDefaults)
{
    const StoredLogin login = store.read();
    EXPECT_TRUE(login.userId.isEmpty());
    EXPECT_TRUE(login.password.isEmpty());
    EXPECT_EQ(login.autoLogin, 0);
}

TEST_F(LoginStoreFixture, ThePasswordGoesToTheKeyringAndNeverIntoTheFile)
{
    // After saving, Info1 holds only a marker, Info2 the user id and Info3 the automatic login.
    // The password lies in the keyring under the user id, and read() puts the parts together
    // again.
    EXPECT_EQ(store.save({QStringLiteral("alice1"), QStringLiteral("s3cret"), 1}),
              LoginStore::SaveResult::Saved);
    EXPECT_EQ(raw("Info1"), QLatin1String(LoginStore::kKeyringMarker));
    EXPECT_EQ(raw("Info2"), QStringLiteral("alice1"));
    EXPECT_EQ(raw("Info3"), QStringLiteral("1"));
    EXPECT_EQ(secrets.entries[QStringLiteral("alice1")], QStringLiteral("s3cret"));

    const StoredLogin back = store.read();
    EXPECT_EQ(back.userId, QStringLiteral("alice1"));
    EXPECT_EQ(back.password, QStringLiteral("s3cret"));
    EXPECT_EQ(back.autoLogin, 1);
}

TEST_F(LoginStoreFixture, WithoutAKeyringThePasswordIsNotRemembered)
{
    secrets.present = false;
    // The id is still saved when the password cannot be. The result tells the caller so, and Info1
    // stays empty instead of holding the plain password.
    EXPECT_EQ(store.save({QStringLiteral("bob"), QStringLiteral("pw"), 1}),
              LoginStore::SaveResult::PasswordNotRemembered);
    EXPECT_TRUE(raw("Info1").isEmpty());
    EXPECT_EQ(raw("Info2"), QStringLiteral("bob"));
    EXPECT_TRUE(store.read().password.isEmpty());
}

TEST_F(LoginStoreFixture, APlainPasswordIsReadOnceAndMovedOutOfTheFile)
{
    // A file with the password itself in Info1. The first read returns it, moves it to the keyring
    // and leaves the marker in its place.
    settings.setValue(QStringLiteral("UserInfo/Info1"), QStringLiteral("oldplain"));
    settings.setValue(QStringLiteral("UserInfo/Info2"), QStringLiteral("carol"));
    settings.setValue(QStringLiteral("UserInfo/Info3"), 1);
    const StoredLogin login = store.read();
    EXPECT_EQ(login.password, QStringLiteral("oldplain"));
    EXPECT_EQ(raw("Info1"), QLatin1String(LoginStore::kKeyringMarker));
    EXPECT_EQ(secrets.entries[QStringLiteral("carol")], QStringLiteral("oldplain"));

    // The same file without a keyring: the password can be moved nowhere, so this read still
    // returns it but clears it from the file. The keyring's older entry cannot be the source, as
    // loading fails now.
    secrets.present = false;
    settings.setValue(QStringLiteral("UserInfo/Info1"), QStringLiteral("oldplain"));
    EXPECT_EQ(store.read().password, QStringLiteral("oldplain"));
    EXPECT_TRUE(raw("Info1").isEmpty());
}

TEST_F(LoginStoreFixture, AnUnusableStoredIdCountsAsNoLogin)
{
    // A capital letter, a hyphen, sixteen characters and an empty id are each refused. Info3 is 1
    // every time, so the 0 expected for automatic login comes from the bad id alone.
    for (const char* id : {"Alice", "a-b", "abcdefghijklmnop", ""}) {
        settings.setValue(QStringLiteral("UserInfo/Info2"), QString::fromLatin1(id));
        settings.setValue(QStringLiteral("UserInfo/Info3"), 1);
        const StoredLogin login = store.read();
        EXPECT_TRUE(login.userId.isEmpty()) << id;
        EXPECT_EQ(login.autoLogin, 0) << id;
    }
    // A usable id this time, so the 0 below is due to the value 7.
    settings.setValue(QStringLiteral("UserInfo/Info2"), QStringLiteral("dave"));
    settings.setValue(QStringLiteral("UserInfo/Info3"), 7); // anything but 1 is no
    EXPECT_EQ(store.read().autoLogin, 0);
}

} // namespace
} // namespace norvelo
