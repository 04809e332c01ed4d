// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accounts/login_controller.h"

#include <string>

namespace norvelo::test {

// Records what the login controller shows.
class FakeLoginView final : public LoginView {
public:
    // The parameter message hides the member of the same name, hence this-> below. shown counts
    // openings and is not reset on closing, so a test can tell a second dialog from one that
    // stayed open.
    void showLoginDialog(std::u16string_view id, std::u16string_view pw, int message) override
    {
        ++shown;
        open = true;
        presetId = id;
        presetPassword = pw;
        this->message = message;
    }
    void setLoginMessage(int textId) override { message = textId; }
    void setLoginDialogState(LoginDialogState s) override { state = s; }
    void closeLoginDialog() override { open = false; }
    // Sets the same title as loggedIn does, but when the request is sent, before the server has
    // answered.
    void automaticLoginSent(std::u16string_view id, bool showLoggingIn) override
    {
        title = u"Norvelo - " + std::u16string(id);
        loggingIn = showLoggingIn;
    }
    void loggedIn(std::u16string_view id) override { title = u"Norvelo - " + std::u16string(id); }
    void shutDownWithoutSaving() override { ++shutdowns; }

    int shown = 0;
    bool open = false;
    std::u16string presetId, presetPassword;
    // Starts at -1 because 0 is a real value: the controller passes it when the dialog opens
    // without a message.
    int message = -1;
    LoginDialogState state = LoginDialogState::Ready;
    std::u16string title;
    bool loggingIn = false;
    int shutdowns = 0;
};

} // namespace norvelo::test
