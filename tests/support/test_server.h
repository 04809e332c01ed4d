// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devserver/devserver_harness.h"
#include "engine/server_addresses.h"

#include <initializer_list>
#include <string>

namespace norvelo::test {

// Where a client finds `server`: its command link and both of its UDP ports.
ServerAddresses AddressesOf(const devserver::testing::ServerRunner& server);

// Creates an account for each id, all with `password`; false when one was not answered.
[[nodiscard]] bool CreateAccounts(const devserver::testing::ServerRunner& server,
                                  std::initializer_list<const char*> ids, const char* password);

// A fresh folder under the test's temporary folder, removed with all it holds when it goes.
// path() is empty when the folder could not be made.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace norvelo::test
