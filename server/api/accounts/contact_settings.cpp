#include "api/accounts/contact_settings.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "api/accounts/png_writer.hpp"

namespace kestrix::server::api::accounts {
namespace {

// A 25-module code-like picture: three finder squares and a fixed pseudo-random fill, so the
// two pictures differ and look like what they stand for. It encodes nothing.
std::string placeholder_code_png(std::uint32_t seed) {
  constexpr int kModules = 25, kQuiet = 2, kScale = 4;
  constexpr int kSide = (kModules + 2 * kQuiet) * kScale;
  std::vector<std::uint8_t> pixels(kSide * kSide, 255);
  auto finder = [](int x, int y, int fx, int fy) -> std::optional<bool> {
    const int dx = x - fx, dy = y - fy;
    if (dx < 0 || dy < 0 || dx > 7 || dy > 7) return std::nullopt;
    if (dx == 7 || dy == 7) return false;  // separator
    const int ring = std::min(std::min(dx, dy), std::min(6 - dx, 6 - dy));
    return ring != 1;
  };
  std::uint32_t state = seed;
  for (int y = 0; y < kModules; ++y) {
    for (int x = 0; x < kModules; ++x) {
      state = state * 1664525u + 1013904223u;
      std::optional<bool> dark = finder(x, y, 0, 0);
      if (!dark) {
        if (auto right = finder(kModules - 1 - x, y, 0, 0))
          dark = right;
        else if (auto bottom = finder(x, kModules - 1 - y, 0, 0))
          dark = bottom;
        else
          dark = (state >> 16) % 2 == 0;
      }
      if (!*dark) continue;
      for (int py = 0; py < kScale; ++py) {
        for (int px = 0; px < kScale; ++px) {
          pixels[((y + kQuiet) * kScale + py) * kSide + (x + kQuiet) * kScale + px] = 0;
        }
      }
    }
  }
  return encode_grey_png(kSide, kSide, pixels);
}

}  // namespace

const ContactSettings& contact_settings() {
  static const ContactSettings settings{
      .platform_wechat = "qingchuan_putonghua",
      .platform_mobile = "",
      .miniprogram_picture = "contact/miniprogram.png",
      .wechat_picture = "contact/wechat.png",
  };
  return settings;
}

void write_contact_pictures(const std::filesystem::path& media_dir) {
  const ContactSettings& settings = contact_settings();
  const std::pair<const std::string*, std::uint32_t> pictures[] = {
      {&settings.miniprogram_picture, 20240611u}, {&settings.wechat_picture, 7341u}};
  for (const auto& [relative, seed] : pictures) {
    const std::filesystem::path file = media_dir / *relative;
    if (std::filesystem::exists(file)) continue;
    std::filesystem::create_directories(file.parent_path());
    // Written beside and renamed, so a reader never sees half a picture.
    const std::filesystem::path partial = file.string() + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << placeholder_code_png(seed);
      if (!out.flush()) throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, file);
  }
}

nlohmann::json contact_json(const std::string& public_origin) {
  const ContactSettings& settings = contact_settings();
  const auto address = [&](const std::string& relative) {
    return relative.empty() ? std::string() : public_origin + "/media/" + relative;
  };
  return {{"miniprogram", address(settings.miniprogram_picture)},
          {"platform_wechat", settings.platform_wechat},
          {"wechat_or_code", address(settings.wechat_picture)}};
}

}  // namespace kestrix::server::api::accounts
