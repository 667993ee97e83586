// QR codes as SVG pictures that the client can show straight from a data address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrix::server::api::learning {

inline constexpr int kQuietZone = 4;  // modules of light margin the QR standard asks for

// The QR code of `text` (error correction M) as SVG text.
std::string qr_code_svg(const std::string& text);

// SVG of a square matrix of `width` × `width` modules, row by row, true for dark, with the quiet
// zone around it; one unit of the view box is one module.
std::string modules_svg(int width, const std::vector<bool>& dark);

// "data:image/svg+xml;base64,…"
std::string svg_data_address(std::string_view svg);

std::string base64(std::string_view bytes);

}  // namespace kestrix::server::api::learning
