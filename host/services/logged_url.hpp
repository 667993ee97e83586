// How an address appears in the log: without what would let a reader of the file act as the
// learner.
#pragma once

#include <string>
#include <string_view>

namespace kestrix::services {

// `url` with its user-info and the values of secret-looking query and fragment parameters
// (token, password, code, ticket, …; any letter case, anywhere in the name) replaced by "***".
std::string logged_url(std::string_view url);

}  // namespace kestrix::services
