// Picture formats told by their first bytes, whatever the file is called.
#pragma once

#include <optional>
#include <string_view>

namespace kestrix::server::api::accounts {

enum class ImageFormat { png, jpeg, gif, webp };

std::optional<ImageFormat> sniff_image(std::string_view data);

// "png", "jpg", "gif", "webp": the extension a stored picture gets.
const char* image_extension(ImageFormat format);

}  // namespace kestrix::server::api::accounts
