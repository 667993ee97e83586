// How an application proves it holds its secret when it asks for an access token.
#pragma once

#include <string>
#include <string_view>

namespace kestrix::server::api::speech {

// Base64 of HMAC-SHA1 over "appID=<app id>&timestamp=<timestamp>", keyed with the secret.
std::string token_request_signature(std::string_view app_id, std::string_view timestamp,
                                    std::string_view secret);

// The token granted for one signed request: hex of HMAC-SHA256 over the request, keyed with the
// secret. The same request sent again (a retry, or a replay within its five minutes) is granted the
// same token, so that it adds no second one.
std::string granted_token(std::string_view app_id, std::string_view timestamp,
                          std::string_view signature, std::string_view secret);

// Compares in constant time, so that the reply time tells nothing about how much matched.
bool signatures_match(std::string_view expected, std::string_view given);

}  // namespace kestrix::server::api::speech
