/*
 * Exports a script as a test paper. PaperSourceHtml removes the icons of clips the document holds
 * and the marks' span tags from the editor HTML, and turns paragraphs into "<br>". SplitPaper then
 * walks the result mark by mark: text outside marks goes to all three sections, question and
 * answer block contents go to the paper and the answers, and other marked passages go whole to the
 * script. PaperDocumentHtml joins the sections under the head template. ExportPaper writes that
 * document as UTF-16 into the scratch folder with a ".files" companion folder, tries Word
 * conversion for a ".doc" target and otherwise copies the HTML beside the target, stopping after
 * one reported message on any failure.
 */
#include "editor/paper_export.h"

#include <cerrno>
#include <filesystem>

#include "Common/file_utils.h"
#include "Common/replacing_file.h"
#include "Common/reporter.h"
#include "Common/text_codec.h"
#include "editor/html_text.h"

namespace vqtts {
namespace {

// Each question block and each script passage becomes one paragraph of this class, closed by
// kParagraphEnd.
constexpr std::u16string_view kParagraph = u"<P class=MsoNormal>";
constexpr std::u16string_view kParagraphEnd = u"</P>";
// Put between the three sections of the output so each section starts on a new page.
constexpr std::u16string_view kPageBreak = u"<br clear=all style='page-break-before:always'>";
// Appended after each answer, and before the next answer when the answers end in a break, so the
// answers run on one line separated by a space.
constexpr std::u16string_view kAnswerSeparator = u"&nbsp;";
constexpr std::u16string_view kBreak = u"<br>";

// The fixed texts ExportPaper reports, one per outcome; kOutputFailedText serves both the scratch
// write and the copy beside the target.
constexpr std::string_view kTargetBusyText = "导出文件是否正被其它程序所占用?";
constexpr std::string_view kTemplateMissingText = "资源缺失！";
constexpr std::string_view kOutputFailedText = "输出失败！";
constexpr std::string_view kCompanionFailedText = "附属文件创建错误！";
constexpr std::string_view kWordDoneText = "输出WORD文档成功！";
constexpr std::string_view kHtmlDoneText = "已输出成网页格式，可用WORD打开！";

// The length of the trimmable token at the start (or ending at the end) of html, or 0.
std::size_t TrimTokenAt(std::u16string_view html, bool atEnd) {
  for (const std::u16string_view token : {std::u16string_view(u"&nbsp;"), kBreak}) {
    if (atEnd ? EndsWithNoCase(html, token) : StartsWithNoCase(html, 0, token)) return token.size();
  }
  // Empty html matches no token and gives 0, as does any other first or last character (a tab
  // included), which ends the callers' loops.
  if (html.empty()) return 0;
  const char16_t c = atEnd ? html.back() : html.front();
  return (c == u' ' || c == u'\r' || c == u'\n') ? 1 : 0;
}

// TrimHtmlRight in place, costing only what it removes.
void TrimRightInPlace(std::u16string& html) {
  // Each round cuts one token from the end: "ab<br> \r\n" loses LF, CR, space and then "<br>" in
  // four rounds, leaving "ab".
  std::size_t cut = 0;
  while ((cut = TrimTokenAt(html, true)) > 0) html.resize(html.size() - cut);
}

// Ends a tag name in PaperSourceHtml; '/' is not an end, so "<br/>" has the name "br/".
bool IsNameEnd(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'>'; }

// Paths here are split at '/' only: no slash gives ".", and a slash at 0 gives the root, so
// "/a.doc" gives "/" and "d/a.doc" gives "d".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes the last extension of the file name, dot included; a name without a dot never matches, and
// the size check keeps ".docx" from passing as a prefix match of ".doc".
bool SameExtension(const std::string& path, std::string_view extension) {
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::u16string have = Utf8ToWide(name.substr(dot));
  return have.size() == extension.size() && StartsWithNoCase(have, 0, Utf8ToWide(extension));
}

// Writes UTF-16 little-endian after the byte order mark FF FE, each code unit low byte first, so
// u'A' (0x0041) becomes 41 00. A short write skips Commit, so the file is replaced only after the
// whole byte count was written and Commit succeeded.
bool WriteUtf16WithMark(std::u16string_view text, const std::string& path) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (const char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  TReplacingFile file;
  if (!file.Open(path)) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return file.Stream().Write({data, bytes.size()}) == bytes.size() && file.Commit();
}

// Copies the bytes unchanged through the same replace-on-commit path; a failed read returns before
// the target is opened.
bool CopyFileReplacing(const std::string& from, const std::string& to) {
  std::string bytes;
  if (!ReadWholeFile(from, bytes)) return false;
  TReplacingFile file;
  if (!file.Open(to)) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return file.Stream().Write({data, bytes.size()}) == bytes.size() && file.Commit();
}

// The companion folder beside an HTML file, with Word's header file in it.
bool WriteCompanionFolder(const std::string& htmlPath, const std::string& headerTemplate) {
  // The folder is the HTML path with ".files" in place of its extension, e.g. "out/p.htm" gives
  // "out/p.files", and it receives the header template as header.htm.
  const std::string folder = ChangeFileExt(htmlPath, ".files");
  return ForceFolders(folder) && CopyFileReplacing(headerTemplate, folder + "/header.htm");
}

// Both paths are made canonical as far as they exist, so the scratch HTML and the HTML target
// count as one file even when spelled differently; error codes are discarded.
bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::weakly_canonical(a, ignored) == std::filesystem::weakly_canonical(b, ignored);
}

}  // namespace

