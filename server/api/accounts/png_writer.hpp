// A minimal PNG encoder for the few placeholder pictures the server draws itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::server::api::accounts {

// An 8-bit greyscale PNG of `width` × `height` pixels given row by row; the image data is
// stored uncompressed inside a valid zlib stream.
std::string encode_grey_png(std::uint32_t width, std::uint32_t height,
                            const std::vector<std::uint8_t>& pixels);

// The checksums PNG and zlib use; exposed so that tests can hold them to known values.
std::uint32_t crc32(std::string_view data);
std::uint32_t adler32(std::string_view data);

}  // namespace kestrix::server::api::accounts
