/*
 * Turns the chunks placed in an exported recording into timed cues, and writes them as LRC, SRT or
 * WebVTT text. ListenerText reduces a chunk to one line of readable text, either by parsing it as
 * speech-engine XML or, if that parse fails, by stripping its tags. TimedCues pairs that text with
 * each valid place. FormatTimedScript hands the cues to a writer for each format, and the writers
 * turn sample counts into times with CueTime and LrcTime. WriteTimedScript shifts every cue by a
 * delay first and writes through a replacing file that is committed only after all the text was
 * written.
 */
#include "audio/timed_script.h"

#include <cerrno>
#include <cstdio>

#include "Common/replacing_file.h"
#include "Common/text_codec.h"

#include "audio/pcm_format.h"
#include "speech/sapi_xml.h"

namespace vqtts {
namespace {

// Besides the ASCII white space, U+00A0 (no-break space) and U+3000 (ideographic space) also
// count, so they collapse like ordinary spaces.
bool IsSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n' || c == U'\f' || c == U'\v' ||
         c == 0xA0 || c == 0x3000;
}

// Characters as one line: runs of white space become one space, none at either end; control
// characters go.
std::string OneLine(const std::u32string& text) {
  std::string out;
  bool space = false;
  for (const char32_t c : text) {
    if (IsSpace(c)) {
      // A space is only remembered once something has been written, so leading white space is
      // dropped; it is emitted just before the next kept character, so trailing white space never
      // appears.
      space = !out.empty();
      continue;
    }
    // Drops C0 controls, DEL, lone surrogates and values past U+10FFFF, so AppendUtf8 is given
    // only Unicode scalar values.
    if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) continue;
    if (space) out += ' ';
    space = false;
    AppendUtf8(out, c);
  }
  return out;
}

std::u32string Widen(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high surrogate followed by a low one becomes one code point, e.g. D83D DE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is passed through unchanged, and
    // OneLine later drops it.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out += static_cast<char32_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

void Replace(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // ("&" into "&amp;") is not matched again and the loop ends.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Samples in units of 1/per second, rounded to the nearest.
std::uint64_t Units(std::uint64_t samples, std::uint64_t per) {
  // Adding half the rate before dividing rounds to the nearest unit, and a sample count exactly
  // halfway between two units rounds up.
  return (samples * per + kSystemSampleRate / 2) / kSystemSampleRate;
}

std::string Srt(const std::vector<_TimedCue_Struct>& cues) {
  std::string out;
  int number = 0;
  for (const _TimedCue_Struct& cue : cues) {
    // A line "-->" would be read as a timing line.
    std::string text = cue.Text;
    Replace(text, "-->", "->");
    // SRT cue numbers count from 1, in the order of the cues.
    out += std::to_string(++number) + "\n" + CueTime(cue.Start, ',') + " --> " +
           CueTime(cue.End, ',') + "\n" + text + "\n\n";
  }
  return out;
}

std::string WebVtt(const std::vector<_TimedCue_Struct>& cues) {
  // The "WEBVTT" signature line has to be followed by a blank line before the first cue.
  std::string out = "WEBVTT\n\n";
  for (const _TimedCue_Struct& cue : cues) {
    // Cue text is markup: '&' and '<' are escaped, and "-->" may not appear.
    std::string text = cue.Text;
    // '&' is escaped first; otherwise the '&' of the "&lt;" and "&gt;" added next would be escaped
    // again. Escaping '>' also removes every "-->".
    Replace(text, "&", "&amp;");
    Replace(text, "<", "&lt;");
    Replace(text, ">", "&gt;");
    out += CueTime(cue.Start, '.') + " --> " + CueTime(cue.End, '.') + "\n" + text + "\n\n";
  }
  return out;
}

std::string Lrc(const std::vector<_TimedCue_Struct>& cues, std::uint64_t totalSamples) {
  // The [length:] tag is in whole seconds, rounded; minutes are not capped at 59, e.g. 3725 s
  // gives "[length: 62:05]".
  const std::uint64_t seconds = Units(totalSamples, 1);
  char length[64];
  std::snprintf(length, sizeof length, "[length: %02llu:%02llu]\n",
                static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  std::string out = length;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    out += LrcTime(cues[i].Start) + cues[i].Text + "\n";
    // LRC has no end times: an empty line clears the words during the silence that follows.
    const bool gap = i + 1 == cues.size() ? cues[i].End < totalSamples
                                          : LrcTime(cues[i].End) != LrcTime(cues[i + 1].Start);
    if (gap) out += LrcTime(cues[i].End) + "\n";
  }
  return out;
}

}  // namespace

std::optional<TimedScriptFormat> ParseTimedScriptFormat(std::string_view name) {
  // Only ASCII letters are lowered; any other byte is compared as it stands.
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "lrc") return TimedScriptFormat::Lrc;
  if (lower == "srt") return TimedScriptFormat::Srt;
  if (lower == "vtt") return TimedScriptFormat::WebVtt;
  return std::nullopt;
}

std::string_view TimedScriptExtension(TimedScriptFormat format) {
  switch (format) {
    case TimedScriptFormat::Lrc:
      return "lrc";
    case TimedScriptFormat::Srt:
      return "srt";
    case TimedScriptFormat::WebVtt:
      return "vtt";
    case TimedScriptFormat::None:
      break;
  }
  // None yields an empty view.
  return {};
}

