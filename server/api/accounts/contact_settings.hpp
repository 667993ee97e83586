// The maker's contact details that the client shows on the login and settings screens, kept in
// this one place.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace kestrix::server::api::accounts {

struct ContactSettings {
  std::string platform_wechat;      // WeChat account name
  std::string platform_mobile;      // service hotline; empty while there is none
  std::string miniprogram_name;     // what to search for in WeChat
  std::string miniprogram_picture;  // below the media folder
  std::string wechat_picture;       // below the media folder
};

const ContactSettings& contact_settings();

// Writes the two contact pictures (SVG cards naming the account and the mini program) into the
// media folder unless they are there.
void write_contact_pictures(const std::filesystem::path& media_dir);

// {"miniprogram", "platform_wechat", "wechat_or_code"} with absolute picture addresses.
nlohmann::json contact_json(const std::string& public_origin);

}  // namespace kestrix::server::api::accounts
