/*
 * Handles a picture upload in a fixed order. First come the checks that need no database: the
 * multipart boundary, the file part, its size and its sniffed image format. Only then is a
 * connection leased, the learner's unused uploads are cleared, and the quota is checked before the
 * file is saved.
 */
#include "api/accounts/upload_routes.hpp"

#include "api/accounts/accounts_store.hpp"
#include "api/accounts/image_format.hpp"
#include "api/accounts/media_uploads.hpp"
#include "api/local_time.hpp"
#include "api/multipart_form.hpp"

namespace kestrix::server::api::accounts {

void register_upload_routes(ApiRoutes& api) {
  api.post("/common/upload", [](ApiCall& call) {
    const std::int64_t user_id = call.user_id();
    const std::string* type = call.request().header("content-type");
    // A missing content-type header and a header without a boundary get the same refusal.
    const auto boundary = type != nullptr ? multipart_boundary(*type) : std::nullopt;
    if (!boundary) throw ApiError("请以 multipart/form-data 方式上传图片");

    std::vector<FormPart> parts;
    try {
      parts = parse_multipart(call.request().body, *boundary);
    } catch (const MultipartError&) {
      throw ApiError("上传内容格式错误");
    }
    const FormPart* file = find_part(parts, "file");
    if (file == nullptr || file->data.empty()) throw ApiError("请选择要上传的图片");
    if (file->data.size() > kMaxUploadBytes) throw ApiError("图片不能超过 2MB");
    const auto format = sniff_image(file->data);
    if (!format) throw ApiError("仅支持 PNG、JPEG、GIF 或 WebP 格式的图片");

    auto db = call.context().db.lease();
    // Unused uploads are removed before usage is measured, so they do not count towards the quota.
    remove_unused_uploads(*db, call.context().media_dir(), user_id, now_seconds());
    // Stored bytes plus the new file may equal kUploadQuotaBytes but not exceed it.
    if (uploaded_bytes(*db, user_id) + static_cast<std::int64_t>(file->data.size()) >
        kUploadQuotaBytes) {
      throw ApiError("上传的图片过多（最多保留 10MB），请稍后再试");
    }
    const std::string url =
        save_upload(*db, call.context().media_dir(), user_id, file->data, *format);
    // url is relative, and fullurl prefixes it with the configured public origin.
    return ApiReply(json{{"url", url}, {"fullurl", call.context().config.public_origin + url}},
                    "上传成功");
  });
}

}  // namespace kestrix::server::api::accounts
