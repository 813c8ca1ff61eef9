#include "storage/plain_text_document.h"

#include <cstring>

#include "Common/file_utils.h"
#include "Common/text_codec.h"
#include "storage/document_container.h"
#include "storage/html_elements.h"

namespace vqtts {
namespace {

constexpr std::u16string_view kLt = u"&lt;";
constexpr std::u16string_view kGt = u"&gt;";

bool Contains(std::u16string_view text, std::u16string_view what) {
  return text.find(what) != std::u16string_view::npos;
}

void ReplaceAllIgnoringCase(std::u16string& text, std::u16string_view what,
                            std::u16string_view with) {
  for (std::size_t at = FindIgnoringCase(text, what); at != std::u16string::npos;
       at = FindIgnoringCase(text, what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// Tags removed, "&nbsp;", "<br>" and the angle-bracket entities decoded.
std::u16string HtmlText(std::u16string_view html) {
  std::u16string text(html);
  ReplaceAllIgnoringCase(text, u"&nbsp;", u" ");
  ReplaceAllIgnoringCase(text, u"<br>", u"\r\n");
  ReplaceAllIgnoringCase(text, u"</br>", u"\r\n");
  for (std::size_t lt = text.find(u'<'); lt != std::u16string::npos; lt = text.find(u'<', lt)) {
    const std::size_t gt = text.find(u'>', lt);
    if (gt == std::u16string::npos) break;
    text.erase(lt, gt - lt + 1);
  }
  ReplaceAllIgnoringCase(text, kLt, u"<");
  ReplaceAllIgnoringCase(text, kGt, u">");
  return text;
}

// The editor form of a mark given in plain or escaped form.
std::u16string EditorMark(std::u16string_view mark) {
  if (mark.starts_with(u"<")) {
    mark.remove_prefix(1);
  } else if (SameTextIgnoringCase(mark.substr(0, kLt.size()), kLt)) {
    mark.remove_prefix(kLt.size());
  }
  if (mark.ends_with(u">")) {
    mark.remove_suffix(1);
  } else if (mark.size() >= kGt.size() &&
             SameTextIgnoringCase(mark.substr(mark.size() - kGt.size()), kGt)) {
    mark.remove_suffix(kGt.size());
  }
  return std::u16string(kLt) + u"<span class=\"LM\">" + HtmlText(mark) + u"</span>" +
         std::u16string(kGt);
}

// The plain-form mark starting at the "&lt;" at `at`; end receives the position after "&gt;"
// (or the end of the HTML). Quoted runs are taken whole; tags other than img are dropped.
std::u16string ExtractMark(std::u16string_view html, std::size_t at, std::size_t& end) {
  std::size_t i = at + kLt.size();
  std::u16string raw;
  bool closed = false;
  while (i < html.size()) {
    if (SameTextIgnoringCase(html.substr(i, kGt.size()), kGt)) {
      closed = true;
      i += kGt.size();
      break;
    }
    if (html[i] == u'"' || html[i] == u'\'') {
      const std::size_t close = html.find(html[i], i + 1);
      const std::size_t stop = close == std::u16string_view::npos ? html.size() : close + 1;
      raw.append(html.substr(i, stop - i));
      i = stop;
      continue;
    }
    raw += html[i++];
  }
  end = i;
  std::u16string text;
  for (std::size_t j = 0; j < raw.size();) {
    if (raw[j] == u'<') {
      const std::size_t gt = raw.find(u'>', j);
      if (gt != std::u16string::npos) {
        std::size_t name = j + 1;
        if (name < raw.size() && raw[name] == u'/') ++name;
        if (!SameTextIgnoringCase(std::u16string_view(raw).substr(name, 3), u"img")) {
          j = gt + 1;
          continue;
        }
      }
    }
    text += raw[j++];
  }
  return u"<" + text + (closed ? u">" : u"");
}

// The escaped closing mark of a plain-form mark; empty for a pause.
std::u16string CloseMarkText(std::u16string_view mark) {
  if (Contains(mark, u"原声")) return u"&lt;/原声&gt;";
  if (Contains(mark, u"重复")) return u"&lt;/重复&gt;";
  if (Contains(mark, u"停顿")) return {};
  std::u16string rest;
  for (const char16_t c : mark) {
    if (c != u'<' && c != u'>') rest += c;
  }
  return u"&lt;/" + rest + u"&gt;";
}

void Normalize(std::u16string& html, std::size_t from, std::size_t& to) {
  std::size_t at = FindIgnoringCase(html, kLt, from);
  while (at != std::u16string::npos && at < to) {
    std::size_t end = 0;
    const std::u16string mark = ExtractMark(html, at, end);
    if (!IsKnownMark(mark)) {
      at = FindIgnoringCase(html, kLt, at + kLt.size());
      continue;
    }
    const std::u16string editor = EditorMark(mark);
    html.replace(at, end - at, editor);
    to = to + editor.size() - (end - at);
    std::size_t next = at + editor.size();
    const std::u16string close = CloseMarkText(mark);
    if (!close.empty()) {
      const std::size_t generic = FindIgnoringCase(html, u"&lt;/&gt;", next);
      if (generic != std::u16string::npos && generic < to) {
        const std::u16string closer = EditorMark(close);
        html.replace(generic, 9, closer);
        to = to + closer.size() - 9;
        std::size_t innerEnd = generic;
        Normalize(html, next, innerEnd);
        to = to + innerEnd - generic;
        next = innerEnd + closer.size();
      }
    }
    at = FindIgnoringCase(html, kLt, next);
  }
}

}  // namespace

bool DecodePlainText(std::string_view bytes, std::u16string& text, std::string& error) {
  if (bytes.starts_with("\xFF\xFE")) {
    if (bytes.size() % 2 != 0) {
      error = "not a text file (odd UTF-16 length)";
      return false;
    }
    text.assign((bytes.size() - 2) / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    if (text.find(u'\0') != std::u16string::npos) {
      error = "not a text file";
      return false;
    }
    return true;
  }
  if (bytes.find('\0') != std::string_view::npos) {
    error = "not a text file";
    return false;
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    const TextConversion result = Utf8ToUtf16(bytes, text);
    if (!result) error = "not valid UTF-8 text: " + result.message;
    return result.ok;
  }
  if (Utf8ToUtf16(bytes, text)) return true;
  const TextConversion result = GbkToUtf16(bytes, text);
  if (!result) error = "neither UTF-8 nor GBK text";
  return result.ok;
}

std::u16string PlainTextToEditorHtml(std::u16string_view text) {
  std::u16string html;
  html.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (const char16_t c = text[i]) {
      case u'&': html += u"&amp;"; break;
      case u'<': html += kLt; break;
      case u'>': html += kGt; break;
      case u'\r':
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        html += u"<br>";
        break;
      case u'\n': html += u"<br>"; break;
      default: html += c;
    }
  }
  return html;
}

bool IsKnownMark(std::u16string_view m) {
  static constexpr std::u16string_view kExact[] = {
      u"<男>",     u"<美男>",   u"<女>",   u"<美女>",   u"<中男>",   u"<中女>",   u"<拼读>",
      u"<名词>",   u"<动词>",   u"<修饰词>", u"<感叹词>", u"<整数>",   u"<数字>",   u"<分数>",
      u"<小数>",   u"<月日年>", u"<日月年>", u"<年月日>", u"<时间>",   u"<年月>",   u"<月年>",
      u"<日月>",   u"<月日>",   u"<年>",   u"<注释>",   u"<试题>",   u"<答案>"};
  for (const std::u16string_view known : kExact) {
    if (m == known) return true;
  }
  return Contains(m, u"原声") || Contains(m, u"重复") || Contains(m, u"停顿");
}

std::u16string NormalizeTypedMarks(std::u16string_view html) {
  std::u16string out(html);
  std::size_t to = out.size();
  Normalize(out, 0, to);
  return out;
}

UpgradeOutcome UpgradeDocumentFile(const std::string& path, const std::string& imageFolder,
                                   const std::string& scratchFolder, std::string& error) {
  std::u16string html;
  {
    TVQTTSRes document;
    if (document.LoadFromFile(path, imageFolder, scratchFolder, html)) {
      return UpgradeOutcome::AlreadyDocument;
    }
  }
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    error = "cannot read " + path;
    return UpgradeOutcome::Failed;
  }
  if (bytes.starts_with(kDocumentTag)) {
    error = "damaged document, left as it is";
    return UpgradeOutcome::Failed;
  }
  std::u16string text;
  if (!DecodePlainText(bytes, text, error)) return UpgradeOutcome::Failed;
  TVQTTSRes document;
  if (!document.SaveToFile(NormalizeTypedMarks(PlainTextToEditorHtml(text)), path)) {
    error = "cannot save: " + document.LastError;
    return UpgradeOutcome::Failed;
  }
  return UpgradeOutcome::Upgraded;
}

}  // namespace vqtts
