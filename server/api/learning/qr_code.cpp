/*
 * Renders text as a QR code in SVG and wraps SVG in a base64 data address. qr_code_svg has
 * libqrencode encode the text in 8-bit mode at level M. It reads bit 0 of each module byte as dark
 * or light and passes the grid to modules_svg to draw. svg_data_address encodes any SVG with
 * OpenSSL's EVP_EncodeBlock.
 */
#include "api/learning/qr_code.hpp"

#include <openssl/evp.h>
#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace kestrix::server::api::learning {

std::string modules_svg(int width, const std::vector<bool>& dark) {
  const int size = width + 2 * kQuietZone;
  std::string path;
  // One rectangle per run of dark modules in a row keeps the picture small.
  for (int y = 0; y < width; ++y) {
    // x moves on by one for a light module or by the whole run for a dark one, so each module is
    // read once.
    for (int x = 0; x < width;) {
      if (!dark[static_cast<std::size_t>(y) * width + x]) {
        ++x;
        continue;
      }
      int run = 1;
      while (x + run < width && dark[static_cast<std::size_t>(y) * width + x + run]) ++run;
      // Each run becomes a rectangle one module high, shifted by the quiet zone. A run of 3
      // starting at x=2, y=0 draws "M6 4h3v1h-3z".
      path += "M" + std::to_string(x + kQuietZone) + " " + std::to_string(y + kQuietZone) + "h" +
              std::to_string(run) + "v1h-" + std::to_string(run) + "z";
      x += run;
    }
  }
  // The picture is drawn at 8 pixels per module. A code 21 modules wide gives size 29 and a
  // 232×232 picture.
  const std::string box = std::to_string(size);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + box + " " + box +
         "\" width=\"" + std::to_string(size * 8) + "\" height=\"" + std::to_string(size * 8) +
         "\" shape-rendering=\"crispEdges\"><rect width=\"" + box + "\" height=\"" + box +
         "\" fill=\"#ffffff\"/><path fill=\"#000000\" d=\"" + path + "\"/></svg>";
}

std::string qr_code_svg(const std::string& text) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code)
    throw std::runtime_error("QR encoding failed for a text of " + std::to_string(text.size()) +
                             " bytes");
  const int width = code->width;
  std::vector<bool> dark(static_cast<std::size_t>(width) * width);
  // The library packs other flags into the upper bits of each byte; only bit 0 marks a dark
  // module.
  for (std::size_t i = 0; i < dark.size(); ++i) dark[i] = (code->data[i] & 1) != 0;
  return modules_svg(width, dark);
}

std::string base64(std::string_view bytes) {
  // EVP_EncodeBlock writes 4 characters per 3 bytes plus a closing NUL, hence the +1; the resize
  // then drops the NUL. For example, 5 bytes give a 9-byte buffer with 8 characters written.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string svg_data_address(std::string_view svg) {
  return "data:image/svg+xml;base64," + base64(svg);
}

}  // namespace kestrix::server::api::learning
