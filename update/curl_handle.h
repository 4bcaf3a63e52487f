/*
 * Ties curl's easy, multi and header-list pointers to unique_ptr, whose deleters call the matching
 * curl release function and run only for a non-null pointer, so an empty handle needs no check.
 */
#pragma once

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

} // namespace orvane
