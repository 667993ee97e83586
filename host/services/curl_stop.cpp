/*
 * Hooks a std::stop_token into curl's progress callback, so that once a stop is requested the
 * callback returns nonzero and curl aborts the transfer.
 */
#include "services/curl_stop.hpp"

namespace kestrix::services {
namespace {

int on_progress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

}  // namespace

CURLcode stop_transfer_on(CURL* handle, const std::stop_token& stop) {
  CURLcode code = curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
  if (code == CURLE_OK) {
    code = curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::stop_token*>(&stop));
  }
  // curl calls the progress function only while NOPROGRESS is 0, so this is set last, once the
  // function and its data are in place.
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  return code;
}

}  // namespace kestrix::services
