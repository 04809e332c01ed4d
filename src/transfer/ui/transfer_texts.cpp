// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/ui/transfer_texts.h"

#include "controls/ui_text.h"

namespace norvelo::transfer {

namespace {

using Texts = UiText;

// The status lines name the friend first in Chinese and Japanese, last in English.
QString joined(const Texts& t, const QString& peerId, UiLanguage lang)
{
    // No separator is added, so an English text has to end in its own space. For the friend "bob"
    // kSendError gives "Error in sending of a file to bob" in English, while in Japanese the text
    // follows directly after "bob".
    return lang == UiLanguage::English ? PickText(t, lang) + peerId : peerId + PickText(t, lang);
}

constexpr Texts kSendCaption{"发送文件", "Sending file", "ファイル送信"};
// Both windows use this label and the size label below: RecvNameLabel and RecvSizeLabel pick from
// the same entries, so a change made for one window shows in the other.
constexpr Texts kNameLabel{"文件名   :", "File name  :", "ファイル名前 "};
constexpr Texts kSizeLabel{"文件大小 :", "File size  :", "ファイルサイズ"};
// Preparing is not among the states that SendStatusText handles, so this text is reached through
// SendPreparingText instead.
constexpr Texts kSendPreparing{"正在准备发送文件", "Waiting for preparation of a file sending to ",
                               "さんへファイル送信準備中..."};
constexpr Texts kSendSending{"正在发送文件", " File sending to ", "さんへファイル送信中..."};
constexpr Texts kSendError{"发送文件错误", "Error in sending of a file to ",
                           "さんへファイル送信エラー"};
constexpr Texts kSendSent{"发送文件完毕", "File has been sent successfully to ",
                          "さんへファイル送信完了"};

constexpr Texts kSendClose{"关闭", "Close", "閉じる"};

constexpr Texts kRecvCaption{"接受文件", "Receiving file", "ファイル受信"};
constexpr Texts kRecvCancel{"取消", "Cancel", "キャンセル"};
constexpr Texts kRecvSave{"确定", "Save", "保存"};
constexpr Texts kRecvFolder{"接收文件保存文件夹选择", "Select folder for save file ",
                            "受信ファイル保存フォルダの選択"};
constexpr Texts kRecvPreparing{"正在准备接受文件",
                               "Waiting for preparation of a file receiving from ",
                               "さんからファイル受信準備中..."};
constexpr Texts kRecvReceiving{"正在接受文件", "Receiving of file from ",
                               "さんからファイル受信中..."};
constexpr Texts kRecvError{"接受文件错误", "Error in receive of file from ",
                           "さんからファイル受信エラー"};
constexpr Texts kRecvReceived{"接收文件完毕", "File has been received successfully from ",
                              "さんからファイル受信完了"};

// Stands alone without a friend's name, so it is picked directly and not through joined.
constexpr Texts kCannotOffer{"无法读取此文件。", "The file cannot be read.",
                             "このファイルは読み込めません。"};

} // namespace

QString SendCaption(UiLanguage lang)
{
    return PickText(kSendCaption, lang);
}
QString SendNameLabel(UiLanguage lang)
{
    return PickText(kNameLabel, lang);
}
QString SendSizeLabel(UiLanguage lang)
{
    return PickText(kSizeLabel, lang);
}
QString SendCloseText(UiLanguage lang)
{
    return PickText(kSendClose, lang);
}
QString SendPreparingText(const QString& peerId, UiLanguage lang)
{
    return joined(kSendPreparing, peerId, lang);
}
QString SendStatusText(SendStatus status, const QString& peerId, UiLanguage lang)
{
    // There is no default case, so a compiler that checks enum switches can point out a state
    // added later without a text. A value outside the three cases ends in the empty string below.
    switch (status) {
    case SendStatus::Sending:
        return joined(kSendSending, peerId, lang);
    case SendStatus::Error:
        return joined(kSendError, peerId, lang);
    case SendStatus::Sent:
        return joined(kSendSent, peerId, lang);
    }
    return {};
}

QString RecvCaption(UiLanguage lang)
{
    return PickText(kRecvCaption, lang);
}
QString RecvCancelText(UiLanguage lang)
{
    return PickText(kRecvCancel, lang);
}
QString RecvSaveText(UiLanguage lang)
{
    return PickText(kRecvSave, lang);
}
QString RecvFolderLabel(UiLanguage lang)
{
    return PickText(kRecvFolder, lang);
}
QString RecvNameLabel(UiLanguage lang)
{
    return PickText(kNameLabel, lang);
}
QString RecvSizeLabel(UiLanguage lang)
{
    return PickText(kSizeLabel, lang);
}
QString RecvStatusText(RecvStatus status, const QString& peerId, UiLanguage lang)
{
    // Here preparing is an ordinary state with its own case, unlike on the send side, so one
    // function covers the whole course of a receive. As there, a value without a case yields an
    // empty string.
    switch (status) {
    case RecvStatus::Preparing:
        return joined(kRecvPreparing, peerId, lang);
    case RecvStatus::Receiving:
        return joined(kRecvReceiving, peerId, lang);
    case RecvStatus::Error:
        return joined(kRecvError, peerId, lang);
    case RecvStatus::Received:
        return joined(kRecvReceived, peerId, lang);
    }
    return {};
}

QString SizeText(std::uint64_t size)
{
    // The number is written as plain digits, without grouping, rounding or larger units: 1536
    // gives "1536 Byte" and 0 gives "0 Byte". The user's locale plays no part, because
    // QString::number does not use it.
    return QString::number(size) + QStringLiteral(" Byte");
}

QString CannotOfferText(UiLanguage lang)
{
    // OnSendFile shows this when startSend refuses a file for a reason other than being busy.
    return PickText(kCannotOffer, lang);
}

} // namespace norvelo::transfer
