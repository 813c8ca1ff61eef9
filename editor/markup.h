#pragma once
// The marks of a script as the editor HTML holds them, and the primitives that read them back.
//
// A mark is a keyword between angle brackets in the text. The editor writes it as
// "&lt;<span class="LM">美男</span>&gt;" (editor form); loaded text carries "&lt;美男&gt;"
// (escaped form); HtmlToText turns either into "<美男>" (plain form). Readers compare tags and
// entities ignoring case and match marks by their text with tags ignored, because the browser
// rewrites the HTML it hands back.
//
// All text is UTF-16. Positions are 1-based code-unit indices (the page's scripts count the same
// units), 0 meaning "none", as the callers of these primitives count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vqtts {

inline constexpr std::u16string_view kMarkSpanOpen = u"<span class=\"LM\">";
inline constexpr std::u16string_view kMarkSpanClose = u"</span>";

// What the mark readers need from the speech side: which voices the engine offers, and the
// status line (the frame's status bar, first panel) where a missing voice is announced.
class TVoiceHost {
 public:
  virtual ~TVoiceHost() = default;
  // displayName is a voice list name: "美语 男声", "美语 女声", "中文 男声" or "中文 女声" (UTF-8).
  virtual bool HasVoice(std::string_view displayName) const = 0;
  // Replaces the status text (UTF-8); empty clears it.
  virtual void SetStatusText(std::string_view text) = 0;
};

// A host that has every voice and shows no status (the command line until the speech engine
// exists, and tests). One shared instance.
TVoiceHost& AllVoicesPresent();

// Whether the document's resource container holds a resource of that number (ResId).
using HasResourceFn = std::function<bool(std::int32_t id)>;

// The eighteen special marks (spell out, parts of speech, number and date readings), in the
// order TranslateSpecialMarks replaces them.
const std::array<std::u16string_view, 18>& SpecialMarkKeywords();

// The editor form of a keyword or a mark in any form: "&lt;" + LM span + keyword + "&gt;".
// A leading "<" or "&lt;" and a trailing ">" or "&gt;" are dropped, and the rest goes through
// HtmlToText, except img tags, which stay (the original-sound mark holds its clip icon).
std::u16string EditorMarkHtml(std::u16string_view text);

// The mark at or after pos (1-based): from the next "&lt;" up to the next "&gt;" (a quoted run
// is taken whole, so a "&gt;" inside quotes does not end it), with every tag but img removed,
// in plain form: "<" + text + ">" (no ">" when "&gt;" never came). pos moves after the "&gt;",
// or past the end (length + 1) when there is no further mark, which gives an empty text.
std::u16string ExtractMark(std::u16string_view html, std::size_t& pos);

// The speech-engine markup of a plain-form mark. False for marks that are not ours (ours are the
// voice and special marks, clip, repeat and pause marks, comment, question and answer blocks;
// compared exactly and case-sensitively). Clip,
// repeat, pause, comment, question and answer marks are known with both texts empty. A voice
// mark whose voice voices lacks is known with both texts empty, and the status line says which
// voice was not found.
bool MarkToSapi(std::u16string_view mark, std::u16string& open, std::u16string& close,
                TVoiceHost& voices);

// The escaped closing mark of a plain-form mark ("&lt;/美男&gt;"), or empty for a pause.
std::u16string CloseMarkText(std::u16string_view mark);

// Compares closeText with html from pos (1-based), skipping every tag but img in html and
// ignoring ASCII case. The position after the match, or 0.
std::size_t CloseMatch(std::u16string_view closeText, std::u16string_view html, std::size_t pos);
// The backward twin: closeText ending at pos (1-based, its last character at pos), walking
// leftwards and skipping every tag from ">" back to "<". The position of the match's first
// character, or 0.
std::size_t CloseMatchBackward(std::u16string_view closeText, std::u16string_view html,
                               std::size_t pos);

// HTML to plain text: "&nbsp;" to space, "<br>" and "</br>" to CR LF, tags removed, then "&lt;"
// and "&gt;" to "<" and ">". No other entity is decoded, and a tag left unclosed stays with the
// rest of the text.
std::u16string HtmlToText(std::u16string_view html);

// Loaded text to editor HTML: every known mark in escaped form becomes its editor form, and a
// generic closing mark "&lt;/&gt;" becomes the closing mark of the nearest mark still open
// before it. An explicit closing mark of an open mark closes it (and is written in editor form
// too). Unknown marks stay as they are.
std::u16string NormalizeMarks(std::u16string_view html);

enum class TImgKind { None, AudioImg, MusicImg, BmpImg, GifImg, JpgImg };

// The clip an element (or a mark holding a clip icon) names: "musicimg_" + n before
// "audioimg_" + n. n counts only when hasResource(n); otherwise 0 and kind None.
std::int32_t ClipNumber(std::u16string_view element, const HasResourceFn& hasResource,
                        TImgKind* kind = nullptr);
// The same for pictures: "bmpimg_", "gifimg_", "jpgimg_".
std::int32_t PictureNumber(std::u16string_view element, const HasResourceFn& hasResource,
                           TImgKind* kind = nullptr);

// The pause of a mark after its first "停顿": the first run of digits and "." read as seconds,
// in whole milliseconds (0 when there is no such number; at most INT32_MAX).
std::int32_t PauseMilliseconds(std::u16string_view mark);
// The same reading from any position of a text (used on speech text after "<停顿").
std::int32_t PauseMillisecondsAt(std::u16string_view text, std::size_t from0);
// The repeat count after the first "重复": the first run of digits (0 when none; at most
// INT32_MAX).
std::int32_t RepeatCount(std::u16string_view mark);
// The prompt after "提示=": a quoted value up to its matching quote, else up to the next ">".
std::u16string RepeatPrompt(std::u16string_view mark);

}  // namespace vqtts
