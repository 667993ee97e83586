/*
 * Builds the contact details the client shows, and the two picture cards that go with them.
 * contact_settings holds the values once. write_contact_pictures renders an SVG card for each
 * picture name with contact_card_svg and writes it under the media folder. contact_json turns the
 * same relative names into public addresses without checking that the files exist.
 */
#include "api/accounts/contact_settings.hpp"

#include <fstream>
#include <stdexcept>

namespace kestrix::server::api::accounts {
namespace {

// Escapes only &, < and >, which is enough here because every result goes into element text, never
// into an attribute value.
std::string xml_text(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// A card naming what to look for in WeChat. No account exists to encode, so the picture tells
// the name instead of showing a code that scans to nothing.
std::string contact_card_svg(const std::string& kind, const std::string& name,
                             const std::string& hint) {
  // A 160 by 160 card with three centred lines, each escaped: the kind at the top, the name in the
  // middle and the hint at the bottom.
  return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 160" width="160" )"
         R"(height="160" font-family="sans-serif" text-anchor="middle">)"
         R"(<rect width="160" height="160" rx="12" fill="#ffffff" stroke="#07c160" )"
         R"(stroke-width="4"/><text x="80" y="52" font-size="18" fill="#07c160">)" +
         xml_text(kind) + R"(</text><text x="80" y="90" font-size="13" fill="#222222">)" +
         xml_text(name) + R"(</text><text x="80" y="126" font-size="12" fill="#888888">)" +
         xml_text(hint) + "</text></svg>";
}

}  // namespace

const ContactSettings& contact_settings() {
  // Built on first use and kept for the life of the program, so the returned reference stays
  // valid.
  static const ContactSettings settings{
      .platform_wechat = "qingchuan_putonghua",
      .platform_mobile = "",
      .miniprogram_name = "晴川口语台",
      .miniprogram_picture = "contact/miniprogram.svg",
      .wechat_picture = "contact/wechat.svg",
  };
  return settings;
}

void write_contact_pictures(const std::filesystem::path& media_dir) {
  const ContactSettings& settings = contact_settings();
  // Each pair refers to a path string inside the static settings, which outlive the loop.
  const std::pair<const std::string&, std::string> pictures[] = {
      {settings.miniprogram_picture,
       contact_card_svg("微信小程序", settings.miniprogram_name, "在微信中搜索小程序")},
      {settings.wechat_picture,
       contact_card_svg("微信公众号", settings.platform_wechat, "在微信中搜索公众号")}};
  for (const auto& [relative, svg] : pictures) {
    const std::filesystem::path file = media_dir / relative;
    // A picture put there by hand (the real code, say) is kept.
    if (std::filesystem::exists(file)) continue;
    std::filesystem::create_directories(file.parent_path());
    // Written beside and renamed, so a reader never sees half a picture.
    const std::filesystem::path partial = file.string() + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << svg;
      if (!out.flush()) throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, file);
  }
}

nlohmann::json contact_json(const std::string& public_origin) {
  const ContactSettings& settings = contact_settings();
  const auto address = [&](const std::string& relative) {
    // An empty picture name gives an empty address rather than one that ends in /media/.
    return relative.empty() ? std::string() : public_origin + "/media/" + relative;
  };
  return {{"miniprogram", address(settings.miniprogram_picture)},
          {"platform_wechat", settings.platform_wechat},
          {"wechat_or_code", address(settings.wechat_picture)}};
}

}  // namespace kestrix::server::api::accounts
