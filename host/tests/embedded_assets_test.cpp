#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/embedded_assets.hpp"

namespace kestrix::shell {
namespace {

std::string compress(const std::string& input) {
  std::string output(BrotliEncoderMaxCompressedSize(input.size()) + 16, '\0');
  std::size_t size = output.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                                    reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(output.data())));
  output.resize(size);
  return output;
}

class AssetTableTest : public ::testing::Test {
 protected:
  const std::string index_ = compress("<!doctype html>index");
  const std::string script_ = compress("console.log(1)");
  const std::string about_ = compress("about page");
  const std::string docs_ = compress("docs index");
  const EmbeddedAsset assets_[4] = {
      {"/index.html", "text/html; charset=utf-8", index_},
      {"/assets/app.js", "text/javascript; charset=utf-8", script_},
      {"/about.html", "text/html; charset=utf-8", about_},
      {"/docs/index.html", "text/html; charset=utf-8", docs_},
  };
  AssetTable table_{assets_};
};

TEST_F(AssetTableTest, FallsBackThroughHtmlIndexAndTheApplication) {
  struct Case {
    const char* request;
    const char* body;
  };
  const Case cases[] = {
      {"/assets/app.js", "console.log(1)"},
      {"/assets/app.js?v=2#x", "console.log(1)"},
      {"/about", "about page"},
      {"/docs", "docs index"},
      {"/docs/", "docs index"},
      {"/", "<!doctype html>index"},
      {"/practice", "<!doctype html>index"},
      {"/exam/3/single-syllable", "<!doctype html>index"},
      {"/assets/missing.js", "<!doctype html>index"},
  };
  for (const auto& c : cases) {
    auto served = table_.resolve(c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->body, c.body) << c.request;
  }
  EXPECT_EQ(table_.resolve("/assets/app.js")->mime_type, "text/javascript; charset=utf-8");
}

TEST(AssetTable, EmptyTableServesNothing) {
  EXPECT_FALSE(AssetTable({}).resolve("/index.html"));
}

TEST(EmbeddedUi, HoldsTheApplicationPage) {
  AssetTable table(embedded_ui_assets());
  auto index = table.resolve("/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->mime_type, "text/html; charset=utf-8");
  EXPECT_NE(index->body.find("<div id=\"app\">"), std::string::npos);
}

}  // namespace
}  // namespace kestrix::shell
