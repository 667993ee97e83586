#include "services/charset_decoding.hpp"

#include <glib.h>

#include <cerrno>
#include <string>
#include <unordered_map>

#include "text/text.hpp"

namespace kestrix::services {
namespace {

using text::ascii_lower;
using text::trim;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kUtf8 = "UTF-8";

// The character sets a web page may declare, by their common labels. Only these reach iconv:
// the label comes from the server, and an open-ended name would let it pick any converter the
// system happens to ship.
const std::unordered_map<std::string, std::string>& known_labels() {
  static const auto* table = [] {
    auto* labels = new std::unordered_map<std::string, std::string>;
    auto add = [labels](std::initializer_list<const char*> names, const char* converter) {
      for (const char* name : names) labels->emplace(name, converter);
    };
    add({"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8"}, "UTF-8");
    // GBK and GB2312 text is read with GB18030, their superset, as browsers do.
    add({"gbk", "gb2312", "gb_2312", "gb_2312-80", "chinese", "csgb2312", "csiso58gb231280",
         "iso-ir-58", "x-gbk", "gb18030"},
        "GB18030");
    add({"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}, "BIG5-HKSCS");
    add({"shift_jis", "shift-jis", "sjis", "ms_kanji", "csshiftjis", "windows-31j", "x-sjis"},
        "CP932");
    add({"euc-jp", "x-euc-jp", "cseucpkdfmtjapanese"}, "EUC-JP");
    add({"iso-2022-jp", "csiso2022jp"}, "ISO-2022-JP");
    add({"euc-kr", "korean", "ks_c_5601-1987", "ksc5601", "ksc_5601", "windows-949", "cseuckr"},
        "CP949");
    // Latin-1 and ASCII labels mean windows-1252 on the web.
    add({"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",
         "l1", "ascii", "us-ascii", "cp819", "ibm819"},
        "WINDOWS-1252");
    for (int n = 1250; n <= 1258; ++n) {
      if (n == 1252) continue;
      const std::string number = std::to_string(n);
      labels->emplace("windows-" + number, "WINDOWS-" + number);
      labels->emplace("cp" + number, "WINDOWS-" + number);
      labels->emplace("x-cp" + number, "WINDOWS-" + number);
    }
    for (int n : {2, 3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16}) {
      const std::string number = std::to_string(n);
      for (const char* prefix : {"iso-8859-", "iso8859-", "iso_8859-"}) {
        labels->emplace(prefix + number, "ISO-8859-" + number);
      }
    }
    add({"koi8-r", "koi8", "koi", "cskoi8r"}, "KOI8-R");
    add({"koi8-u", "koi8-ru"}, "KOI8-U");
    add({"utf-16le", "utf-16", "unicode", "ucs-2"}, "UTF-16LE");
    add({"utf-16be", "unicodefffe"}, "UTF-16BE");
    return labels;
  }();
  return *table;
}

std::string_view converter_for(std::string_view label) {
  const auto& labels = known_labels();
  auto found = labels.find(ascii_lower(trim(label)));
  return found == labels.end() ? kUtf8 : std::string_view(found->second);
}

std::string convert_with_iconv(std::string_view bytes, const std::string& converter) {
  GIConv cd = g_iconv_open("UTF-8", converter.c_str());
  if (cd == reinterpret_cast<GIConv>(-1)) return text::utf8_lossy(bytes);
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  gchar* in = const_cast<gchar*>(bytes.data());
  gsize in_left = bytes.size();
  char buffer[4096];
  while (in_left > 0) {
    gchar* out_ptr = buffer;
    gsize out_left = sizeof buffer;
    const gsize result = g_iconv(cd, &in, &in_left, &out_ptr, &out_left);
    out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
    if (result != static_cast<gsize>(-1)) break;
    if (errno == E2BIG) continue;
    out += kReplacement;
    // A sequence cut off by the end of the body is one undecodable unit.
    if (errno == EINVAL) break;
    // Anything else: give up the first byte only, so that an ASCII byte after a bad lead byte
    // still comes through.
    ++in;
    --in_left;
  }
  gchar* out_ptr = buffer;
  gsize out_left = sizeof buffer;
  g_iconv(cd, nullptr, nullptr, &out_ptr, &out_left);  // return a stateful encoding to its start
  out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
  g_iconv_close(cd);
  return out;
}

}  // namespace

std::string charset_parameter(std::string_view content_type) {
  std::size_t start = content_type.find(';');
  while (start != std::string_view::npos) {
    const std::size_t end = content_type.find(';', start + 1);
    std::string_view parameter = content_type.substr(
        start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        ascii_lower(trim(parameter.substr(0, equals))) == "charset") {
      std::string_view value = trim(parameter.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return ascii_lower(trim(value));
    }
    start = end;
  }
  return {};
}

std::string decode_to_utf8(std::string_view bytes, std::string_view label) {
  std::string_view converter = converter_for(label);
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    converter = kUtf8;
    bytes.remove_prefix(3);
  } else if (bytes.starts_with("\xFF\xFE")) {
    converter = "UTF-16LE";
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFE\xFF")) {
    converter = "UTF-16BE";
    bytes.remove_prefix(2);
  }
  if (converter == kUtf8) return text::utf8_lossy(bytes);
  return convert_with_iconv(bytes, std::string(converter));
}

}  // namespace kestrix::services
