#pragma once
// The read-aloud's editor operations over a script's editor HTML without a browser, for the
// command line and the tests. Positions count as the editor page counts them: one unit per
// character (entities decoded), a run of collapsible white space one unit (none at the start of a
// line, after another run or at the end of a line), a line break one unit (none when it ends its
// line), one unit per boundary between blocks, one per image; tags count nothing. Searches fold
// letter case, match a run of white space in the searched text against one or more white-space
// units, and pass over images, as the page's do.
//
// The HTML of a position range is the part of the source HTML from the first unit's start to the
// last unit's end, so it may begin inside an element; every reader of it takes tags as it finds
// them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/read_aloud.h"

namespace vqtts {

class TTextEditorModel final : public TReadAloudEditor {
 public:
  // judge answers the "JudgeRange" call of a judged find ("left,right" -> "1" or "0"); without
  // one every judged match is refused.
  explicit TTextEditorModel(std::u16string html = {},
                            std::function<std::string(std::string_view)> judge = {});

  void SetHtml(std::u16string html);
  void SetJudge(std::function<std::string(std::string_view)> judge) { m_judge = std::move(judge); }
  const std::u16string& Html() const { return m_html; }
  int Length() const { return static_cast<int>(m_units.size()); }
  // The plain text of positions [from, to): characters, a space for white space, CR LF for line
  // breaks and block boundaries, nothing for images.
  std::u16string Text(int from, int to) const;
  int SelectionStart() const { return m_selStart; }
  int SelectionEnd() const { return m_selEnd; }
  // The selected text (what a word follower has just selected).
  std::u16string SelectedText() const { return Text(m_selStart, m_selEnd); }
  void Select(int left, int right);

  // TReadAloudEditor
  void Focus() override {}
  void SendLeftArrow() override;
  bool GetCurPos(int& position) override;
  bool SetCurPos(int position) override;
  bool GetCurRangePos() override;
  bool SetCurRangePos() override;
  int SavedLeft() const override { return m_savedLeft; }
  int SavedRight() const override { return m_savedRight; }
  void SetSavedRange(int left, int right) override;
  bool GetReadingText(bool html, std::u16string& text) override;
  bool FindText(std::u16string_view text, bool judged, std::string& result) override;
  bool FindTextNoSel(int start, std::u16string_view text, std::string& result) override;
  bool FindBackText(std::u16string_view text, bool& found) override;
  std::string LastBridgeError() const override { return {}; }

 private:
  enum class UnitKind { Char, Space, Break, Para, Image };
  struct Unit {
    UnitKind Kind;
    char16_t Char;
    std::size_t From;  // the unit's source in the HTML: [From, To)
    std::size_t To;
  };

  void Build();
  bool IsSpace(int i) const;
  // The end of a match of needle starting at unit i, or -1.
  int MatchAt(int i, std::u16string_view needle) const;
  bool FindForward(std::u16string_view text, int from, int& start, int& end) const;
  bool FindBackward(std::u16string_view text, int to, int& start, int& end) const;
  std::size_t HtmlOffset(int position) const;
  int Clamp(int position) const;

  std::u16string m_html;
  std::vector<Unit> m_units;
  std::function<std::string(std::string_view)> m_judge;
  int m_selStart = 0;
  int m_selEnd = 0;
  int m_savedLeft = 0;
  int m_savedRight = 0;
};

}  // namespace vqtts
