// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvelo {

// Numbers the private window messages as offsets from one base, so WM_SET_PEN_WIDTH is 0x0400 + 8
// = 0x0408. The enum groups them by the window that gets them and by whether its message map sees
// them. The two functions at the end are each other's counterpart: one turns a user id into the
// payload bytes of WM_CALL_USER, the other turns those bytes back into the id.
inline constexpr std::uint32_t kWmUser = 0x0400;

// Private messages between the engine and the windows, with their numbers.
enum class UiMsg : std::uint32_t {
    // To the main window, through its message map.
    WM_SET_PEN_WIDTH = kWmUser + 8,
    WM_ENABLE_BOARD_BUTTON = kWmUser + 9,
    WM_TEXT_MESSAGE_ARRIVED = kWmUser + 14,
    WM_CHAT_NOTICE_ARRIVED = kWmUser + 15,
    WM_CALL_USER = kWmUser + 16,
    WM_HANG_UP = kWmUser + 17,
    WM_OPEN_CHAT = kWmUser + 18,
    WM_SEND_FILE_TO = kWmUser + 19,
    WM_VIEW_PROFILE = kWmUser + 20,
    WM_SEND_BOARD_ACTION = kWmUser + 21,
    WM_BOARD_ACTION_ARRIVED = kWmUser + 22,
    WM_ADD_SELECTED_FRIEND = kWmUser + 23,
    WM_REMOVE_SELECTED_FRIEND = kWmUser + 24,
    WM_TRAY_NOTIFY = kWmUser + 25,
    WM_CHAT_CLOSED = kWmUser + 27,
    WM_FILE_SEND_CLOSED = kWmUser + 28,
    WM_FILE_RECV_CLOSED = kWmUser + 29,
    WM_DOC_RECV_CLOSED = kWmUser + 30,
    WM_BLOCK_SELECTED = kWmUser + 31,
    // The number does not tell the group: 1017 to 1020 belong to the message map, while 1016 and
    // 1031 are handled before it. A new message needs an offset that is unused in all three
    // groups.
    WM_OPEN_MY_DOC = kWmUser + 1017,
    WM_OPEN_FRIEND_DOC = kWmUser + 1018,
    WM_DELETE_MY_DOC = kWmUser + 1019,
    WM_FILE_OFFER_ARRIVED = kWmUser + 1020,

    // To the main window, before its message map.
    WM_PRINTED_PAGES_READY = kWmUser + 333,
    WM_EXIT_REQUEST = kWmUser + 335,
    WM_SHOW_MAIN_WINDOW = kWmUser + 336,
    WM_MY_VIDEO_CLOSED = kWmUser + 1000,
    WM_HIS_VIDEO_CLOSED = kWmUser + 1002,
    WM_SERVER_LINK_UP = kWmUser + 1004,
    WM_ENABLE_CALL_BUTTON = kWmUser + 1005,
    WM_ENABLE_STOP_BUTTON = kWmUser + 1006,
    WM_REFRESH_FRIEND_LIST = kWmUser + 1007,
    WM_LOG_CALL = kWmUser + 1008,
    WM_ADD_FRIEND_ID = kWmUser + 1009,
    WM_LOGGED_IN = kWmUser + 1011,
    WM_AUTO_ANSWER = kWmUser + 1012,
    WM_INCOMING_CALL = kWmUser + 1013,
    WM_CALL_RESET = kWmUser + 1014,
    WM_PLAYER_CHANGED = kWmUser + 1015,
    WM_PLAY_RECORDING = kWmUser + 1016,
    WM_CALL_COMBO_FOCUSED = kWmUser + 1031,
    WM_STOP_CALL_RECORDING = kWmUser + 1035,
    WM_RECORD_USER_SELECTED = kWmUser + 1036,
    WM_RECORDING_SELECTED = kWmUser + 1037,
    WM_SOCKET_EVENT = kWmUser + 1043,
    WM_SEARCH_RESULTS = kWmUser + 2023,

    // To other windows.
    WM_CHAT_FONTCHANGED = kWmUser + 1,
    WM_CHAT_EDITACTIVITY = kWmUser + 2,
    WM_CHAT_HIDESELECTION = kWmUser + 3,
    WM_LOGIN_RESULT = kWmUser + 4,
    WM_ACCOUNT_RESULT = kWmUser + 5,
    WM_PASSWORD_RESULT = kWmUser + 32,
    WM_COMPANION_QUIT = kWmUser + 337,
    // Lies between WM_HIS_VIDEO_CLOSED (1002) and WM_SERVER_LINK_UP (1004), though those two go to
    // the main window.
    WM_SNAPSHOT_CLOSED = kWmUser + 1003,
};

// WM_CALL_USER with wParam 1 names the user to call in its payload: the id's UTF-16 units,
// little-endian. A trailing odd byte is dropped.
inline std::vector<std::uint8_t> EncodeCallUserId(std::u16string_view id)
{
    std::vector<std::uint8_t> out;
    out.reserve(2 * id.size());
    for (char16_t c : id) {
        // Splitting by mask and shift fixes the byte order whatever the host's own is: the unit
        // 0x0416 becomes 0x16, 0x04. No length or terminator is added, so the payload's size alone
        // marks the end of the id.
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

inline std::u16string DecodeCallUserId(std::span<const std::uint8_t> payload)
{
    std::u16string id;
    // Testing i + 1 rather than size() - 1 keeps an empty payload from wrapping around to a huge
    // bound. Five bytes give two units, and the fifth is left out.
    for (std::size_t i = 0; i + 1 < payload.size(); i += 2)
        id.push_back(static_cast<char16_t>(payload[i] | (payload[i + 1] << 8)));
    return id;
}

} // namespace norvelo
