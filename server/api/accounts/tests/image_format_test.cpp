/*
 * Checks that sniff_image identifies pictures from their leading bytes alone. It recognises the
 * PNG signature, the JPEG start marker, both GIF versions, and a RIFF container only when it says
 * WEBP. A truncated PNG signature, SVG text and empty data are unknown.
 */
#include "api/accounts/image_format.hpp"

#include <gtest/gtest.h>

namespace kestrix::server::api::accounts {
namespace {

TEST(ImageFormat, PicturesAreKnownByTheirFirstBytes) {
  struct Case {
    std::string data;
    std::optional<ImageFormat> format;
  };
  // Explicit lengths keep the embedded NUL bytes that a plain literal would cut off.
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1a\n....", 12), ImageFormat::png},
      {std::string("\xff\xd8\xff\xe0JFIF", 8), ImageFormat::jpeg},
      {"GIF89a....", ImageFormat::gif},
      {"GIF87a....", ImageFormat::gif},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), ImageFormat::webp},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), std::nullopt},
      {std::string("\x89PNG\r\n", 6), std::nullopt},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_image(c.data), c.format) << c.data;
  EXPECT_STREQ(image_extension(ImageFormat::jpeg), "jpg");
}

}  // namespace
}  // namespace kestrix::server::api::accounts