std::string ListenerText(const _PlayChunk_Struct& chunk) {
  // A pause has no words; TimedCues then skips it because its text is empty.
  if (chunk.Kind == kPauseChunk) return {};
  std::u16string text = chunk.Text;
  // For a clip, every '<' is escaped again so that the parser keeps it as text instead of reading
  // it as the start of a tag.
  if (chunk.Kind > 0) {
    // A transcript is plain text in which only "&lt;" and "&gt;" were decoded: read as
    // speech-engine text with its '<' kept as text, its other references decode too.
    text.clear();
    for (const char16_t c : chunk.Text) {
      if (c == u'<') {
        text += u"&lt;";
      } else {
        text += c;
      }
    }
  }
  SapiDocument_Struct document;
  std::string error;
  // On success, the text of all parsed runs is joined in order and then reduced to one line.
  if (ParseSapiXml(text, true, {}, document, error)) {
    std::u32string text;
    for (const SapiRun_Struct& run : document.Runs) text += run.Text;
    return OneLine(text);
  }
  // Speech the engine would refuse (crossed tags): its words without the tags.
  std::u16string words;
  bool inTag = false;
  for (const char16_t c : chunk.Text) {
    if (c == u'<') inTag = true;
    if (!inTag) words += c;
    if (c == u'>') inTag = false;
  }
  return OneLine(Widen(words));
}

std::vector<_TimedCue_Struct> TimedCues(const TPlayChunkList& chunks,
                                        const std::vector<_ChunkPlace_Struct>& places) {
  std::vector<_TimedCue_Struct> cues;
  for (const _ChunkPlace_Struct& place : places) {
    // Places whose index is out of range or whose span is empty or reversed are skipped. Cues keep
    // the order of places.
    if (place.Index < 0 || place.Index >= chunks.Count() || place.End <= place.Start) continue;
    std::string text = ListenerText(*chunks.Item(place.Index));
    if (text.empty()) continue;
    cues.push_back({place.Start, place.End, std::move(text)});
  }
  return cues;
}

std::string FormatTimedScript(TimedScriptFormat format, const std::vector<_TimedCue_Struct>& cues,
                              std::uint64_t totalSamples) {
  switch (format) {
    case TimedScriptFormat::Lrc:
      return Lrc(cues, totalSamples);
    case TimedScriptFormat::Srt:
      return Srt(cues);
    case TimedScriptFormat::WebVtt:
      return WebVtt(cues);
    case TimedScriptFormat::None:
      break;
  }
  return {};
}

std::string TimedScriptPath(const std::string& audioPath, TimedScriptFormat format) {
  const std::size_t slash = audioPath.rfind('/');
  const std::size_t dot = audioPath.rfind('.');
  // Only a dot after the last '/' that is not the first character of the file name starts an
  // extension. So "a/.wav" gives "a/.wav.srt", and "dir.x/file" gives "dir.x/file.srt".
  const bool hasExtension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? audioPath.substr(0, dot) : audioPath) + "." +
         std::string(TimedScriptExtension(format));
}

std::string TimedScriptFailedText(const std::string& path) {
  return "音频已导出，但带时间的听力原文未能写入：" + path;
}

bool WriteTimedScript(const std::string& path, TimedScriptFormat format,
                      const TPlayChunkList& chunks, const std::vector<_ChunkPlace_Struct>& places,
                      std::uint64_t totalSamples, std::uint64_t delay) {
  std::vector<_TimedCue_Struct> cues = TimedCues(chunks, places);
  // The delay is added to each cue and to the total, so the LRC [length:] tag and the final gap
  // test use the same shifted timeline.
  for (_TimedCue_Struct& cue : cues) {
    cue.Start += delay;
    cue.End += delay;
  }
  const std::string text = FormatTimedScript(format, cues, totalSamples + delay);
  TReplacingFile file;
  if (!file.Open(path)) return false;
  if (!file.Stream().WriteAll(text)) {
    // errno is saved around Abandon, so the caller sees the write's error rather than anything
    // Abandon may leave behind.
    const int error = errno;
    file.Abandon();
    errno = error;
    return false;
  }
  if (file.Commit()) return true;
  // A failed commit reports the replacing file's own error number through errno.
  errno = file.ErrorNumber();
  return false;
}

std::string CueTime(std::uint64_t samples, char separator) {
  // Example: 3723456 ms gives "01:02:03,456". Hours have at least two digits and grow past 99
  // without wrapping.
  const std::uint64_t ms = Units(samples, 1000);
  char text[48];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu%c%03llu",
                static_cast<unsigned long long>(ms / 3600000),
                static_cast<unsigned long long>(ms / 60000 % 60),
                static_cast<unsigned long long>(ms / 1000 % 60), separator,
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

std::string LrcTime(std::uint64_t samples) {
  // Example: 6150 hundredths gives 6150 / 6000 = 1 minute, 61 % 60 = 1 second and 50 hundredths,
  // so "[01:01.50]".
  const std::uint64_t cs = Units(samples, 100);
  char text[48];
  std::snprintf(
      text, sizeof text, "[%02llu:%02llu.%02llu]", static_cast<unsigned long long>(cs / 6000),
      static_cast<unsigned long long>(cs / 100 % 60), static_cast<unsigned long long>(cs % 100));
  return text;
}

}  // namespace vqtts