// A dot counts only when it follows the last '/': "a.b.doc" gives "a.b" + extension, "dir.v/a" has
// none and just gets extension appended, and an empty extension strips the old one.
std::string ChangeFileExt(const std::string& path, std::string_view extension) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? path.substr(0, dot) : path) + std::string(extension);
}

// Trims the view, the left end first and then the right, and copies only what remains.
std::u16string TrimHtml(std::u16string_view html, bool left, bool right) {
  std::size_t cut = 0;
  while (left && (cut = TrimTokenAt(html, false)) > 0) html.remove_prefix(cut);
  while (right && (cut = TrimTokenAt(html, true)) > 0) html.remove_suffix(cut);
  return std::u16string(html);
}

// Example: "a<br> &nbsp;<BR>b" becomes "a<br>b"; the first break is kept as written, and the
// whitespace, "&nbsp;" and further "<br>" after it are dropped.
std::u16string CollapseBreaks(std::u16string_view html) {
  std::u16string result;
  result.reserve(html.size());
  std::size_t at = 0;
  while (at < html.size()) {
    std::size_t breakLength = 0;
    if (html[at] == u'<') {
      // Only bare "</p>" and "<br>" start a run; "<p>" and break tags with attributes are copied
      // like text.
      if (StartsWithNoCase(html, at, u"</p>")) breakLength = 4;
      if (StartsWithNoCase(html, at, kBreak)) breakLength = kBreak.size();
    }
    if (breakLength == 0) {
      result.push_back(html[at++]);
      continue;
    }
    result.append(html.substr(at, breakLength));
    at += breakLength;
    // A "</p>" after a break is not skipped here, so it ends this run and then starts a new one.
    for (;;) {
      if (at < html.size() && (html[at] == u' ' || html[at] == u'\r' || html[at] == u'\n')) {
        ++at;
      } else if (StartsWithNoCase(html, at, u"&nbsp;")) {
        at += 6;
      } else if (StartsWithNoCase(html, at, kBreak)) {
        at += kBreak.size();
      } else {
        break;
      }
    }
  }
  return result;
}

