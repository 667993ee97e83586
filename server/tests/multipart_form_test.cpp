/*
 * Covers the multipart form reader. multipart_boundary pulls the boundary parameter out of a
 * Content-Type, and parse_multipart splits a body into parts with name, optional filename, content
 * type and exact bytes. parse_multipart_views gives the same parts as views into the body, and
 * find_part looks a part up by name. Malformed bodies, and bodies with too many parts, throw
 * MultipartError instead of returning partial results.
 */
#include "api/multipart_form.hpp"

#include <gtest/gtest.h>

namespace kestrix::server::api {
namespace {

TEST(MultipartForm, BoundaryComesFromTheContentType) {
  struct Case {
    const char* content_type;
    std::optional<std::string> boundary;
  };
  // Media type and parameter names match in any case. A quoted value loses its quotes but keeps
  // its spaces and apostrophe, and boundary may follow other parameters. No boundary, an empty
  // one, another multipart subtype, an open quote or a brace all give nullopt.
  const Case cases[] = {
      {"multipart/form-data; boundary=----WebKitFormBoundary7MA4YWxk",
       "----WebKitFormBoundary7MA4YWxk"},
      {"Multipart/Form-Data;BOUNDARY=\"a b'c\"", "a b'c"},
      {"multipart/form-data; charset=utf-8; boundary=xyz", "xyz"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/mixed; boundary=xyz", std::nullopt},
      {"application/json", std::nullopt},
      {"multipart/form-data; boundary=\"unterminated", std::nullopt},
      {"multipart/form-data; boundary=has{brace", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(multipart_boundary(c.content_type), c.boundary) << c.content_type;
  // A 71-character boundary is refused, which is one over the 70-character limit of RFC 2046.
  EXPECT_FALSE(
      multipart_boundary("multipart/form-data; boundary=" + std::string(71, 'b')).has_value());
}

TEST(MultipartForm, PartsKeepTheirNamesFileNamesTypesAndExactBytes) {
  static constexpr char kBinary[] = "\x89PNG\r\n\x1a\n\0\r\n--notboundary\r\n";
  // The string is built with an explicit length, so the embedded NUL is kept and sizeof - 1 drops
  // only the terminator. The inner "--notboundary" line must stay part of the data.
  const std::string binary(kBinary, sizeof kBinary - 1);
  // The body has text before the first delimiter and after the closing one, which must be ignored.
  // The second part has a lowercase header name and a filename with escaped quotes. The third
  // delimiter line has trailing space and tab, and the third part has an unquoted name and empty
  // data.
  const std::string body =
      "preamble to ignore\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"title\"\r\n"
      "\r\n"
      "晴川\r\n"
      "--XyZ\r\n"
      "content-disposition: form-data; name=\"file\"; filename=\"a \\\"b\\\".png\"\r\n"
      "Content-Type: image/png\r\n"
      "\r\n" +
      binary +
      "\r\n--XyZ \t\r\n"
      "Content-Disposition: form-data; name=empty\r\n"
      "\r\n"
      "\r\n--XyZ--\r\nepilogue";
  const auto parts = parse_multipart(body, "XyZ");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "title");
  EXPECT_FALSE(parts[0].filename.has_value());
  EXPECT_EQ(parts[0].data, "晴川");
  EXPECT_EQ(parts[1].name, "file");
  EXPECT_EQ(parts[1].filename, "a \"b\".png");
  EXPECT_EQ(parts[1].content_type, "image/png");
  EXPECT_EQ(parts[1].data, binary);
  EXPECT_EQ(parts[2].name, "empty");
  EXPECT_EQ(parts[2].data, "");
  // find_part returns the address of the matching element inside the vector, or nullptr when no
  // part has that name.
  EXPECT_EQ(find_part(parts, "file"), &parts[1]);
  EXPECT_EQ(find_part(parts, "missing"), nullptr);

  // The views point into the body itself rather than into copies.
  const auto views = parse_multipart_views(body, "XyZ");
  ASSERT_EQ(views.size(), 3u);
  for (std::size_t i = 0; i < views.size(); ++i) {
    EXPECT_EQ(views[i].name, parts[i].name);
    EXPECT_EQ(views[i].data, parts[i].data);
    // Each view's bytes lie within the body, so the views are only usable while body is alive.
    EXPECT_GE(views[i].data.data(), body.data());
    EXPECT_LE(views[i].data.data() + views[i].data.size(), body.data() + body.size());
  }
  EXPECT_EQ(find_part(views, "file"), &views[1]);
}

TEST(MultipartForm, MalformedBodiesAreRefused) {
  const std::string ok_part = "Content-Disposition: form-data; name=\"a\"\r\n\r\nx";
  // Each body breaks one rule, as the notes beside them say. Parsing "b" must throw for every one
  // rather than return the parts read so far.
  const std::string cases[] = {
      "",
      "no boundary anywhere",
      "--b\r\n" + ok_part,                                                     // never closed
      "--b\r\n" + ok_part + "\r\n--b",                                         // no close marker
      "--b\r\nContent-Disposition: form-data; name=\"a\"\r\nx\r\n--b--",       // headers never end
      "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--",                     // no disposition
      "--b\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--b--",  // not form-data
      "--b\r\nContent-Disposition: form-data\r\n\r\nx\r\n--b--",               // no name
      "--b\r\n\r\nx\r\n--b--",                                                 // no headers at all
      "--bjunk\r\n" + ok_part + "\r\n--b--",  // boundary line not ended
      "--b\r\nBroken header line\r\n\r\nx\r\n--b--",
  };
  for (const auto& body : cases) EXPECT_THROW(parse_multipart(body, "b"), MultipartError) << body;

  std::string many;
  // 65 otherwise valid parts with a proper close are still refused.
  for (int i = 0; i < 65; ++i) many += "--b\r\n" + ok_part + "\r\n";
  many += "--b--";
  EXPECT_THROW(parse_multipart(many, "b"), MultipartError);
}

}  // namespace
}  // namespace kestrix::server::api
