// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app_features.h"

#include "accounts/ui/accounts_feature.h"
#include "chat/ui/chat_feature.h"
#include "friends/ui/block_list_feature.h"
#include "friends/ui/friends_feature.h"
#include "friends/ui/profile_feature.h"
#include "friends/ui/search_feature.h"
#include "media/ui/recording_feature.h"
#include "media/ui/video_feature.h"
#include "shell/call_controls.h"
#include "shell/call_log_feature.h"
#include "shell/options_feature.h"
#include "transfer/ui/transfer_feature.h"
#include "whiteboard/ui/print_import_feature.h"
#include "whiteboard/ui/virtual_printer_feature.h"
#include "whiteboard/ui/whiteboard_feature.h"

namespace norvelo {

// Builds the main window's features and returns them in a vector that owns them, in the order in
// which they are added. Most need just the window and the client. The print import also works on
// the whiteboard feature and the call log on the call controls, so those two pairs are built
// through local pointers first.
std::vector<std::unique_ptr<MainWindowFeature>> MakeAppFeatures(CNorveloDlg& window, Client& client)
{
    std::vector<std::unique_ptr<MainWindowFeature>> features;
    features.push_back(std::make_unique<AccountsFeature>(window, client));
    features.push_back(std::make_unique<FriendsFeature>(window, client));
    features.push_back(std::make_unique<ChatFeature>(window, client));
    auto whiteboard = std::make_unique<WhiteboardFeature>(window, client);
    // This must come before the whiteboard pointer is moved into the vector, since a moved-from
    // unique_ptr is null. The move hands over ownership but leaves the object where it is, so the
    // reference passed here still refers to it afterwards.
    auto printImport = std::make_unique<PrintImportFeature>(window, *whiteboard);
    features.push_back(std::move(whiteboard));
    features.push_back(std::move(printImport));
    features.push_back(std::make_unique<VideoFeature>(window, client));
    features.push_back(std::make_unique<RecordingFeature>(window, client));
    features.push_back(std::make_unique<TransferFeature>(window, client));
    features.push_back(std::make_unique<SearchFeature>(window, client));
    auto calls = std::make_unique<CallControls>(window, client);
    // Needs the call controls while the local pointer still holds them, so both objects exist
    // before either is moved.
    auto log = std::make_unique<CallLogFeature>(window, client, *calls);
    features.push_back(std::move(calls));
    features.push_back(std::move(log));
    features.push_back(std::make_unique<BlockListFeature>(window, client));
    features.push_back(std::make_unique<ProfileFeature>(window, client));
    features.push_back(std::make_unique<OptionsFeature>(window, client));
    features.push_back(std::make_unique<VirtualPrinterFeature>());
    return features;
}

} // namespace norvelo
