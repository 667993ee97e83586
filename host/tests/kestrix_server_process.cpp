#include "kestrix_server_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "loopback_http_server.hpp"
#include "services/curl_transfer.hpp"
#include "test_support.hpp"

extern char** environ;

namespace kestrix::testing {
namespace {

bool accepts_connections(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

KestrixServerProcess::KestrixServerProcess(std::vector<std::string> extra_args)
    : port_(closed_loopback_port()) {
  std::vector<std::string> args = {KESTRIX_SERVER_BIN, "--port", std::to_string(port_), "--address",
                                   "127.0.0.1",        "--data", data_.path() / "data"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const std::string log = (data_.path() / "server.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    throw std::runtime_error(std::string("cannot start ") + KESTRIX_SERVER_BIN +
                             " (build the kestrix-server target first)");
  }
  // The bound only keeps a broken run from hanging.
  for (int waited_ms = 0; !accepts_connections(port_); waited_ms += 20) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("kestrix-server exited:\n" + output());
    }
    if (waited_ms > 30000) throw std::runtime_error("kestrix-server did not start:\n" + output());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

KestrixServerProcess::~KestrixServerProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string KestrixServerProcess::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string KestrixServerProcess::output() const { return read_file(data_.path() / "server.log"); }

std::string http_get(const std::string& url) {
  services::CurlTransfer transfer{std::stop_token()};
  std::string body;
  transfer.set(CURLOPT_URL, url.c_str());
  transfer.on_body([&body](std::string_view piece) {
    body.append(piece);
    return true;
  });
  const CURLcode code = transfer.perform();
  if (code != CURLE_OK) throw std::runtime_error("GET " + url + ": " + transfer.failure_text(code));
  if (transfer.response_code() != 200) {
    throw std::runtime_error("GET " + url + ": status " + std::to_string(transfer.response_code()));
  }
  return body;
}

}  // namespace kestrix::testing
