/*
 * Writes 8-bit greyscale PNG files without a compression library. encode_grey_png puts filter byte
 * 0 before each pixel row and wraps the rows in a zlib stream of stored, uncompressed deflate
 * blocks closed by an Adler-32 sum. It then emits IHDR, IDAT and IEND chunks, each prefixed with
 * its length and ended by a CRC-32 of its type and data. Multi-byte integers are written
 * big-endian through put_u32.
 */
#include "api/accounts/png_writer.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace kestrix::server::api::accounts {
namespace {

// Big-endian: 0x01020304 is written as the bytes 01 02 03 04.
void put_u32(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value >> 24);
  out += static_cast<char>((value >> 16) & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
  out += static_cast<char>(value & 0xff);
}

// The CRC covers the type and the data but not the length, so those two are joined before
// checksumming.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  out += typed;
  put_u32(out, crc32(typed));
}

}  // namespace

// Reflected CRC-32 with polynomial 0xedb88320. The byte table is built once, on first call, and
// the register starts and ends XORed with all ones.
std::uint32_t crc32(std::string_view data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char byte : data) crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
  return crc ^ 0xffffffffu;
}

// Both sums run modulo 65521. a starts at 1, so empty input gives 1.
std::uint32_t adler32(std::string_view data) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::string encode_grey_png(std::uint32_t width, std::uint32_t height,
                            const std::vector<std::uint8_t>& pixels) {
  // The product is taken in size_t, so a large width times height is compared without 32-bit
  // wraparound.
  if (width == 0 || height == 0 || pixels.size() != static_cast<std::size_t>(width) * height) {
    throw std::invalid_argument("pixel count does not match the picture size");
  }
  // Each row is preceded by its filter type, 0 (none).
  std::string raw;
  raw.reserve((width + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(pixels.data()) + static_cast<std::size_t>(y) * width,
               width);
  }

  // zlib header, then stored deflate blocks of at most 65535 bytes, then the Adler-32 sum.
  std::string zlib = "\x78\x01";
  std::size_t offset = 0;
  // Each stored block begins with one byte holding the final flag and block type 00. Then comes
  // LEN, little-endian, and its ones' complement NLEN. For 70000 raw bytes this gives a 65535-byte
  // block with the flag clear, then a 4465-byte block with it set. raw is never empty here, so the
  // do-while always writes at least one block.
  do {
    const std::size_t length = std::min<std::size_t>(65535, raw.size() - offset);
    const bool last = offset + length == raw.size();
    zlib += static_cast<char>(last ? 1 : 0);
    zlib += static_cast<char>(length & 0xff);
    zlib += static_cast<char>(length >> 8);
    zlib += static_cast<char>(~length & 0xff);
    zlib += static_cast<char>((~length >> 8) & 0xff);
    zlib.append(raw, offset, length);
    offset += length;
  } while (offset < raw.size());
  put_u32(zlib, adler32(raw));

  // The 13 IHDR bytes are width, height, bit depth 8, colour type 0, and zero for the compression,
  // filter and interlace methods.
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header += '\x08';                // bit depth
  header += '\x00';                // greyscale
  header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace

  // The fixed 8-byte PNG signature.
  std::string png = "\x89PNG\r\n\x1a\n";
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", zlib);
  put_chunk(png, "IEND", "");
  return png;
}

}  // namespace kestrix::server::api::accounts
