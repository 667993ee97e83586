// Ending a libcurl transfer early when the application closes.
#pragma once

#include <curl/curl.h>

#include <stop_token>

namespace kestrix::services {

// Makes the transfer on `handle` fail with CURLE_ABORTED_BY_CALLBACK soon after `stop` is
// requested (curl asks at least once a second, also while it waits). `stop` must outlive the
// transfer. Answers the first failing option's code.
CURLcode stop_transfer_on(CURL* handle, const std::stop_token& stop);

}  // namespace kestrix::services
