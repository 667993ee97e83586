/*
 * Checks the greyscale PNG encoder and the image-kind sniffer. The encoder test walks the produced
 * file chunk by chunk, checks each CRC and the IHDR fields, then unpacks the zlib stream's stored
 * deflate blocks by hand and compares them with the filtered rows, each made of a zero filter byte
 * and then the row's pixels. The checksum helpers are held to published reference values first,
 * since the chunk check relies on crc32 and the stream check on adler32.
 */
#include "api/accounts/png_writer.hpp"

#include <gtest/gtest.h>

#include "api/accounts/image_format.hpp"

namespace kestrix::server::api::accounts {
namespace {

// Reads four bytes as a big-endian unsigned number, the order PNG uses for chunk lengths and
// sizes; the bytes 00 00 01 2C give 300.
std::uint32_t read_u32(const std::string& data, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3]));
}

TEST(PngWriter, ChecksumsMatchTheirPublishedValues) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32("IEND"), 0xAE426082u);
  EXPECT_EQ(adler32("Wikipedia"), 0x11E60398u);
}

TEST(PngWriter, ChunksAreWellFormedAndCarryEveryPixel) {
  // Wide enough that the image data needs two stored deflate blocks.
  const std::uint32_t width = 300, height = 300;
  std::vector<std::uint8_t> pixels(width * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  const std::string png = encode_grey_png(width, height, pixels);
  ASSERT_EQ(sniff_image(png), ImageFormat::png);

  // Walking starts past the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the
  // data and a 4-byte CRC taken over type and data, hence the step of 12 plus the length.
  std::size_t at = 8;
  std::vector<std::string> types;
  std::string idat;
  while (at < png.size()) {
    const std::uint32_t length = read_u32(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, length);
    EXPECT_EQ(read_u32(png, at + 8 + length), crc32(type + data)) << type;
    if (type == "IHDR") {
      EXPECT_EQ(read_u32(data, 0), width);
      EXPECT_EQ(read_u32(data, 4), height);
      EXPECT_EQ(data.substr(8), std::string("\x08\x00\x00\x00\x00", 5));
    }
    if (type == "IDAT") idat += data;
    types.push_back(type);
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  // Undo the stored blocks by hand and compare with the filtered rows.
  ASSERT_EQ((static_cast<unsigned char>(idat[0]) * 256 + static_cast<unsigned char>(idat[1])) % 31,
            0);
  std::string raw;
  std::size_t pos = 2;
  bool last = false;
  // Each stored block begins with a header byte whose low bit marks the last block, then LEN and
  // its complement NLEN, both little-endian. 300 rows of 301 bytes make 90300 bytes, more than one
  // block's 65535 limit, so two blocks are read.
  while (!last) {
    last = idat[pos] & 1;
    const std::size_t length = static_cast<unsigned char>(idat[pos + 1]) |
                               (static_cast<unsigned char>(idat[pos + 2]) << 8);
    const std::size_t inverse = static_cast<unsigned char>(idat[pos + 3]) |
                                (static_cast<unsigned char>(idat[pos + 4]) << 8);
    ASSERT_EQ(length ^ 0xffff, inverse);
    raw += idat.substr(pos + 5, length);
    pos += 5 + length;
  }
  // The zlib stream ends with the big-endian Adler-32 of the unpacked bytes. A 2×2 image given
  // only 3 pixels must throw.
  EXPECT_EQ(read_u32(idat, pos), adler32(raw));
  ASSERT_EQ(raw.size(), (width + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    ASSERT_EQ(raw[y * (width + 1)], '\0');
    ASSERT_EQ(raw.substr(y * (width + 1) + 1, width),
              std::string(reinterpret_cast<const char*>(pixels.data()) + y * width, width));
  }
  EXPECT_THROW(encode_grey_png(2, 2, std::vector<std::uint8_t>(3)), std::invalid_argument);
}

TEST(ImageFormat, PicturesAreKnownByTheirFirstBytes) {
  struct Case {
    std::string data;
    std::optional<ImageFormat> format;
  };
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
