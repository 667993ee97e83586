// A real kestrix-server (the build's own binary) on a free loopback port with a throw-away data
// folder, for tests of host commands against the services it stands in for. Without
// --cloud-account it accepts the development cloud account of its seed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dirs.hpp"

namespace kestrix::testing {

class KestrixServerProcess {
 public:
  // Starts the server and waits until it accepts connections; throws when it does not.
  explicit KestrixServerProcess(std::vector<std::string> extra_args = {});
  ~KestrixServerProcess();
  KestrixServerProcess(const KestrixServerProcess&) = delete;
  KestrixServerProcess& operator=(const KestrixServerProcess&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path) const;
  // What the server wrote to its standard output and error so far.
  std::string output() const;

 private:
  TempDir data_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// The body of a GET answered 200; throws otherwise.
std::string http_get(const std::string& url);

}  // namespace kestrix::testing
