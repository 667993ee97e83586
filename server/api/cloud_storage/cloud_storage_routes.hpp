// The cloud object storage's stand-in: its form-upload endpoint. Stored objects are served from
// the media path, /media/cloud/<bucket>/<key>.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api {

inline constexpr const char* kCloudUploadPath = "/cloud/upload";

// Creates the area's table, checks the configured bucket names and registers POST /cloud/upload.
void register_cloud_storage_routes(ApiRoutes& api);

}  // namespace kestrix::server::api
