// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/ui/transfer_feature.h"

#include "client/client.h"
#include "controls/control_ids.h"
#include "controls/standard_bar_ctrl.h"
#include "shell/norvelo_dlg.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace norvelo {

namespace {

// Connects the file transfer to the main window. The callbacks built here give FileTransferWindows
// the friend selection, the language, the file dialogs and the tool bar button without it knowing
// the window class. Messages and the Send File command then pass through TransferFeature to that
// object, which calls back through these functions. windowReady needs the tool bar to exist, since
// it prepares the button that checkSendButton switches.
FileTransferWindows::Seams transferSeams(CNorveloDlg& window)
{
    FileTransferWindows::Seams seams;
    seams.selectedFriendId = [&window]() -> std::optional<std::u16string> {
        const FriendSelection* selection = window.friendSelection();
        if (!selection)
            return std::nullopt;
        std::u16string id = selection->selectedId();
        // A selection with an empty id counts as no selection, so the caller has one case to test.
        if (id.empty())
            return std::nullopt;
        return id;
    };
    seams.language = [&window] { return window.language(); };
    seams.chooseOpenFile = [&window] {
        return QFileDialog::getOpenFileName(&window, QString(), QString(),
                                            QStringLiteral("*.* (*)"));
    };
    seams.chooseSaveFile = [&window](const QString& suggested) {
        // The proposed name goes into the user's download folder; the dialog asks before an
        // existing file is replaced.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        return QFileDialog::getSaveFileName(
            &window, QString(), folder + QLatin1Char('/') + suggested, QStringLiteral("*.* (*)"));
    };
    seams.checkSendButton = [&window](bool on) {
        // Without a tool bar or a Send File button the call does nothing. The checked state shows
        // only on a checkable action, which windowReady takes care of.
        if (CStandardBarCtrl* bar = window.toolBarCtrl()) {
            if (QAction* button = bar->button(toInt(CommandId::SendFile)))
                button->setChecked(on);
        }
    };
    seams.showMessage = [&window](const QString& text) {
        QMessageBox::warning(&window, QStringLiteral("Norvelo"), text);
    };
    return seams;
}

} // namespace

// The callbacks keep a reference to the window, and m_windows registers itself as the view of the
// client's transfers, so both the window and the client must outlive this object.
TransferFeature::TransferFeature(CNorveloDlg& window, Client& client)
    : m_window(window)
    , m_windows(client.transfers(), client.engine().ui(), transferSeams(window))
{}

std::vector<UiMsg> TransferFeature::handledMessages() const
{
    // These are the same four messages that FileTransferWindows::handleUiMessage switches on; the
    // two places have to change together.
    return {UiMsg::WM_SEND_FILE_TO, UiMsg::WM_FILE_SEND_CLOSED, UiMsg::WM_FILE_OFFER_ARRIVED,
            UiMsg::WM_FILE_RECV_CLOSED};
}

std::vector<int> TransferFeature::handledCommands() const
{
    return {toInt(CommandId::SendFile)};
}

std::intptr_t TransferFeature::handleUiMessage(const UiMessage& message)
{
    // A message the windows do not handle comes back as nothing and turns into 0, the same result
    // as a handled one.
    return m_windows.handleUiMessage(message).value_or(0);
}

void TransferFeature::handleCommand(int commandId)
{
    if (commandId == toInt(CommandId::SendFile))
        m_windows.OnSendFile();
}

void TransferFeature::windowReady()
{
    // The button stays pressed while the file is being chosen and sent.
    if (CStandardBarCtrl* bar = m_window.toolBarCtrl()) {
        if (QAction* button = bar->button(toInt(CommandId::SendFile)))
            button->setCheckable(true);
    }
}

void TransferFeature::languageChanged(UiLanguage lang)
{
    m_windows.setLanguage(lang);
}

} // namespace norvelo
