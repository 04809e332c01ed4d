// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"
#include "transfer/file_transfer_states.h"

#include <QString>

namespace norvelo::transfer {

// The file-send window's texts.
QString SendCaption(UiLanguage lang);
QString SendNameLabel(UiLanguage lang);
QString SendSizeLabel(UiLanguage lang);
QString SendCloseText(UiLanguage lang);
QString SendPreparingText(const QString& peerId, UiLanguage lang);
QString SendStatusText(SendStatus status, const QString& peerId, UiLanguage lang);

// The file-receive window's texts.
QString RecvCaption(UiLanguage lang);
QString RecvCancelText(UiLanguage lang);
QString RecvSaveText(UiLanguage lang);
QString RecvFolderLabel(UiLanguage lang);
QString RecvNameLabel(UiLanguage lang);
QString RecvSizeLabel(UiLanguage lang);
QString RecvStatusText(RecvStatus status, const QString& peerId, UiLanguage lang);

// A size as both windows show it: the byte count and " Byte".
QString SizeText(std::uint64_t size);

// Our own text for a file that cannot be offered.
QString CannotOfferText(UiLanguage lang);

} // namespace norvelo::transfer
