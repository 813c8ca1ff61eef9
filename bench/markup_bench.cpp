// Segmentation and the paper split on long exam books: editor HTML of 0.25 to 2 Mi UTF-16 code
// units built from one realistic unit (dialogues with voice marks, pauses, a repeat with its
// prompt, question and answer blocks, clip icons, special marks, browser formatting).

#include <string>

#include <benchmark/benchmark.h>

#include "editor/html_text.h"
#include "editor/paper_export.h"
#include "speech/segmenter.h"

namespace {

// Builds a mark as it appears in editor HTML: the angle brackets escaped as &lt; and &gt; around a
// span of class LM holding the keyword.
std::u16string Mark(std::u16string_view keyword) {
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}

// Clip ids cycle through 1 to 50 (n % 50 + 1, so unit 51 uses clip 2), the same range the
// benchmarks' has() accepts, so every icon names a clip that is present.
std::u16string Unit(int n) {
  const std::u16string id = vqtts::DecimalText(n % 50 + 1);
  const std::u16string icon = u"<img src=\"/home/t/.local/share/VQTTS/SysRes/audio.gif\" name=\"audioimg_" +
                              id + u"\" ondblclick=window.external.iecall(\"Audio\",\"" + id + u"\")>";
  return u"<P><FONT face=Arial size=3><STRONG>Section " + vqtts::DecimalText(n) +
         u"</STRONG></FONT></P><P>" + Mark(u"试题") +
         u"1. What will the woman probably do next?<BR>A. Go to the library.&nbsp;&nbsp; B. Buy a "
         u"ticket.&nbsp;&nbsp; C. Call her mother." + Mark(u"/试题") + Mark(u"答案") + u"A" +
         Mark(u"/答案") + u"</P><P>" + Mark(u"男") + u"Excuse me, could you tell me how to get to the "
         u"city library? I have to return " + Mark(u"整数") + u"3" + Mark(u"/整数") + u" books before "
         + Mark(u"时间") + u"5:30" + Mark(u"/时间") + u"." + Mark(u"/男") + u"</P><P>" + Mark(u"女") +
         u"Sure. Go straight ahead and turn left at the second crossing. It's next to the post "
         u"office, 就在邮局旁边。" + Mark(u"/女") + Mark(u"停顿:5.0秒") + u"</P><P>" +
         Mark(u"重复:1 提示=\"Now listen again.\"") + Mark(u"美男") + u"Question one. What will the "
         u"woman probably do next?" + Mark(u"/美男") + Mark(u"/重复") + u"</P><P>" + Mark(u"原声" + icon) +
         u"Good morning, everyone. Today we are going to talk about " + Mark(u"拼读") + u"BBC" +
         Mark(u"/拼读") + u" news." + Mark(u"/原声") + Mark(u"停顿:10.0秒") + u"</P>" +
         Mark(u"注释") + u"The teacher may stop the tape here." + Mark(u"/注释");
}

std::u16string ExamBook(std::size_t units16) {
  std::u16string book;
  // Whole units are appended until the text reaches at least the requested length.
  for (int n = 1; book.size() < units16; ++n) book += Unit(n);
  // Truncating to exactly units16 usually cuts the last unit partway through a tag or mark, so the
  // segmenter and the split also handle an unfinished tail.
  book.resize(units16);
  return book;
}

void BM_Segment(benchmark::State& state) {
  const std::u16string book = ExamBook(static_cast<std::size_t>(state.range(0)));
  // Reports clip ids 1 to 50 as present and any other id as missing.
  const auto has = [](std::int32_t id) { return id <= 50; };
  for (auto _ : state) {
    vqtts::TPlayChunkList list;
    // A new list and segmenter each iteration, so chunks from earlier passes do not pile up.
    vqtts::TSegmenter segmenter(list, vqtts::AllVoicesPresent(), has);
    segmenter.Segment(book);
    benchmark::DoNotOptimize(list.Count());
  }
  // Each UTF-16 code unit is two bytes, so Arg(1 << 20) counts 2 MiB per pass.
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
// 256 Ki, 512 Ki, 1 Mi and 2 Mi UTF-16 code units, so the runs show how the cost grows with
// length.
BENCHMARK(BM_Segment)->Arg(256 << 10)->Arg(512 << 10)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

void BM_SplitPaper(benchmark::State& state) {
  const std::u16string book = ExamBook(static_cast<std::size_t>(state.range(0)));
  const auto has = [](std::int32_t id) { return id <= 50; };
  for (auto _ : state) {
    // PaperSourceHtml runs inside the loop, so its cost is timed together with the split.
    const vqtts::TPaperSections sections = vqtts::SplitPaper(vqtts::PaperSourceHtml(book, has));
    benchmark::DoNotOptimize(sections.Script.size());
  }
  // Counted in bytes, the same way as BM_Segment, so the two rates compare directly.
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_SplitPaper)->Arg(256 << 10)->Arg(512 << 10)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
