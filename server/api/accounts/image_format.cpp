/*
 * Tells a picture format from the signature at the start of the data, and maps each format to the
 * extension a stored picture gets.
 */
#include "api/accounts/image_format.hpp"

namespace kestrix::server::api::accounts {

std::optional<ImageFormat> sniff_image(std::string_view data) {
  using namespace std::string_view_literals;
  if (data.starts_with("\x89PNG\r\n\x1a\n"sv)) return ImageFormat::png;
  if (data.starts_with("\xff\xd8\xff"sv)) return ImageFormat::jpeg;
  if (data.starts_with("GIF87a"sv) || data.starts_with("GIF89a"sv)) return ImageFormat::gif;
  // WebP needs twelve bytes, with RIFF at the start and WEBP at offsets 8 to 11; shorter data
  // falls through to nullopt.
  if (data.size() >= 12 && data.starts_with("RIFF"sv) && data.substr(8, 4) == "WEBP"sv)
    return ImageFormat::webp;
  return std::nullopt;
}

const char* image_extension(ImageFormat format) {
  switch (format) {
    case ImageFormat::png:
      return "png";
    case ImageFormat::jpeg:
      return "jpg";
    case ImageFormat::gif:
      return "gif";
    case ImageFormat::webp:
      return "webp";
  }
  return "bin";
}

}  // namespace kestrix::server::api::accounts
