// What every service failure is: its text is the one the page receives. The dispatcher answers a
// command that ends with one of these with that text; anything else is a fault.
#pragma once

#include <stdexcept>

namespace kestrix::services {

class ServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kestrix::services
