/*
 * Checks the configuration the host builds for itself: the fixed identity, the single main window
 * with its size limits, and the updater settings. It also checks the environment variables that
 * can replace the updater endpoint, its public key and the network probe target. The
 * content-security policy derived from the service addresses is checked last. The environment
 * tests change process-wide state with setenv and unset their variables at the end, and
 * builtin_config reads that state anew on each call.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/app_config.hpp"

namespace kestrix::shell {
namespace {

TEST(BuiltinConfig, IdentityAndWindow) {
  AppConfig config = builtin_config();
  EXPECT_EQ(config.identity.product_name, "晴川口语台");
  EXPECT_EQ(config.identity.version, "2.7.0");
  EXPECT_EQ(config.identity.identifier, "com.vornel.kestrix");
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& main = config.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "晴川口语台");
  EXPECT_EQ(main.start_page, "index.html");
  EXPECT_EQ(std::make_pair(main.width, main.height), std::make_pair(1250, 900));
  EXPECT_EQ(std::make_pair(main.min_width, main.min_height), std::make_pair(1200, 900));
  EXPECT_TRUE(main.resizable);
  EXPECT_FALSE(main.fullscreen);
  EXPECT_EQ(config.updater.windows_install_mode, "passive");
  ASSERT_EQ(config.updater.endpoints.size(), 1u);
  EXPECT_TRUE(config.updater.endpoints.front().ends_with("/api/version/latest"));
}

TEST(BuiltinConfig, UpdaterSettingsComeFromTheEnvironmentWhenSet) {
  // Built before any variable is set, so the later checks have the built-in values to compare
  // against.
  const AppConfig built = builtin_config();
  ::setenv("KESTRIX_UPDATER_ENDPOINT", "http://127.0.0.1:9/api/version/latest", 1);
  ::setenv("KESTRIX_UPDATER_PUBLIC_KEY", "RWQ-test-key", 1);
  // A fresh call is needed: the variables set just above only show in a config built after them.
  AppConfig changed = builtin_config();
  EXPECT_EQ(changed.updater.endpoints, std::vector<std::string>{"http://127.0.0.1:9/api/version/latest"});
  EXPECT_EQ(changed.updater.public_key, "RWQ-test-key");

  // Empty counts as unset, so a blank variable cannot switch verification off.
  ::setenv("KESTRIX_UPDATER_ENDPOINT", "", 1);
  ::setenv("KESTRIX_UPDATER_PUBLIC_KEY", "", 1);
  changed = builtin_config();
  EXPECT_EQ(changed.updater.endpoints, built.updater.endpoints);
  EXPECT_EQ(changed.updater.public_key, built.updater.public_key);
  ::unsetenv("KESTRIX_UPDATER_ENDPOINT");
  ::unsetenv("KESTRIX_UPDATER_PUBLIC_KEY");
}

// An empty probe variable falls back to the built-in target, just as the updater variables do.
TEST(BuiltinConfig, TheNetworkCheckDialsAPublicAddressUnlessTheInstallationSaysOtherwise) {
  const AppConfig built = builtin_config();
  // An offline computer must not look connected because the local server answers.
  EXPECT_EQ(built.services.network_probe_target.find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(built.services.network_probe_target.find("localhost"), std::string::npos);
  // Whatever host is built in, the probe dials port 80.
  EXPECT_TRUE(built.services.network_probe_target.ends_with(":80"));

  ::setenv("KESTRIX_NETWORK_PROBE_TARGET", "192.0.2.7:80", 1);
  EXPECT_EQ(builtin_config().services.network_probe_target, "192.0.2.7:80");
  ::setenv("KESTRIX_NETWORK_PROBE_TARGET", "", 1);
  EXPECT_EQ(builtin_config().services.network_probe_target, built.services.network_probe_target);
  ::unsetenv("KESTRIX_NETWORK_PROBE_TARGET");
}

// Each https origin is listed with a wildcard for its sibling hosts, made by dropping the first
// label: api.example.com gives *.example.com and upload.cloud.example gives *.cloud.example. The
// media origin adds no second *.example.com, so a repeated entry appears once. The speech origin
// also gets wss forms. The sixth address, host and port, adds nothing of its own to the policy.
TEST(ContentPolicy, RemoteServicesAndTheirDomains) {
  ServiceAddresses services{"https://api.example.com/pcapi", "https://media.example.com",
                            "https://cdn.example.net",       "https://speech.voice.example.org",
                            "https://upload.cloud.example",  "api.example.com:443"};
  EXPECT_EQ(build_content_policy(services),
            "default-src 'self'; "
            "script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
            "style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob: https: http:; "
            "connect-src 'self' http://localhost:* http://127.0.0.1:* ws://localhost:* "
            "ws://127.0.0.1:* https://api.example.com https://*.example.com "
            "https://media.example.com https://upload.cloud.example https://*.cloud.example "
            "https://cdn.example.net https://*.example.net https://speech.voice.example.org "
            "https://*.voice.example.org wss://speech.voice.example.org wss://*.voice.example.org "
            "ws: wss: data: blob:; "
            "media-src 'self' blob: data: https: http:; "
            "font-src 'self' data:");
}

// Five identical loopback origins appear once, with their port and no wildcard, plus a ws form of
// the same origin.
TEST(ContentPolicy, LoopbackServicesKeepTheirPortsWithoutWildcards) {
  const std::string local = "http://127.0.0.1:18080";
  ServiceAddresses services{local, local, local, local, local, "127.0.0.1:18080"};
  const std::string policy = build_content_policy(services);
  const auto connect_start = policy.find("connect-src ");
  // Takes the text from "connect-src " up to, but not including, the next semicolon.
  const std::string connect = policy.substr(connect_start, policy.find(';', connect_start) - connect_start);
  EXPECT_EQ(connect,
            "connect-src 'self' http://localhost:* http://127.0.0.1:* ws://localhost:* "
            "ws://127.0.0.1:* http://127.0.0.1:18080 ws://127.0.0.1:18080 ws: wss: data: blob:");
}

}  // namespace
}  // namespace kestrix::shell