TPaperSections SplitPaper(std::u16string_view h) {
  TPaperSections s;
  TCloseFinder finder(h);
  std::size_t at = 0;
  while (at < h.size()) {
    // Any character that does not begin "&lt;" is shared by all three sections; a lone '&' falls
    // through here too.
    if (h[at] != u'&' || !StartsWithNoCase(h, at, u"&lt;")) {
      s.Paper.push_back(h[at]);
      s.Answers.push_back(h[at]);
      s.Script.push_back(h[at]);
      ++at;
      continue;
    }
    const std::size_t begin = at;
    // ExtractMark counts from 1, so the 0-based at becomes at + 1, and the returned pos, just past
    // "&gt;" in 1-based terms, is the 0-based index after the mark.
    std::size_t pos = at + 1;
    const std::u16string mark = ExtractMark(h, pos);
    at = pos - 1;
    const std::u16string closeText = CloseMarkText(mark);
    std::u16string content;
    bool ended = false;
    // An empty closing text (a pause) gives no content: the mark stands alone and reaches only the
    // script.
    if (!closeText.empty()) {
      std::size_t matchEnd = 0;
      const std::size_t close = finder.Find(closeText, at, matchEnd);
      // Without a closing mark the block takes the rest of h, and the loop stops after this block.
      if (close == kNoPos) {
        content = h.substr(at);
        at = h.size();
        ended = true;
      } else {
        content = h.substr(at, close - at);
        // matchEnd lies past the closing mark, so the closing mark never reaches the paper or the
        // answers.
        at = matchEnd;
      }
    }
    TrimRightInPlace(content);

    // A break left before a question block is dropped because the paragraph itself starts a new
    // line; an empty block adds nothing.
    if (mark == u"<试题>") {
      if (EndsWithNoCase(s.Paper, kBreak)) TrimRightInPlace(s.Paper);
      if (!content.empty()) s.Paper.append(kParagraph).append(content).append(kParagraphEnd);
    } else if (mark == u"<答案>") {
      if (EndsWithNoCase(s.Answers, kBreak)) {
        TrimRightInPlace(s.Answers);
        s.Answers.append(kAnswerSeparator);
      }
      if (!content.empty()) s.Answers.append(content).append(kAnswerSeparator);
    } else {
      // The passage runs from the opening mark's "&lt;" to after its closing mark, marks included,
      // and becomes one script paragraph; the paper and answers get nothing of it.
      std::u16string passage(h.substr(begin, at - begin));
      TrimRightInPlace(passage);
      if (EndsWithNoCase(s.Script, kBreak)) TrimRightInPlace(s.Script);
      if (!passage.empty()) s.Script.append(kParagraph).append(passage).append(kParagraphEnd);
    }
    if (ended) break;
  }
  // Breaks are collapsed once, after all three sections are complete.
  s.Paper = CollapseBreaks(s.Paper);
  s.Answers = CollapseBreaks(s.Answers);
  s.Script = CollapseBreaks(s.Script);
  return s;
}

std::u16string PaperSourceHtml(std::u16string_view html, const HasResourceFn& hasResource) {
  // Clip icons of clips the document holds go; pictures and stray icons stay.
  std::u16string withoutClips;
  withoutClips.reserve(html.size());
  std::size_t at = 0;
  // Each "<img" tag runs to its first '>' or, if unclosed, to the end; text between tags is always
  // copied.
  for (std::size_t img = FindNoCase(html, u"<img"); img != kNoPos; img = FindNoCase(html, u"<img", at)) {
    const std::size_t close = html.find(u'>', img);
    const std::size_t end = close == kNoPos ? html.size() : close + 1;
    // Only an icon whose clip the document holds is dropped; an icon of a missing clip, or a
    // picture, has ClipNumber 0 and stays.
    const bool clip = ClipNumber(html.substr(img, end - img), hasResource) > 0;
    withoutClips.append(html.substr(at, (clip ? img : end) - at));
    at = end;
  }
  withoutClips.append(html.substr(std::min(at, html.size())));

  // Span tags (the marks' LM spans) and tags without a name go, their text stays.
  std::u16string withoutSpans;
  withoutSpans.reserve(withoutClips.size());
  const std::u16string_view text = withoutClips;
  at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(u'<', at);
    const std::size_t close = open == kNoPos ? kNoPos : text.find(u'>', open + 1);
    // A '<' with no '>' after it ends the pass, and everything from at is copied as it stands.
    if (close == kNoPos) break;
    std::size_t name = open + 1;
    // A leading '/' is skipped so "</span>" is dropped like "<span ...>"; the name runs to a
    // space, tab, CR, LF or '>'.
    if (name < close && text[name] == u'/') ++name;
    std::size_t nameEnd = name;
    while (nameEnd < close && !IsNameEnd(text[nameEnd])) ++nameEnd;
    const std::u16string_view tagName = text.substr(name, nameEnd - name);
    // Example: "<span class=LM>" and "</SPAN>" go, and "< b>" has an empty name and goes, while
    // "<spans>" stays because its name is five long.
    const bool drop = tagName.empty() || (tagName.size() == 4 && StartsWithNoCase(tagName, 0, u"span"));
    withoutSpans.append(text.substr(at, (drop ? open : close + 1) - at));
    at = close + 1;
  }
  withoutSpans.append(text.substr(std::min(at, text.size())));

  // Only bare "<p>" and "</p>" become breaks; a paragraph tag with attributes stays.
  return ReplaceAllNoCase(ReplaceAllNoCase(withoutSpans, u"<p>", kBreak), u"</p>", kBreak);
}

