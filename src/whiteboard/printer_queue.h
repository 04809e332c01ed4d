// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Norvelo Printer" queue on the local CUPS server, whose back end hands printed pages to the
// whiteboard. At every start the client makes sure it exists; without the rights to add it (a
// user outside CUPS's administrators) it stays missing, and nothing is shown.

#include <filesystem>

namespace norvelo {

inline constexpr const char* kPrinterQueueName = "Norvelo_Printer";
inline constexpr const char* kPrinterDisplayName = "Norvelo Printer";
inline constexpr const char* kPrinterDeviceUri = "norvelo:/";

enum class QueueSetup {
    Present,   // the queue was there already
    Added,     // the queue was added now
    NoBackend, // the back end is not installed for CUPS: nothing was tried
    NoCups,    // no CUPS server answers
    Refused,   // CUPS did not add the queue (most often: no rights)
};

// The back end where CUPS looks for it: $CUPS_SERVERBIN/backend/norvelo, /usr/lib/cups by
// default.
std::filesystem::path PrinterBackendPath();

// Asks the CUPS server of this user's environment (CUPS_SERVER, client.conf, else the local
// one) and adds the queue when it is missing and the back end is installed. Blocks for at most
// a few seconds; call it off the interface thread. Never prompts for a password.
QueueSetup EnsurePrinterQueue();

} // namespace norvelo
