// Model readings of practice material, made once from its pinyin and kept on the media path.
#pragma once

#include <string>

#include "server_context.hpp"

namespace kestrix::server::api::reading_evaluation {

// The address of the model reading of `text` (annotated or plain reference text), synthesised on
// the first request and served from the cache after; empty when no syllable of it is known.
std::string model_recording(const ServerContext& context, const std::string& text);

}  // namespace kestrix::server::api::reading_evaluation