std::u16string PaperDocumentHtml(const TPaperSections& sections, std::u16string_view head) {
  std::u16string out;
  // The extra 512 makes room for the fixed markup appended below.
  out.reserve(head.size() + sections.Paper.size() + sections.Answers.size() +
              sections.Script.size() + 512);
  out.append(u"<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"")
      .append(u"xmlns:w=\"urn:schemas-microsoft-com:office:word\"")
      .append(u"xmlns=\"http://www.w3.org/TR/REC-html40\">\r\n")
      .append(head)
      .append(u"<body style='tab-interval:36.0pt;text-justify-trim:punctuation'><div class=Section1>")
      .append(u"<P class=MsoNormal>【试卷】</P>").append(sections.Paper).append(kPageBreak)
      .append(u"<P class=MsoNormal>【参考答案】</P>").append(sections.Answers).append(kPageBreak)
      .append(u"<P class=MsoNormal>【听力脚本】</P>").append(sections.Script)
      .append(u"</div></body></html>");
  return out;
}

TPaperExportResult ExportPaper(std::u16string_view editorHtml, const std::string& target,
                               const TPaperExportSettings& settings) {
  TPaperExportResult result;
  TReporter& reporter = Reporter();
  // A target in use stops the export before anything is written; result.Ok stays false.
  if (FileExists(target) && !CanReplaceFile(target)) {
    reporter.ShowMessage(kTargetBusyText);
    return result;
  }

  result.Sections = SplitPaper(PaperSourceHtml(editorHtml, settings.HasResource));

  const std::string folder = settings.SystemResourceFolder;
  std::string headBytes;
  std::u16string head;
  // The head template is stored as GBK and must decode; a failed read or decode both report the
  // missing resource.
  if (!ReadWholeFile(folder + "/" + std::string(kPaperHeadTemplate), headBytes) ||
      !GbkToUtf16(headBytes, head)) {
    reporter.ShowMessage(kTemplateMissingText);
    return result;
  }
  const std::string headerTemplate = folder + "/" + std::string(kPaperHeaderTemplate);

  // The scratch HTML keeps the target's file name with ".htm": target "d/Unit1.doc" gives
  // "<ScratchFolder>/Unit1.htm" and mainFile "Unit1", the same base name as its "Unit1.files"
  // folder.
  const std::string htmlName = ChangeFileExt(FileNameOf(target), ".htm");
  const std::string scratchHtml = settings.ScratchFolder + "/" + htmlName;
  const std::u16string mainFile = Utf8ToWide(ChangeFileExt(htmlName, ""));
  head = ReplaceAll(head, u"<MainFile>", mainFile);
  const std::u16string document = PaperDocumentHtml(result.Sections, head);

  // Set before any write, so a failed export still returns the folder.
  result.ShowFolder = FolderOf(target);
  if (!ForceFolders(settings.ScratchFolder) || !WriteUtf16WithMark(document, scratchHtml)) {
    reporter.ShowMessage(kOutputFailedText);
    return result;
  }
  if (!WriteCompanionFolder(scratchHtml, headerTemplate)) {
    reporter.ShowMessage(kCompanionFailedText);
    return result;
  }

  // Only a ".doc" target tries Word conversion; when that fails, its error text is shown and the
  // HTML fallback follows.
  const bool wantsWord = SameExtension(target, ".doc");
  std::string wordError;
  if (wantsWord && WordSaveAs(scratchHtml, target, kWordDocumentFormat, wordError, settings.Office)) {
    reporter.ShowMessage(kWordDoneText);
    result.Ok = true;
    result.Output = target;
    return result;
  }
  if (wantsWord) reporter.ShowMessage(wordError);
  const std::string htmlTarget = ChangeFileExt(target, ".htm");
  // When the scratch file already is the HTML target, copying it onto itself is skipped; the
  // companion folder is still written beside the target.
  const bool copied = SamePath(scratchHtml, htmlTarget) || CopyFileReplacing(scratchHtml, htmlTarget);
  if (!copied) {
    reporter.ShowMessage(kOutputFailedText);
    return result;
  }
  if (!WriteCompanionFolder(htmlTarget, headerTemplate)) {
    reporter.ShowMessage(kCompanionFailedText);
    return result;
  }
  reporter.ShowMessage(kHtmlDoneText);
  result.Ok = true;
  result.Output = htmlTarget;
  return result;
}

}  // namespace vqtts
