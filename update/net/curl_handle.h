#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <curl/curl.h>

#include <memory>

namespace orvane {

// curl's handles, released on every path out.
struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, CurlMultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// The rules every transfer of the launcher keeps: `url` as it goes on the wire, http or https only,
// redirections followed (at most 10, never from https down to http), a server slower than 1 KiB/s for
// 60 s given up on, a body longer than `maxBytes` (-1: no bound) refused, no signals, large deliveries.
void SetTransferRules(CURL* easy, const QString& url, const QString& userAgent, qint64 maxBytes);

} // namespace orvane
