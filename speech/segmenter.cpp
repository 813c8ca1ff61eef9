/*
 * Turns the editor's reading HTML into the play chunk list: speech chunks of SAPI-tagged text,
 * pause chunks holding milliseconds, and clip chunks whose kind is the clip number. SegmentHtml
 * scans for pictures and for marks written as "&lt;…". It collects other input as pending speech
 * and flushes it whenever a clip, pause or repeat must come between. Every speech chunk passes
 * through TranslateSpecialMarks and SplitAtPauses, which cuts it at each pause tag still inside. A
 * repeat re-segments its inner HTML once per pass, bounded by a work budget set per call and by a
 * nesting depth.
 */
#include "speech/segmenter.h"

#include <limits>
#include <vector>

#include "editor/html_text.h"

namespace vqtts {
namespace {

constexpr std::u16string_view kPauseTag = u"<停顿";
// The budget for one call is the floor plus four per input unit, so a 1000-unit document gets
// 4,194,304 + 4,000 = 4,198,304. Only repeat passes spend it.
constexpr std::size_t kBudgetPerCharacter = 4;
constexpr std::size_t kBudgetFloor = 4 * 1024 * 1024;
// What one pass of a repeat costs besides its text, so empty passes are not free.
constexpr std::size_t kPassCost = 64;

// The tags that SplitAtPauses closes before a pause and opens again after it.
struct ReopenedTag {
  std::u16string_view start;
  std::u16string_view close;
};
constexpr ReopenedTag kReopenedTags[] = {
    {u"<voice", u"</voice>"},
    {u"<spell", u"</spell>"},
    {u"<partofsp", u"</partofsp>"},
    {u"<context", u"</context>"},
};

// Matches whole marks exactly. These blocks are consumed together with their inner text and
// produce no chunk.
bool IsBlockMark(std::u16string_view mark) {
  return mark == u"<注释>" || mark == u"<试题>" || mark == u"<答案>";
}

bool Contains(std::u16string_view text, std::u16string_view what) {
  return text.find(what) != kNoPos;
}

// A decimal integer filling the whole text, or 0.
std::int32_t WholeInteger(std::u16string_view text) {
  // For example, " -250 " gives -250, while "12a", "2147483648" and a bare sign all give 0.
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) {
    negative = text[0] == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  long long value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return 0;
    value = value * 10 + (c - u'0');
    // The loop stops as soon as the value passes the int32 maximum, so "-2147483648" also gives 0.
    if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Walks the tags of text[from, to) (each from a "<" to the next ">" before to): opening tags are
// pushed whole, a closing tag pops the top entry when that entry opens the same tag.
void WalkTags(std::u16string_view text, std::size_t from, std::size_t to,
              std::vector<std::u16string>& stack) {
  std::size_t at = from;
  while (at < to) {
    const std::size_t open = text.find(u'<', at);
    if (open == kNoPos || open >= to) break;
    const std::size_t close = text.find(u'>', open + 1);
    if (close == kNoPos || close >= to) break;
    const std::u16string_view tag = text.substr(open, close + 1 - open);
    if (tag.size() >= 2 && tag[1] == u'/') {
      // "</voice>" without its "/" and last character: "<voice".
      std::u16string opening(1, u'<');
      // For "</voice>" (8 units) this takes the 5 units from index 2, giving "<voice".
      opening.append(tag.substr(2, tag.size() - 3));
      // A closing tag that does not match the top entry is ignored, so an unrelated entry is never
      // popped.
      if (!stack.empty() && stack.back().starts_with(opening)) stack.pop_back();
    } else {
      // A self-closing tag such as "<voice/>" is pushed like an opening one.
      stack.emplace_back(tag);
    }
    at = close + 1;
  }
}

}  // namespace

std::u16string TranslateSpecialMarks(std::u16string_view text) {
  std::u16string result(text);
  std::u16string open;
  std::u16string close;
  // For each keyword found followed by '>', "<keyword>" and "</keyword>" are replaced, ignoring
  // case, by the open and close text that MarkToSapi gives for that mark.
  for (const std::u16string_view keyword : SpecialMarkKeywords()) {
    std::u16string probe(keyword);
    probe.push_back(u'>');
    if (result.find(probe) == kNoPos) continue;
    std::u16string mark(1, u'<');
    mark.append(probe);
    MarkToSapi(mark, open, close, AllVoicesPresent());
    std::u16string closing(u"</");
    closing.append(probe);
    result = ReplaceAllNoCase(result, mark, open);
    result = ReplaceAllNoCase(result, closing, close);
  }
  return result;
}

TSegmenter::TSegmenter(TPlayChunkList& list, TVoiceHost& voices, HasResourceFn hasResource)
    : m_list(list), m_voices(voices), m_hasResource(std::move(hasResource)) {}

void TSegmenter::Segment(std::u16string_view html) {
  // Clears the status text before segmenting; SegmentPrompt does not.
  m_voices.SetStatusText({});
  m_budget = kBudgetFloor + kBudgetPerCharacter * html.size();
  SegmentHtml(html, 0);
}

void TSegmenter::SegmentPrompt(std::u16string_view prompt) {
  m_budget = kBudgetFloor + kBudgetPerCharacter * prompt.size();
  SegmentPromptAt(prompt, 0);
}

void TSegmenter::SegmentPromptAt(std::u16string_view prompt, int depth) {
  const int first = m_list.Count();
  SegmentHtml(prompt, depth);
  // Every chunk the prompt produced, nested ones included, gets Tracked = 0, since all of them
  // were added after first.
  for (int i = first; i < m_list.Count(); ++i) m_list.Item(i)->Tracked = 0;
}

bool TSegmenter::SpendBudget(std::size_t amount) {
  // Once a spend fails, m_truncated stays set and every later spend by this segmenter fails too,
  // however small.
  if (m_truncated || amount > m_budget) {
    m_truncated = true;
    return false;
  }
  m_budget -= amount;
  return true;
}

_PlayChunk_Struct* TSegmenter::Append(std::int32_t kind) {
  auto chunk = std::make_unique<_PlayChunk_Struct>();
  chunk->Kind = kind;
  // Chunks are added with an empty key; the returned pointer lets callers fill Text or PauseMs.
  return m_list.Add(std::string(), std::move(chunk));
}

void TSegmenter::SegmentHtml(std::u16string_view p, int depth) {
  TCloseFinder finder(p);
  // Pending speech: pending[0, converted) is plain text and SAPI tags, the rest is still HTML.
  std::u16string pending;
  std::size_t converted = 0;
  // convert turns only the unconverted tail into text, so SAPI tags already in the converted part
  // are not removed as HTML tags.
  const auto convert = [&] {
    const std::u16string text = HtmlToText(std::u16string_view(pending).substr(converted));
    pending.resize(converted);
    pending.append(text);
    converted = pending.size();
  };
  // flush emits the pending speech and starts afresh. With nothing pending, AddSegment adds
  // nothing.
  const auto flush = [&] {
    convert();
    AddSegment(pending, kSpeechChunk);
    pending.clear();
    converted = 0;
  };

  std::u16string open;
  std::u16string close;
  std::size_t i = 0;
  while (i < p.size()) {
    if (p[i] == u'<' && StartsWithNoCase(p, i, u"<img")) {
      const std::size_t end = p.find(u'>', i);
      // An unterminated "<img" takes the rest of the input.
      const std::size_t after = end == kNoPos ? p.size() : end + 1;
      const std::int32_t clip = ClipNumber(p.substr(i, after - i), m_hasResource);
      i = after;
      if (clip < 1) continue;  // a picture, or a clip the document does not hold
      flush();
      // The clip number itself becomes the chunk's kind, and the chunk's text is empty.
      AddSegment({}, clip);
      continue;
    }
    // Everything except an escaped '<' is copied as HTML, to be converted later.
    if (p[i] != u'&' || !StartsWithNoCase(p, i, u"&lt;")) {
      pending.push_back(p[i]);
      ++i;
      continue;
    }

    std::size_t pos = i + 1;
    const std::u16string mark = ExtractMark(p, pos);
    i = pos - 1;
    if (!MarkToSapi(mark, open, close, m_voices)) {
      // Still unconverted: HtmlToText drops it as a tag, so unknown marks stay silent.
      pending.append(mark);
      continue;
    }
    const std::int32_t clip = ClipNumber(mark, m_hasResource);
    const std::u16string closeText = CloseMarkText(mark);
    std::u16string_view inner;
    // A mark with a closing counterpart takes the HTML up to that close as inner, and i jumps past
    // the close. When no close is found, inner is the rest of the input and the scan ends after
    // this mark.
    if (!closeText.empty()) {
      std::size_t matchEnd = 0;
      const std::size_t at = finder.Find(closeText, i, matchEnd);
      if (at == kNoPos) {
        inner = p.substr(i);
        i = p.size();
      } else {
        inner = p.substr(i, at - i);
        i = matchEnd;
      }
    }

    // This check comes after the close is found, so a block's inner text is skipped along with it.
    if (IsBlockMark(mark)) continue;  // comments, questions and answers are never spoken
    // The first keyword found decides, so a mark holding both 原声 and 停顿 is taken as 原声.
    if (Contains(mark, u"原声")) {
      flush();
      AddSegment(HtmlToText(inner), clip);
    } else if (Contains(mark, u"停顿")) {
      flush();
      // The milliseconds travel as decimal text and come back through WholeInteger in AddSegment.
      AddSegment(DecimalText(PauseMilliseconds(mark)), kPauseChunk);
    } else if (Contains(mark, u"重复")) {
      flush();
      ExpandRepeat(mark, inner, depth);
    } else {
      // Converting before the SAPI open and close are appended means a later convert never treats
      // them as HTML.
      convert();
      pending.append(open).append(HtmlToText(inner)).append(close);
      converted = pending.size();
    }
  }
  flush();
}

void TSegmenter::ExpandRepeat(std::u16string_view mark, std::u16string_view inner, int depth) {
  // Past the depth limit the repeat yields nothing and the segmenter is marked truncated.
  if (depth >= kMaxRepeatDepth) {
    m_truncated = true;
    return;
  }
  const std::u16string prompt = RepeatPrompt(mark);
  const std::int32_t count = RepeatCount(mark);
  const int first = m_list.Count();
  std::string starts;
  // Passes 0 to count make count + 1 passes; a negative count makes none.
  for (std::int32_t pass = 0; pass <= count; ++pass) {
    // Each pass costs its inner length plus kPassCost. When the budget runs out, the remaining
    // passes are dropped and starts keeps only the passes already begun.
    if (!SpendBudget(inner.size() + kPassCost)) break;
    if (pass > 0) {
      // With first = 10, count = 2, an inner of 3 chunks and a prompt of 1 chunk, passes start at
      // 10, 14 and 18. RepeatStarts on chunk 10 becomes "14,18", and no prompt follows the last
      // pass.
      if (!starts.empty()) starts.push_back(',');
      starts.append(std::to_string(m_list.Count()));
    }
    SegmentHtml(inner, depth + 1);
    if (pass < count && !prompt.empty()) {
      if (!SpendBudget(prompt.size() + kPassCost)) break;
      SegmentPromptAt(prompt, depth + 1);
    }
  }
  if (m_list.Count() > first) m_list.Item(first)->RepeatStarts = starts;
}

void TSegmenter::AddSegment(std::u16string_view text, std::int32_t kind) {
  // Empty speech is dropped, but clip and pause chunks are always added.
  if (kind == kSpeechChunk && text.empty()) return;
  // Special marks are translated for every kind, a clip's text included.
  const std::u16string translated = TranslateSpecialMarks(text);
  if (kind == kSpeechChunk) {
    SplitAtPauses(translated);
    return;
  }
  _PlayChunk_Struct* chunk = Append(kind);
  // A negative kind stores PauseMs; any other non-speech kind stores the text.
  if (kind < 0) {
    chunk->PauseMs = WholeInteger(translated);
  } else {
    chunk->Text = translated;
  }
}

void TSegmenter::SplitAtPauses(std::u16string_view t) {
  // Tags open before the current pause; after a pause only the reopened ones remain, exactly as
  // walking the reopened tags again would leave them.
  std::vector<std::u16string> stack;
  std::u16string reopen;
  std::size_t from = 0;
  // Each round handles one pause tag: first the text before it, then the pause. The tag itself, up
  // to its '>' or the end of the text, is skipped.
  for (std::size_t at = t.find(kPauseTag); at != kNoPos; at = t.find(kPauseTag, from)) {
    const std::int32_t ms = PauseMillisecondsAt(t, at + kPauseTag.size());
    const std::size_t gt = t.find(u'>', at + kPauseTag.size());
    const std::size_t end = gt == kNoPos ? t.size() : gt + 1;

    WalkTags(t, from, at, stack);
    // prefix starts with the tags reopened after the previous pause, followed by the text up to
    // this pause.
    std::u16string prefix = reopen;
    prefix.append(t.substr(from, at - from));
    reopen.clear();
    std::vector<std::u16string> kept;
    // Only voice, spell, partofsp and context entries survive a pause. Each is closed at the end
    // of prefix and reopened at the start of the next piece; any other open tag is dropped from
    // the stack.
    for (std::u16string& entry : stack) {
      for (const ReopenedTag& tag : kReopenedTags) {
        if (!entry.starts_with(tag.start)) continue;
        prefix.append(tag.close);
        reopen.append(entry);
        kept.push_back(std::move(entry));
        break;
      }
    }
    stack = std::move(kept);

    // A piece whose visible text is blank, such as one holding only tags, adds no speech chunk,
    // but the pause chunk is always added.
    if (!TrimBlanks(HtmlToText(prefix)).empty()) Append(kSpeechChunk)->Text = std::move(prefix);
    Append(kPauseChunk)->PauseMs = ms;
    from = end;
  }
  std::u16string rest = reopen;
  // The rest is checked only for blanks, without converting it to text.
  rest.append(t.substr(std::min(from, t.size())));
  const std::u16string_view trimmed = TrimBlanks(rest);
  if (!trimmed.empty()) Append(kSpeechChunk)->Text = std::u16string(trimmed);
}

}  // namespace vqtts
