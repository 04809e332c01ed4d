// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/virtual_printer_feature.h"

#include "platform/log.h"
#include "whiteboard/printer_queue.h"

namespace norvelo {

namespace {

// Sets up the printer queue once, on a worker thread, and logs the outcome as one of the phrases
// from describe().
const char* describe(QueueSetup result)
{
    switch (result) {
    case QueueSetup::Present:
        return "the printer queue is in place";
    case QueueSetup::Added:
        return "the printer queue was added";
    case QueueSetup::NoBackend:
        return "the printer back end is not installed";
    case QueueSetup::NoCups:
        return "no printing system answers";
    case QueueSetup::Refused:
        return "the printing system did not add the printer queue";
    }
    return "";
}

} // namespace

VirtualPrinterFeature::~VirtualPrinterFeature()
{
    // A std::thread destroyed while still joinable ends the program, so the destructor waits until
    // the setup has finished.
    if (m_setup.joinable())
        m_setup.join();
}

void VirtualPrinterFeature::windowReady()
{
    // A finished thread stays joinable until it is joined, so a second call starts nothing;
    // assigning over a joinable thread would end the program.
    if (m_setup.joinable())
        return;
    m_setup = std::thread([] { Log(LogLevel::Info, "printer", describe(EnsurePrinterQueue())); });
}

} // namespace norvelo
