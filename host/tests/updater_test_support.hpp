// Real minisign keys and signatures for the updater's tests, made with Debian's `minisign`.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "test_support.hpp"
#include "text/glib_memory.hpp"

namespace kestrix::testing {

inline std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline void run_or_throw(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("command failed: " + command);
  }
}

inline std::string base64(const std::string& bytes) {
  // GLib's encoder, independent of the OpenSSL decoder under test.
  return text::take_glib_string(
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
}

// One password-less minisign key pair.
class MinisignKey {
 public:
  MinisignKey(const std::filesystem::path& dir, const std::string& name)
      : public_path_(dir / (name + ".pub")), secret_path_(dir / (name + ".key")) {
    if (std::system("command -v minisign >/dev/null") != 0) {
      throw std::runtime_error("minisign is not installed (apt-get install minisign)");
    }
    run_or_throw("minisign -G -W -p " + shell_quote(public_path_) + " -s " + shell_quote(secret_path_));
  }

  // The host's configured form: Base64 of the whole public-key file.
  std::string configured() const { return base64(read_file(public_path_)); }
  std::string public_file() const { return read_file(public_path_); }
  const std::filesystem::path& secret_path() const { return secret_path_; }

  // The .minisig text for `file`; `legacy` signs the file itself ("Ed") instead of its hash.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& comment = "kestrix test") const {
    const auto signature = file.string() + ".minisig";
    run_or_throw("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + shell_quote(secret_path_) +
                 " -m " + shell_quote(file) + " -x " + shell_quote(signature) + " -t " +
                 shell_quote(comment));
    return read_file(signature);
  }

 private:
  std::filesystem::path public_path_;
  std::filesystem::path secret_path_;
};

}  // namespace kestrix::testing
