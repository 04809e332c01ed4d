// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/ui/video_texts.h"

#include "controls/ui_text.h"

#include <array>

namespace norvelo {

namespace {

// Holds the texts of the video windows, their menus, the camera choice and the snapshot saving in
// three languages. The titles, menu items and popups sit in tables that find searches by id, while
// single texts go straight to PickText, which chooses the language.
struct Texts {
    int id;
    const char* zh;
    const char* en;
    const char* ja;
};

// The ids are the values of VideoWindowKind, so the order of that enum and this table must change
// together: MySnapshot is 2 and gets "Capture Image".
constexpr std::array kTitles{
    Texts{0, "我的图像", "My Video", "私の映像"},
    Texts{1, "好友的图像", "Contact’s Video", "相手の映像"},
    Texts{2, "捕捉图像", "Capture Image", "イメージキャプチャー"},
    Texts{3, "对方显像捕获", "Capture Contact’s Image", "相手映像の捕獲"},
};

// The video window menu (12994, 13699, 307) and the snapshot window menu (12995, 13700, 306).
constexpr std::array kItems{
    Texts{toInt(VideoCommand::CaptureImage), "捕捉图像(&I)", "Capture Image(&I)",
          "ｲﾒｰｼﾞのキャプチャ(&C)"},
    Texts{toInt(VideoCommand::Close), "关闭(&C)", "Close(&C)", "閉じる(&E)"},
    Texts{toInt(VideoCommand::SelectCamera), "选择摄像机(&S)", "Select Camera(&S)",
          "カメラの選択(&S)"},
    Texts{toInt(VideoCommand::CameraManage), "管理摄像机(&M)", "Camera Manage(&M)",
          "カメラの設定(&M)"},
    Texts{toInt(VideoCommand::Large), "大(&L)", "Large(&L)", "大(&L)"},
    Texts{toInt(VideoCommand::Small), "小(&S)", "Small(&S)", "小(&S)"},
    Texts{toInt(VideoCommand::SaveAs), "沾上名字保存", "Save as", "名前を付けて保存"},
    Texts{toInt(VideoCommand::Exit), "完了", "Exit", "完了"},
};

// The ids are the popup numbers, and also the positions in VideoWindow's m_menus, which
// Retranslate walks from 0 to 2.
constexpr std::array kPopups{
    Texts{0, "文件", "File", "ﾌァｲﾙ"},
    Texts{1, "照相机", "Camera", "カメラ"},
    Texts{2, "视窗大小(&I)", "Image Size(&I)", "イメージサイズ(&I)"},
};

constexpr Texts kSelectTitle{12902, "选择摄像机", "Select Camera", "カメラの選択"};
constexpr Texts kSelectOk{0, "Set", "OK", "設定"};
constexpr Texts kSelectCancel{12848, "取消", "Cancel", "キャンセル"};
constexpr Texts kSaveFailed{0, "无法保存图像。", "The picture could not be saved.",
                            "画像を保存できませんでした。"};

// The first row with the id wins. In kItems, 607 finds the row of "Large(&L)"; an id without a row
// gives an empty string, not an error.
template <std::size_t N> QString find(const std::array<Texts, N>& table, int id, UiLanguage lang)
{
    for (const Texts& t : table)
        if (t.id == id)
            return PickText(t, lang);
    return {};
}

} // namespace

QString VideoWindowTitle(VideoWindowKind kind, UiLanguage lang)
{
    return find(kTitles, static_cast<int>(kind), lang);
}

QString VideoMenuText(VideoCommand command, UiLanguage lang)
{
    return find(kItems, toInt(command), lang);
}

QString VideoMenuTitle(int popup, UiLanguage lang)
{
    return find(kPopups, popup, lang);
}

QString CameraSelectTitle(UiLanguage lang)
{
    return PickText(kSelectTitle, lang);
}

QString CameraSelectOk(UiLanguage lang)
{
    return PickText(kSelectOk, lang);
}

QString CameraSelectCancel(UiLanguage lang)
{
    return PickText(kSelectCancel, lang);
}

QString SnapshotSaveFilter()
{
    // A Qt file dialog filter: a name, then its pattern in brackets. It is the same in each
    // language.
    return QStringLiteral("Bitmap Files (*.BMP)");
}

QString SnapshotSaveFailedText(UiLanguage lang)
{
    return PickText(kSaveFailed, lang);
}

} // namespace norvelo
