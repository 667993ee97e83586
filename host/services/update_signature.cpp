/*
 * Parses minisign public keys and .minisig files and checks their Ed25519 signatures with OpenSSL.
 * verify_update_package parses the configured key and the signature text, then verify_minisign
 * runs the checks in order: the key ids must match, the package signature must hold over the raw
 * bytes (or over their BLAKE2b-512 digest for the prehashed "D" form), and the global signature
 * must hold over the signature bytes followed by the trusted comment. base64_decode applies
 * stricter checks of its own before OpenSSL decodes.
 */
#include "services/update_signature.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "text/text.hpp"

namespace kestrix::services {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool is_base64_digit(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

std::string_view trim(std::string_view text) { return text::trim(text, " \t\r\n"); }

// Lines without their "\r\n" or "\n" endings; a final line feed adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// `in` must hold at least at+N bytes. Callers ensure this through the size checks of 42, 74 and 64
// bytes.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& in,
                std::size_t at) {
  std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
}

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// `signature` must point to 64 bytes. Returns false for a signature that does not hold, and throws
// only when the key or context cannot be set up. Ed25519 in OpenSSL needs a null digest and the
// one-shot EVP_DigestVerify.
bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::uint8_t* signature,
                    const std::uint8_t* message, std::size_t length) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) throw SignatureError("无法初始化签名校验");
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    throw SignatureError("无法初始化签名校验");
  }
  return EVP_DigestVerify(ctx.get(), signature, 64, message, length) == 1;
}

std::array<std::uint8_t, 64> blake2b512(std::string_view data) {
  std::array<std::uint8_t, 64> digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_blake2b512(), nullptr) !=
          1 ||
      length != digest.size()) {
    throw SignatureError("无法计算更新包摘要");
  }
  return digest;
}

}  // namespace

std::vector<std::uint8_t> base64_decode(std::string_view text) {
  text = trim(text);
  // The length must be a multiple of 4 and fit the int that OpenSSL takes: 8 characters pass, 7
  // are refused before decoding.
  if (text.empty() || text.size() % 4 != 0 || text.size() > INT_MAX) {
    throw SignatureError("Base64 文本长度无效");
  }
  // OpenSSL reads '=' anywhere as a zero digit, so padding is checked here: only in the last
  // group's final one or two places.
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  const std::string_view digits = text.substr(0, text.size() - padding);
  // A "=" anywhere before the final padding stays in `digits` and fails this check.
  if (!std::all_of(digits.begin(), digits.end(), is_base64_digit)) {
    throw SignatureError("Base64 文本含有无效字符");
  }
  // Sized for whole groups: 8 characters give room for 6 bytes. With one "=", the decoder returns
  // 6 and the resize below keeps 5.
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  const int length =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  if (length < 0) throw SignatureError("Base64 文本含有无效字符");
  // The decoder counts the padded places as bytes.
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

namespace {

// 42 = 2 algorithm bytes + 8-byte key id + 32-byte key, matching the copies at offsets 2 and 10
// below.
bool is_bare_key(const std::vector<std::uint8_t>& raw) {
  return raw.size() == 42 && raw[0] == 'E' && raw[1] == 'd';
}

// The decoded second line of a public key file.
std::vector<std::uint8_t> key_line_of(std::string_view file_text) {
  const auto lines = split_lines(file_text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    throw SignatureError("更新公钥格式无效");
  }
  return base64_decode(lines[1]);
}

}  // namespace

MinisignPublicKey parse_configured_public_key(std::string_view configured) {
  configured = trim(configured);
  if (configured.empty()) throw SignatureError("未配置更新公钥，拒绝安装任何更新");
  // Three forms: the key file's text, that text in Base64, or the key line alone (`minisign -P`).
  std::vector<std::uint8_t> raw;
  // The text form is recognised by its first line. Any other input is decoded once; if the result
  // is not a bare key, it is read as key-file text and its second line is decoded.
  if (configured.starts_with(kUntrustedPrefix)) {
    raw = key_line_of(configured);
  } else {
    raw = base64_decode(configured);
    if (!is_bare_key(raw)) raw = key_line_of(std::string(raw.begin(), raw.end()));
  }
  if (!is_bare_key(raw)) throw SignatureError("更新公钥格式无效");
  MinisignPublicKey key;
  copy_bytes(key.key_id, raw, 2);
  copy_bytes(key.key, raw, 10);
  return key;
}

MinisignSignature parse_minisig(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    throw SignatureError("更新签名格式无效");
  }
  const auto raw = base64_decode(lines[1]);
  // 74 = 2 algorithm bytes + 8-byte key id + 64-byte signature. "Ed" signs the file bytes, and
  // "ED" signs their digest.
  if (raw.size() != 74 || raw[0] != 'E' || (raw[1] != 'd' && raw[1] != 'D')) {
    throw SignatureError("更新签名格式无效或算法不受支持");
  }
  MinisignSignature signature;
  signature.prehashed = raw[1] == 'D';
  copy_bytes(signature.key_id, raw, 2);
  copy_bytes(signature.signature, raw, 10);
  // Kept byte for byte after the prefix, spaces included, because the global signature covers
  // exactly these bytes.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = base64_decode(lines[3]);
  if (global.size() != 64) throw SignatureError("更新签名格式无效");
  copy_bytes(signature.global_signature, global, 0);
  return signature;
}

void verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                     std::string_view data) {
  // Compared before any cryptography, so a signature from another key gets its own message.
  if (key.key_id != signature.key_id) throw SignatureError("更新签名的密钥与配置的公钥不符");
  std::array<std::uint8_t, 64> digest{};
  const std::uint8_t* message = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t length = data.size();
  if (signature.prehashed) {
    digest = blake2b512(data);
    message = digest.data();
    length = digest.size();
  }
  if (!ed25519_verify(key.key, signature.signature.data(), message, length)) {
    throw SignatureError("更新包签名校验失败");
  }
  // The trusted comment is only trusted once the global signature over it checks out.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (!ed25519_verify(key.key, signature.global_signature.data(), global_message.data(),
                      global_message.size())) {
    throw SignatureError("更新签名的可信注释校验失败");
  }
}

// The key is parsed first, so an empty configured key is refused even when the signature text is
// malformed.
void verify_update_package(std::string_view configured_key, std::string_view minisig_text,
                           std::string_view data) {
  const auto key = parse_configured_public_key(configured_key);
  verify_minisign(key, parse_minisig(minisig_text), data);
}

}  // namespace kestrix::services
