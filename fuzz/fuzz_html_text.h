#pragma once
// Fuzz bytes as editor HTML: ASCII bytes stay themselves, every other byte is one of the
// characters the mark readers look for (the marks' Chinese keywords, the full-width colon and
// blank, lone surrogates), so short inputs reach every mark.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vqtts::fuzz {

inline std::u16string BytesToHtml(const std::uint8_t* data, std::size_t size) {
  static constexpr char16_t kChinese[32] = {
      u'停', u'顿', u'重', u'复', u'原', u'声', u'美', u'男', u'女', u'中', u'试',
      u'题', u'答', u'案', u'注', u'释', u'拼', u'读', u'年', u'月', u'日', u'提',
      u'示', u'秒', u'：', u'\u3000', 0xD800, 0xDC00, u'名', u'词', u'时', u'间'};
  std::u16string html;
  html.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    html.push_back(b < 0x80 ? static_cast<char16_t>(b) : kChinese[(b - 0x80) % 32]);
  }
  return html;
}

}  // namespace vqtts::fuzz
