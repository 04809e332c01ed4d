// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/printer_queue.h"

#include "platform/log.h"
#include "whiteboard/printer_ppd.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelo {

namespace {

// Makes sure the local printer queue exists, by talking IPP to the CUPS server. EnsurePrinterQueue
// looks for the back end first, then connects, asks for the queue and adds it only when that query
// fails. The PPD goes along as a temporary file that lives as long as the request. Each step that
// fails ends the run with its own QueueSetup value, so nothing is retried.
constexpr const char* kTag = "printer";
constexpr int kConnectTimeoutMs = 3000;
constexpr double kRequestTimeoutS = 10.0;

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// Without rights the server asks for a password; nobody is there to type one.
const char* noPassword(const char*, http_t*, const char*, const char*, void*)
{
    // A null answer makes libcups give up authenticating, so the request fails instead of waiting.
    return nullptr;
}

std::string queueUri()
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", kPrinterQueueName);
    return uri;
}

bool queueExists(http_t* http, const std::string& uri)
{
    Ipp request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 uri.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    // libcups frees the request it is given, so ownership must be released here; otherwise it
    // would be deleted twice.
    Ipp response(cupsDoRequest(http, request.release(), "/"));
    // IPP success codes are the low ones, and errors start above this value.
    return response && ippGetStatusCode(response.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// The queue's description travels as the request's document, which libcups reads from a file.
class PpdFile {
public:
    PpdFile()
    {
        const int fd = cupsTempFd(m_name, sizeof m_name);
        if (fd < 0)
            return;
        // The terminating zero is not part of the text.
        const std::size_t size = sizeof kPrinterPpd - 1;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, kPrinterPpd + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // close comes first in the condition so that it runs after a short write too. A failing
        // close also counts, since data may be lost there.
        m_ok = ::close(fd) == 0 && done == size;
    }
    ~PpdFile()
    {
        if (m_name[0])
            ::unlink(m_name);
    }
    PpdFile(const PpdFile&) = delete;
    PpdFile& operator=(const PpdFile&) = delete;
    bool ok() const { return m_ok; }
    const char* name() const { return m_name; }

private:
    char m_name[1024] = {};
    bool m_ok = false;
};

bool addQueue(http_t* http, const std::string& uri)
{
    PpdFile ppd;
    if (!ppd.ok())
        return false;
    Ipp request(ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER));
    ipp_t* r = request.get();
    // IPP expects the operation group ahead of the printer group, so the order of these calls
    // matters.
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, kPrinterDeviceUri);
    ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, kPrinterDisplayName);
    ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr, "");
    // The back end hands pages to the job's user on this machine; a job from elsewhere has no
    // user here, so the queue is not offered to the network.
    ippAddBoolean(r, IPP_TAG_PRINTER, "printer-is-shared", 0);
    // CUPS creates a queue stopped and rejecting jobs; these two attributes put it into service.
    ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    ippAddBoolean(r, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    Ipp response(cupsDoFileRequest(http, request.release(), "/admin/", ppd.name()));
    return response && ippGetStatusCode(response.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

} // namespace

std::filesystem::path PrinterBackendPath()
{
    const char* serverBin = std::getenv("CUPS_SERVERBIN");
    const std::filesystem::path base = serverBin && *serverBin ? serverBin : "/usr/lib/cups";
    return base / "backend" / "norvelo";
}

QueueSetup EnsurePrinterQueue()
{
    // stat follows links, so a linked back end counts as installed.
    struct stat st {};
    if (::stat(PrinterBackendPath().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return QueueSetup::NoBackend;

    // libcups keeps this callback per thread, so it has to be set on the thread that sends the
    // requests, and before the first of them.
    cupsSetPasswordCB2(noPassword, nullptr);
    Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                           kConnectTimeoutMs, nullptr));
    if (!http)
        return QueueSetup::NoCups;
    httpSetTimeout(http.get(), kRequestTimeoutS, nullptr, nullptr);

    const std::string uri = queueUri();
    if (queueExists(http.get(), uri))
        return QueueSetup::Present;
    if (!addQueue(http.get(), uri)) {
        Log(LogLevel::Debug, kTag,
            std::string("the printer queue was not added: ") + cupsLastErrorString());
        return QueueSetup::Refused;
    }
    return QueueSetup::Added;
}

} // namespace norvelo
