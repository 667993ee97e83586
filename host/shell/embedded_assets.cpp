/*
 * Serves the UI files compiled into the host. `resolve` cleans up a request path, looks it up
 * through `find` with several fallbacks, and unpacks the matching asset's Brotli data on every
 * call, with no cache. `find` scans the span given at construction from start to end. The span
 * does not own the table, so the table must outlive the `AssetTable`.
 */
#include "shell/embedded_assets.hpp"

#include <brotli/decode.h>

#include <stdexcept>

namespace kestrix::shell {
namespace {

std::string decompress(std::string_view compressed) {
  std::string out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::size_t available_in = compressed.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The decoder is given no output buffer and keeps its output internally, and each pass drains
  // that output with `BrotliDecoderTakeOutput`; the loop ends once the decoder asks for anything
  // other than more output room.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = 0;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, nullptr,
                                           nullptr);
    std::size_t size = 0;
    const std::uint8_t* chunk = BrotliDecoderTakeOutput(state, &size);
    out.append(reinterpret_cast<const char*>(chunk), size);
  }
  BrotliDecoderDestroyInstance(state);
  // Any other final result, such as an error or a need for more input from truncated data, throws
  // after the state is freed.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) throw std::runtime_error("corrupt embedded asset");
  return out;
}

}  // namespace

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  for (const auto& asset : assets_) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

std::optional<ServedAsset> AssetTable::resolve(std::string_view request_path) const {
  // Drops the query and fragment: "/exam?id=3#top" becomes "/exam".
  std::string path(request_path.substr(0, request_path.find_first_of("?#")));
  // "exam" becomes "/exam", and an empty path becomes "/".
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  const EmbeddedAsset* asset = find(path);
  if (asset == nullptr) asset = find(path + ".html");
  // "/exam" tries "/exam/index.html", while "/" tries "/index.html".
  if (asset == nullptr) asset = find((path.ends_with('/') ? path : path + "/") + "index.html");
  if (asset == nullptr) asset = find("/index.html");
  if (asset == nullptr) return std::nullopt;
  return ServedAsset{std::string(asset->mime_type), decompress(asset->brotli)};
}

}  // namespace kestrix::shell
