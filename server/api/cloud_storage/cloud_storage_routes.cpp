/*
 * Serves the storage service's form-upload endpoint. register_cloud_storage_routes checks the
 * configured bucket names, brings the table up to date and clears leftover temporary files. It
 * then installs a POST handler and a per-path body limit with an early-refusal hook. The hook,
 * refuse_early, reads only the start of a body and, when the token part is already there, runs
 * check_credentials so a refused upload is answered before its file arrives. form_upload parses
 * the whole body, requires the token, key and file parts, repeats the credential check, and passes
 * the bytes to store_object, turning QuotaExceeded into 413 and KeyConflict into 409.
 */
#include "api/cloud_storage/cloud_storage_routes.hpp"

#include "api/cloud_storage/bucket_objects.hpp"
#include "api/cloud_storage/cloud_storage_schema.hpp"
#include "api/cloud_storage/object_keys.hpp"
#include "api/cloud_storage/upload_token.hpp"
#include "api/local_time.hpp"
#include "api/multipart_form.hpp"

namespace kestrix::server::api {
namespace {

using nlohmann::json;

// The storage service's own answer shape, not the API envelope: {"error": …} on a refusal.
http::Response refusal(int status, const std::string& message) {
  return http::json_response(status, json{{"error", message}}.dump());
}

// The grant of an upload's token, or its refusal; the key is checked against the grant when it
// is known.
struct Credentials {
  // Exactly one of grant and refusal is set: check_credentials returns either {grant, nullopt} or
  // {nullopt, refusal}.
  std::optional<cloud_storage::UploadGrant> grant;
  std::optional<http::Response> refusal;
};

// The order of checks decides the status. A bad token gives 401 before the key is looked at. A key
// outside a key-scoped grant gives 403 before the key's own form is judged (400). With key null,
// only the token is judged.
Credentials check_credentials(const ServerContext& context, std::string_view token,
                              const FormPartView* key) {
  const auto check = cloud_storage::check_upload_token(token, context.config.cloud_accounts,
                                                       context.config.cloud_buckets, now_seconds());
  // The token check's own text goes to the client unchanged, e.g. "token expired" or "no such
  // bucket" in the tests.
  if (!check.grant) return {std::nullopt, refusal(401, check.refusal)};
  if (key != nullptr) {
    const std::string object_key(key->data);
    // A grant that names a key admits only that exact key (a token scoped
    // "kestrix-test:only/this.wav" in the tests). A grant without a key admits any key in its
    // bucket.
    if (check.grant->key && *check.grant->key != object_key) {
      return {std::nullopt, refusal(403, "key does not match the upload token's scope")};
    }
    if (const auto problem = cloud_storage::key_refusal(object_key)) {
      return {std::nullopt, refusal(400, *problem)};
    }
  }
  return {check.grant, std::nullopt};
}

// The token and key come before the file in the form: a body whose start already shows them
// refused is answered before the file is read.
std::optional<http::Response> refuse_early(const ServerContext& context,
                                           std::string_view content_type, std::string_view first) {
  const auto boundary = multipart_boundary(content_type);
  // A wrong or missing multipart type is clear from the headers alone, so it is refused without
  // waiting for more of the body.
  if (!boundary) return refusal(400, "the body must be multipart/form-data");
  std::vector<FormPartView> parts;
  try {
    parts = leading_multipart_views(first, *boundary);
  } catch (const MultipartError&) {
    // A start cut off mid-part may not parse yet; that is not a refusal here.
    return std::nullopt;  // judged whole, once it is in
  }
  const FormPartView* token = find_part(parts, "token");
  // Without a token part there is nothing to judge yet, so the body is let through.
  if (token == nullptr) return std::nullopt;
  // The key part may not have arrived yet; find_part then gives null and only the token is
  // checked. A nullopt refusal lets the upload go on.
  return check_credentials(context, token->data, find_part(parts, "key")).refusal;
}

// POST in the form-upload protocol: multipart parts "token", "key" and "file".
http::Response form_upload(ServerContext& context, const http::Request& request) {
  const std::string* type = request.header("content-type");
  // A missing Content-Type header gets the same 400 as a wrong one.
  const auto boundary = type != nullptr ? multipart_boundary(*type) : std::nullopt;
  if (!boundary) return refusal(400, "the body must be multipart/form-data");
  std::vector<FormPartView> parts;
  try {
    parts = parse_multipart_views(request.body, *boundary);
  } catch (const MultipartError&) {
    return refusal(400, "malformed multipart body");
  }
  const FormPartView* token = find_part(parts, "token");
  const FormPartView* key = find_part(parts, "key");
  const FormPartView* file = find_part(parts, "file");
  // The token is checked first, so an empty form answers "token part is missing".
  if (token == nullptr) return refusal(400, "token part is missing");
  if (key == nullptr) return refusal(400, "key part is missing");
  if (file == nullptr) return refusal(400, "file part is missing");

  // This runs again on the full body because the early hook may have seen only the token, or
  // nothing at all.
  const Credentials credentials = check_credentials(context, token->data, key);
  if (credentials.refusal) return *credentials.refusal;
  const std::string object_key(key->data);
  try {
    // The access key and bucket come from the verified grant, never from the form; only the key
    // and the file bytes come from the parts.
    const auto stored = cloud_storage::store_object(
        context, credentials.grant->access_key, credentials.grant->bucket, object_key, file->data);
    return http::json_response(200, json{{"key", object_key}, {"hash", stored.hash}}.dump());
  } catch (const cloud_storage::QuotaExceeded& error) {
    // Exceptions other than these two leave this handler unanswered here and propagate to the
    // router.
    return refusal(413, error.what());
  } catch (const cloud_storage::KeyConflict& error) {
    return refusal(409, error.what());
  }
}

}  // namespace

void register_cloud_storage_routes(ApiRoutes& api) {
  ServerContext& context = api.context();
  // Bad bucket names stop registration before the database or any folder is touched, so a bad
  // configuration fails at start.
  for (const std::string& bucket : context.config.cloud_buckets) {
    if (!cloud_storage::is_bucket_name(bucket)) {
      throw std::invalid_argument("bucket name \"" + bucket +
                                  "\" is not 1 to 63 letters, digits, '-' or '_'");
    }
  }
  // The table has to exist before any quota sum or upsert runs. Leftovers are removed before the
  // route can accept uploads that would write new temporary files.
  cloud_storage::migrate_cloud_storage_schema(*context.db.lease());
  cloud_storage::remove_incoming_leftovers(context);
  // context is captured by reference, so the ServerContext behind api must outlive the router's
  // handlers.
  api.router().add("POST", kCloudUploadPath, [&context](const http::Request& request) {
    return form_upload(context, request);
  });
  // This limit applies to this path only. An oversized body gets the prebuilt JSON error (413 in
  // the tests), and the lambda is the early-refusal hook that sees the content type and the body's
  // start.
  api.router().set_body_limit(
      kCloudUploadPath,
      {context.config.limits.cloud_upload_body_bytes,
       json{{"error", "upload is larger than " +
                          std::to_string(context.config.limits.cloud_upload_body_bytes) + " bytes"}}
           .dump(),
       [&context](std::string_view content_type, std::string_view first) {
         return refuse_early(context, content_type, first);
       }});
}

}  // namespace kestrix::server::api
