#include <gtest/gtest.h>

#include "shell/invoke_payload.hpp"

namespace kestrix::shell {
namespace {

using nlohmann::json;

TEST(InvokePayload, ByteArraysBecomeBinaryAndEverythingElseStaysJson) {
  auto payload = parse_invoke_body(
      R"( { "fileName" : "a\"b\u00e9", "data" : [ 0, 9 ,10,99, 100,255 ] , "n": -1.5e2,
            "nested": {"x": [1, {"y": "]}"}]}, "list": [1, 256], "signed": [0, -1],
            "empty": [], "flag": true, "none": null } )");
  ASSERT_FALSE(payload.parse_error);
  const json& args = payload.args;
  ASSERT_TRUE(args["data"].is_binary());
  EXPECT_EQ(args["data"].get_binary(), (std::vector<std::uint8_t>{0, 9, 10, 99, 100, 255}));
  EXPECT_EQ(args["fileName"], "a\"bé");
  EXPECT_EQ(args["n"], -150.0);
  EXPECT_EQ(args["nested"], json::parse(R"({"x": [1, {"y": "]}"}]})"));
  EXPECT_EQ(args["list"], json::parse("[1, 256]"));
  EXPECT_EQ(args["signed"], json::parse("[0, -1]"));
  EXPECT_TRUE(args["empty"].is_binary());
  EXPECT_TRUE(args["empty"].get_binary().empty());
  EXPECT_EQ(args["flag"], true);
  EXPECT_TRUE(args["none"].is_null());
}

TEST(InvokePayload, NumbersThatAreNotPlainBytesFallBackToJson) {
  for (const char* array : {"[1.0]", "[1e2]", "[007]", "[01]", "[2550]", "[1,]", "[\"1\"]", "[[1]]"}) {
    auto payload = parse_invoke_body(std::string(R"({"data":)") + array + "}");
    if (payload.parse_error) continue;  // not JSON at all: reported by the JSON reader
    EXPECT_FALSE(payload.args["data"].is_binary()) << array;
  }
}

TEST(InvokePayload, NonObjectsCarryNoArgumentsAndBrokenJsonIsReported) {
  EXPECT_EQ(parse_invoke_body("").args, json::object());
  EXPECT_EQ(parse_invoke_body("[1,2]").args, json::object());
  EXPECT_EQ(parse_invoke_body("\"text\"").args, json::object());
  for (const char* broken : {"{", R"({"a":1,})", R"({"a" 1})", R"({"a":1} x)", "{\"a\":[1,2}"}) {
    EXPECT_TRUE(parse_invoke_body(broken).parse_error) << broken;
  }
}

TEST(InvokePayload, MalformedKeysAreReportedNotThrown) {
  // JSON.stringify writes a lone surrogate as an escape; the JSON reader refuses it.
  for (const char* body : {R"({"\ud800":1})", R"({"name":"x","\udc00":1})", R"({"\ud800\u0041":1})",
                           R"({"\uZZZZ":1})", R"({"\x":1})", R"({"a":1,"\ud800":[1,2]})"}) {
    InvokePayload payload;
    EXPECT_NO_THROW(payload = parse_invoke_body(body)) << body;
    EXPECT_TRUE(payload.parse_error) << body;
  }
}

TEST(InvokePayload, LargeRecordingKeepsEveryByte) {
  std::vector<std::uint8_t> expected(1 << 20);
  std::string body = R"({"fileName":"x","data":[)";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    expected[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 7));
    body += (i ? "," : "") + std::to_string(expected[i]);
  }
  body += R"(],"recordingType":"t"})";
  auto payload = parse_invoke_body(body);
  ASSERT_TRUE(payload.args["data"].is_binary());
  EXPECT_EQ(payload.args["data"].get_binary(), expected);
  EXPECT_EQ(payload.args["recordingType"], "t");
}

// The page's typed arrays come after the other arguments as raw bytes; every byte value,
// line feeds included, must arrive as it was.
TEST(InvokePayload, ArgumentsWithRawBytes) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  auto payload = parse_invoke_body_with_bytes(
      "data\n"
      R"({"fileName":"x","data":null})"
      "\n" +
      bytes);
  ASSERT_FALSE(payload.parse_error);
  ASSERT_TRUE(payload.args["data"].is_binary());
  const auto& kept = payload.args["data"].get_binary();
  EXPECT_EQ(std::string(kept.begin(), kept.end()), bytes);
  EXPECT_EQ(payload.args["fileName"], "x");

  EXPECT_TRUE(parse_invoke_body_with_bytes("data\n{}\n").args["data"].get_binary().empty());
  for (const std::string broken : {"", "data", "data\n{}", "\n{}\n12", "data\n{\n12"}) {
    EXPECT_TRUE(parse_invoke_body_with_bytes(broken).parse_error) << broken;
  }
}

}  // namespace
}  // namespace kestrix::shell
