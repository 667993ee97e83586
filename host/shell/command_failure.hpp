// A command's own failure: the text that the UI receives as the rejection of its call.
#pragma once

#include <stdexcept>
#include <string>

namespace kestrix::shell {

class CommandFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kestrix::shell
