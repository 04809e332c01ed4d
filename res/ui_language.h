// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace norvelo {

// The interface language of one window. Every window keeps its own copy; a run starts in
// Japanese and the choice is never saved.
enum class UiLanguage : int { Chinese = 0, English = 1, Japanese = 2 };

inline constexpr UiLanguage kDefaultUiLanguage = UiLanguage::Japanese;

// Maps a stored or received language number to the enum; anything unknown is Japanese.
constexpr UiLanguage uiLanguageFromInt(int value)
{
    switch (value) {
    case 0:
        return UiLanguage::Chinese;
    case 1:
        return UiLanguage::English;
    default:
        return UiLanguage::Japanese;
    }
}

} // namespace norvelo
