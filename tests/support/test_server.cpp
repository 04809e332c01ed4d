// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace norvelo::test {

namespace ds = devserver::testing;

// Prepares the server side of a test: the addresses a client needs, the accounts it logs in with
// and a throwaway folder. Accounts are made over one connection of their own, each request waiting
// for its reply.
ServerAddresses AddressesOf(const ds::ServerRunner& server)
{
    ServerAddresses servers;
    servers.commandLink = server.tcp();
    servers.primaryUdp = server.udpFirst();
    servers.secondaryUdp = server.udpSecond();
    return servers;
}

bool CreateAccounts(const ds::ServerRunner& server, std::initializer_list<const char*> ids,
                    const char* password)
{
    ds::TestConnection maker(server.tcp());
    for (const char* id : ids) {
        maker.send(ds::AccountRequest(id, password));
        // The accounts made before an unanswered one stay on the server.
        if (!maker.waitFor(ServerCommand::CmdCreateAccountReply))
            return false;
    }
    return true;
}

TempFolder::TempFolder(const std::string& prefix)
{
    std::string name = ::testing::TempDir() + prefix + "_XXXXXX";
    // mkdtemp writes the final name over the X's in place, hence the mutable data().
    if (::mkdtemp(name.data()))
        m_path = std::move(name);
}

TempFolder::~TempFolder()
{
    if (m_path.empty())
        return;
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace norvelo::test
