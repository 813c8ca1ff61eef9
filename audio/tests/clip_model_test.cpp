// The clip editor's data operations: conversions, ranges, edits and texts.

#include "audio/clip_model.h"

#include <gtest/gtest.h>

#include "Common/tests/temp_folder.h"
#include "audio/tests/sound_test_support.h"
#include "audio/wav_file.h"

namespace vqtts {
namespace {

using test::PatternPcm;
using test::TKeptMessages;

// Bytes per second of clip, as Duration() == 4.0 for 4 * kSecond bytes confirms. Samples are two
// bytes, so this is 22050 samples.
constexpr std::int64_t kSecond = 44100;

// ResId 3 lets later tests check that the id survives loading, decoding and replacing the data.
ResLink_Struct Record(std::string_view encodeName, std::vector<std::uint8_t> data) {
  ResLink_Struct record;
  record.ResId = 3;
  record.EncodeName = encodeName;
  record.Data = std::move(data);
  return record;
}

// ClipOf(0) gives the empty clip that the edge cases rely on.
TClipModel ClipOf(std::int64_t bytes) {
  TClipModel clip;
  clip.LoadClip(Record("WAV22K1C16B", PatternPcm(static_cast<std::size_t>(bytes))));
  return clip;
}

// Reads a little-endian int16 at a byte offset. The cast makes a set high bit negative, so bytes
// 0x00,0x80 give -32768.
std::int16_t SampleAt(const std::vector<std::uint8_t>& data, std::int64_t offset) {
  return static_cast<std::int16_t>(data[offset] | (data[offset + 1] << 8));
}

// Writes the low byte first, the inverse of SampleAt.
void PutSample(std::vector<std::uint8_t>& data, std::int64_t offset, std::int16_t value) {
  data[offset] = static_cast<std::uint8_t>(value & 0xFF);
  data[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// --- conversions -----------------------------------------------------------------------------

TEST(ClipConversions, PixelsSecondsAndBytes) {
  // The waveform runs at 50 pixels per second (pixel 50 is 1.0 s). That fits the 201 here and the
  // width of 1 for an empty clip: 4 * 50 + 1.
  TClipModel clip = ClipOf(4 * kSecond);  // 4 s: W = 201
  EXPECT_DOUBLE_EQ(clip.Duration(), 4.0);
  EXPECT_EQ(clip.WaveWidth(), 201);
  EXPECT_DOUBLE_EQ(clip.SecondsAtPixel(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(clip.SecondsAtPixel(50, 0), 1.0);
  // The second argument is a scroll offset in pixels: pixel 20 with offset 30 is waveform pixel
  // 50, which is 1.0 s.
  EXPECT_DOUBLE_EQ(clip.SecondsAtPixel(20, 30), 1.0);
  EXPECT_DOUBLE_EQ(clip.SecondsAtPixel(-5, 0), 0.0) << "left of the waveform";
  EXPECT_DOUBLE_EQ(clip.SecondsAtPixel(900, 0), 4.0) << "right of the waveform";
  EXPECT_EQ(TClipModel::PixelOfTime(1.0, 0), 50);
  EXPECT_EQ(TClipModel::PixelOfTime(1.0, 30), 20);
  // 1.019 s is 50.95 pixels, and it gives 50, not 51.
  EXPECT_EQ(TClipModel::PixelOfTime(1.019, 0), 50) << "truncated";
  // The arguments are time, offset and width. 1.0 s is pixel 50 - 50 = 0, which is visible. 3.0 s
  // lands exactly on 100, which is outside. 0.98 s lands on -1, which is outside.
  EXPECT_TRUE(TClipModel::IsTimeVisible(1.0, 50, 100));
  EXPECT_FALSE(TClipModel::IsTimeVisible(3.0, 50, 100)) << "the right edge is outside";
  EXPECT_FALSE(TClipModel::IsTimeVisible(0.98, 50, 100));
  EXPECT_EQ(TClipModel::ByteOffset(1.0), 44100);
  // 0.00003 s is 1.323 bytes, giving 1. ByteOffset does not snap to whole samples, whereas
  // ClampRange does.
  EXPECT_EQ(TClipModel::ByteOffset(0.00003), 1);
  // Byte 44100 is 1 s, so column 50.
  EXPECT_EQ(TClipModel::ColumnOfByte(44100), 50);

  TClipModel empty = ClipOf(0);
  EXPECT_EQ(empty.WaveWidth(), 1);
  EXPECT_DOUBLE_EQ(empty.SecondsAtPixel(10, 0), 0.0);
}

TEST(ClipConversions, ClampingARange) {
  const TClipModel clip = ClipOf(100);
  // Besides the commented cases, -4 rises to 0 and 500 falls to the clip's 100 bytes.
  struct Case {
    std::int64_t start, end, wantStart, wantEnd;
  } cases[] = {
      {3, 9, 2, 8},         // to whole samples
      {100, 120, 98, 100},  // a start at the end moves onto the last sample
      {-4, 50, 0, 50},
      {10, 500, 10, 100},
  };
  for (const Case& c : cases) {
    std::int64_t start = c.start, end = c.end;
    clip.ClampRange(start, end);
    EXPECT_EQ(start, c.wantStart) << c.start << ".." << c.end;
    EXPECT_EQ(end, c.wantEnd) << c.start << ".." << c.end;
  }
  const TClipModel empty = ClipOf(0);
  std::int64_t start = 0, end = 0;
  // On an empty clip, 0..0 stays 0..0 and nothing moves below zero.
  empty.ClampRange(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
}

TEST(ClipRanges, DeleteAndAmplifyDifferByTheSampleAtTheEnd) {
  TClipModel clip = ClipOf(4 * kSecond);
  clip.SetSelection(1.0, 2.0);
  ByteRange_Struct edit;
  // EditRange returns the selection's bytes with an exclusive end. WholeSampleRange below adds one
  // more sample so the sample at 2.0 s is included.
  ASSERT_TRUE(clip.EditRange(edit));
  EXPECT_EQ(edit.Start, 44100);
  EXPECT_EQ(edit.End, 88200);  // bytes 44100..88199
  const ByteRange_Struct whole = clip.WholeSampleRange();
  EXPECT_EQ(whole.Start, 44100);
  EXPECT_EQ(whole.End, 88202);  // bytes 44100..88201

  clip.SetSelection(0, 0);
  // With no selection, EditRange reports false while WholeSampleRange falls back to the whole
  // clip.
  EXPECT_FALSE(clip.EditRange(edit));
  const ByteRange_Struct all = clip.WholeSampleRange();
  EXPECT_EQ(all.Start, 0);
  EXPECT_EQ(all.End, 4 * kSecond);
}

TEST(ClipRanges, ASelectionMustLieInsideTheClip) {
  // A selection exists only when start is below end and both lie within 0..Duration. Equal ends,
  // reversed ends, a negative start and an end past 2 s all fail.
  TClipModel clip = ClipOf(2 * kSecond);
  struct Case {
    double start, end;
    bool exists;
  } cases[] = {{0, 1, true},     {1, 1, false}, {1.5, 0.5, false},
               {-0.1, 1, false}, {1, 2, true},  {1, 2.01, false}};
  for (const Case& c : cases) {
    clip.SetSelection(c.start, c.end);
    EXPECT_EQ(clip.HasSelection(), c.exists) << c.start << ".." << c.end;
  }
}

TEST(ClipRanges, InsertionPointIsAfterTheSampleUnderTheCursor) {
  TClipModel clip = ClipOf(kSecond);
  // Cursor 0 gives byte 2, just past the first sample. 0.5 s is byte 22050 + 2 = 22052. At 1.0 s,
  // 44100 + 2 would pass the end, so the point holds at 44098.
  clip.SetCurSec(0);
  EXPECT_EQ(clip.InsertionPoint(), 2);
  clip.SetCurSec(0.5);
  EXPECT_EQ(clip.InsertionPoint(), 22052);
  clip.SetCurSec(1.0);
  EXPECT_EQ(clip.InsertionPoint(), kSecond - 2) << "held on the last sample";
  EXPECT_EQ(ClipOf(0).InsertionPoint(), 0);
}

// --- edits -----------------------------------------------------------------------------------

TEST(ClipEdits, DeleteRemovesTheSelectionAndCollapsesToItsStart) {
  TClipModel clip = ClipOf(4 * kSecond);
  const std::vector<std::uint8_t> before = clip.Data();
  clip.SetSelection(1.0, 2.0);
  clip.SetCurSec(3.0);
  ByteRange_Struct removed;
  // Delete reports the removed bytes through the pointer, and bytes from 88200 close up behind
  // byte 44099.
  ASSERT_TRUE(clip.Delete(&removed));
  EXPECT_EQ(removed.Start, 44100);
  EXPECT_EQ(removed.End, 88200);
  ASSERT_EQ(clip.Length(), 3 * kSecond);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 44100, clip.Data().begin()));
  EXPECT_TRUE(std::equal(before.begin() + 88200, before.end(), clip.Data().begin() + 44100));
  // The cursor at 3.0 s lay after the selection and moves to its start, 1.0 s, where the selection
  // also collapses.
  EXPECT_DOUBLE_EQ(clip.CurSec(), 1.0);
  EXPECT_DOUBLE_EQ(clip.SelStartSec(), 1.0);
  EXPECT_DOUBLE_EQ(clip.SelEndSec(), 1.0);
  EXPECT_TRUE(clip.Modified());
}

TEST(ClipEdits, RefusedWhileBusyWithoutSelectionOrOnAnEmptyClip) {
  TClipModel clip = ClipOf(2 * kSecond);
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(clip.Delete()) << "no selection";
  EXPECT_FALSE(clip.Copy(bytes));
  clip.SetSelection(0.5, 1.0);
  // While the transport is busy, every edit below refuses and leaves Length and Modified
  // untouched.
  clip.SetTransportBusy(true);
  EXPECT_FALSE(clip.Delete());
  EXPECT_FALSE(clip.Cut(bytes));
  EXPECT_FALSE(clip.Copy(bytes));
  EXPECT_FALSE(clip.Amplify(200));
  EXPECT_FALSE(clip.Clear());
  EXPECT_FALSE(clip.PressAt(0.2));
  EXPECT_FALSE(clip.InsertFrom(ClipOf(100)));
  EXPECT_EQ(clip.Length(), 2 * kSecond);
  EXPECT_FALSE(clip.Modified());
  TClipModel empty = ClipOf(0);
  // Clear also refuses on a clip that is already empty.
  EXPECT_FALSE(empty.Clear());
}

TEST(ClipEdits, CopyAndCutGiveTheSelectedBytes) {
  TClipModel clip = ClipOf(2 * kSecond);
  const std::vector<std::uint8_t> before = clip.Data();
  clip.SetSelection(0.5, 1.0);
  std::vector<std::uint8_t> copied;
  // Copy of 0.5..1.0 s gives bytes 22050..44099 without marking the clip modified. Cut gives the
  // same bytes and shortens the clip by 22050.
  ASSERT_TRUE(clip.Copy(copied));
  EXPECT_EQ(copied, std::vector<std::uint8_t>(before.begin() + 22050, before.begin() + 44100));
  EXPECT_FALSE(clip.Modified()) << "copy changes nothing";
  std::vector<std::uint8_t> cut;
  ASSERT_TRUE(clip.Cut(cut));
  EXPECT_EQ(cut, copied);
  EXPECT_EQ(clip.Length(), 2 * kSecond - 22050);
  EXPECT_TRUE(clip.Modified());
}

TEST(ClipEdits, InsertingAtTheStartGoesAfterTheFirstSample) {
  TClipModel clip = ClipOf(100);
  const std::vector<std::uint8_t> piece = {9, 9, 8, 8};
  ByteRange_Struct inserted;
  // With the default cursor at 0, the four bytes go to insertion point 2 and become the selection.
  // Its seconds are byte offsets divided by kSecond.
  clip.InsertBytes(piece, &inserted);
  EXPECT_EQ(inserted.Start, 2);
  EXPECT_EQ(inserted.End, 6);
  EXPECT_EQ(std::vector<std::uint8_t>(clip.Data().begin() + 2, clip.Data().begin() + 6), piece);
  EXPECT_DOUBLE_EQ(clip.SelStartSec(), 2.0 / kSecond);
  EXPECT_DOUBLE_EQ(clip.SelEndSec(), 6.0 / kSecond);

  TClipModel empty = ClipOf(0);
  // An empty clip has no first sample to skip, so the bytes go in at 0.
  empty.InsertBytes(piece, &inserted);
  EXPECT_EQ(inserted.Start, 0);
  EXPECT_EQ(empty.Data(), piece);
}

TEST(ClipEdits, AmplifyingWrapsAroundInsteadOfClipping) {
  TClipModel clip = ClipOf(8);
  std::vector<std::uint8_t> data(8, 0);
  PutSample(data, 0, 30000);
  PutSample(data, 2, -1000);
  PutSample(data, 4, 100);
  PutSample(data, 6, -32768);
  clip.LoadClip(Record("WAV22K1C16B", data));
  // 110 percent: 30000 * 1.1 = 33000 - 65536 = -32536. -32768 * 1.1 = -36044.8, which gives -36044
  // and then 29492 after adding 65536.
  ASSERT_TRUE(clip.Amplify(110));
  EXPECT_EQ(SampleAt(clip.Data(), 0), -32536);
  EXPECT_EQ(SampleAt(clip.Data(), 2), -1100);
  EXPECT_EQ(SampleAt(clip.Data(), 4), 110);
  EXPECT_EQ(SampleAt(clip.Data(), 6), 29492);  // -36044 wrapped
  EXPECT_TRUE(clip.Modified());
  // A negative percentage is refused, and 0 percent zeroes every byte.
  EXPECT_FALSE(clip.Amplify(-1));
  ASSERT_TRUE(clip.Amplify(0));
  EXPECT_EQ(clip.Data(), std::vector<std::uint8_t>(8, 0));
}

TEST(ClipEdits, AmplifyCoversOnlyTheWholeSampleRange) {
  TClipModel clip = ClipOf(4 * kSecond);
  const std::vector<std::uint8_t> before = clip.Data();
  clip.SetSelection(1.0, 2.0);
  ByteRange_Struct changed;
  // The halved range ends at 88202, so the sample at 88200 (2.0 s) changes while its neighbours at
  // 44098 and 88202 stay.
  ASSERT_TRUE(clip.Amplify(50, &changed));
  EXPECT_EQ(changed.Start, 44100);
  EXPECT_EQ(changed.End, 88202);
  EXPECT_EQ(SampleAt(clip.Data(), 44098), SampleAt(before, 44098));
  EXPECT_EQ(SampleAt(clip.Data(), 88200),
            static_cast<std::int16_t>(SampleAt(before, 88200) * 0.5F));
  EXPECT_EQ(SampleAt(clip.Data(), 88202), SampleAt(before, 88202));
}

TEST(ClipEdits, HalfASecondOfSilenceAtOneSecond) {
  TClipModel clip = ClipOf(3 * kSecond);
  clip.SetCurSec(1.0);
  ByteRange_Struct inserted;
  // With no selection, silence goes in at the insertion point 44100 + 2 = 44102. 0.5 s is 22050
  // zero bytes, ending at 66152, and that span is selected.
  ASSERT_TRUE(clip.InsertSilence(0.5, &inserted));
  EXPECT_EQ(inserted.Start, 44102);
  EXPECT_EQ(inserted.End, 44102 + 22050);
  EXPECT_EQ(clip.Length(), 3 * kSecond + 22050);
  EXPECT_TRUE(std::all_of(clip.Data().begin() + 44102, clip.Data().begin() + 66152,
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_DOUBLE_EQ(clip.SelStartSec(), 44102.0 / kSecond);
  EXPECT_DOUBLE_EQ(clip.SelEndSec(), 66152.0 / kSecond);
  // A zero or negative length is refused.
  EXPECT_FALSE(clip.InsertSilence(0));
  EXPECT_FALSE(clip.InsertSilence(-1));
}

TEST(ClipEdits, SilenceReplacesTheSelectionButNotWhileBusy) {
  TClipModel clip = ClipOf(3 * kSecond);
  clip.SetSelection(1.0, 2.0);
  // The 44100 selected bytes are deleted first. Then 0.25 s, which is 11025 bytes, goes in as
  // whole samples, 11024, giving 2 * kSecond + 11024.
  ASSERT_TRUE(clip.InsertSilence(0.25));
  EXPECT_EQ(clip.Length(), 2 * kSecond + 11024);

  TClipModel playing = ClipOf(3 * kSecond);
  playing.SetSelection(1.0, 2.0);
  playing.SetTransportBusy(true);
  // When busy, the delete step is skipped but the insert still runs, so the length grows to 3 *
  // kSecond + 11024.
  ASSERT_TRUE(playing.InsertSilence(0.25)) << "inserted, without deleting the selection";
  EXPECT_EQ(playing.Length(), 3 * kSecond + 11024);
}

TEST(ClipEdits, PasteWithAnEmptyClipboardOnlyMarksModified) {
  TClipModel clip = ClipOf(kSecond);
  const std::vector<std::uint8_t> before = clip.Data();
  // The data is unchanged, yet Modified becomes true.
  clip.Paste({});
  EXPECT_EQ(clip.Data(), before);
  EXPECT_TRUE(clip.Modified());
}

TEST(ClipEdits, PasteReplacesTheSelectionWithWholeSamples) {
  TClipModel clip = ClipOf(2 * kSecond);
  clip.SetSelection(0.5, 1.0);
  const std::vector<std::uint8_t> clipboard = {1, 2, 3, 4, 5};  // odd: the last byte is no sample
  ByteRange_Struct inserted;
  // The 22050 selected bytes go first, and the cursor collapses to 22050. The four whole-sample
  // bytes then land at that insertion point, 22052.
  clip.Paste(clipboard, &inserted);
  EXPECT_EQ(clip.Length(), 2 * kSecond - 22050 + 4);
  EXPECT_EQ(inserted.Start, 22052);
  EXPECT_EQ(std::vector<std::uint8_t>(clip.Data().begin() + 22052, clip.Data().begin() + 22056),
            (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(ClipEdits, ClearEmptiesTheClip) {
  TClipModel clip = ClipOf(2 * kSecond);
  clip.SetCurSec(1.5);
  // Clear sets the length and the cursor to 0 and removes the selection.
  ASSERT_TRUE(clip.Clear());
  EXPECT_EQ(clip.Length(), 0);
  EXPECT_DOUBLE_EQ(clip.CurSec(), 0.0);
  EXPECT_FALSE(clip.HasSelection());
}

TEST(ClipEdits, InsertFromAnotherClipTakesItsWholeSampleRange) {
  TClipModel source = ClipOf(2 * kSecond);
  source.SetSelection(0.5, 1.0);
  TClipModel target = ClipOf(kSecond);
  target.SetSelection(0.0, 0.5);
  ByteRange_Struct inserted;
  // The source's 0.5..1.0 s whole-sample range is bytes 22050..44101, which is 22052 bytes, one
  // sample more than Copy gives. It replaces the target's 22050 selected bytes: 44100 - 22050 +
  // 22052.
  ASSERT_TRUE(target.InsertFrom(source, &inserted));
  EXPECT_EQ(target.Length(), kSecond - 22050 + 22052);
  EXPECT_TRUE(std::equal(source.Data().begin() + 22050, source.Data().begin() + 44102,
                         target.Data().begin() + inserted.Start));
  // An empty source is refused, while inserting a clip into itself still succeeds.
  EXPECT_FALSE(target.InsertFrom(ClipOf(0))) << "nothing to take";
  ASSERT_TRUE(target.InsertFrom(target)) << "a clip into itself";
}

TEST(ClipEdits, ReplacingTheDataResetsThePositions) {
  TClipModel clip = ClipOf(kSecond);
  clip.SetSelection(0.1, 0.2);
  clip.SetCurSec(0.5);
  // ReplaceData sets the cursor and selection to 0 and marks the clip modified. Record() keeps
  // ResId 3 and carries the new bytes.
  clip.ReplaceData(PatternPcm(100));
  EXPECT_EQ(clip.Length(), 100);
  EXPECT_EQ(clip.Record().ResId, 3) << "the record goes back to the document whole";
  EXPECT_EQ(clip.Record().Data, PatternPcm(100));
  EXPECT_DOUBLE_EQ(clip.CurSec(), 0.0);
  EXPECT_DOUBLE_EQ(clip.SelEndSec(), 0.0);
  EXPECT_TRUE(clip.Modified());
}

// --- loading and importing ------------------------------------------------------------------

TEST(ClipLoading, AnMp3ClipIsDecodedAndRelabelled) {
  const std::vector<std::uint8_t> mp3 = test::EncodeMp3(test::TonePcm(kSecond));
  ASSERT_FALSE(mp3.empty());
  TClipModel clip;
  clip.UseCodecLocations(test::BuiltCodec());
  // The lowercase MP3 name is accepted. Loading decodes to PCM, giving at least one second of
  // even-length data, and relabels the clip without marking it modified.
  ASSERT_TRUE(clip.LoadClip(Record("mp322k1c16b", mp3)));
  EXPECT_EQ(clip.EncodingName(), "WAV22K1C16B");
  EXPECT_GE(clip.Length(), kSecond);
  EXPECT_EQ(clip.Length() % 2, 0);
  EXPECT_FALSE(clip.Modified()) << "unmodified, the caller copies nothing back";
  EXPECT_EQ(clip.Record().ResId, 3);
  ASSERT_TRUE(clip.InsertSilence(0.1));
  EXPECT_TRUE(clip.Modified());
  EXPECT_EQ(clip.Record().EncodeName, "WAV22K1C16B") << "copied back as PCM";
}

TEST(ClipLoading, UndecodableMp3LeavesAnEmptyClip) {
  const std::vector<std::uint8_t> mp3 = test::EncodeMp3(test::TonePcm(kSecond));
  struct Case {
    const char* name;
    bool codec;
    std::vector<std::uint8_t> data;
    std::vector<std::string> messages;
  } cases[] = {
      {"no codec",
       false,
       mp3,
       {"音频解码器未找到！", "音频设备尚为初始化！", "解码器初始化失败！"}},
      {"no frames", true, PatternPcm(3000), {"音频解码出错！"}},
  };
  for (const Case& c : cases) {
    // A fresh TKeptMessages for each case keeps the two cases' message lists apart.
    TKeptMessages kept;
    TClipModel clip;
    clip.UseCodecLocations(c.codec ? test::BuiltCodec() : test::NoCodec());
    // No codec gives the three lookup messages in order. A codec with bytes that hold no MP3
    // frames gives one decode message. Both leave an empty clip.
    EXPECT_FALSE(clip.LoadClip(Record("MP322K1C16B", c.data))) << c.name;
    EXPECT_EQ(clip.Length(), 0) << c.name;
    EXPECT_EQ(kept.Texts(), c.messages) << c.name;
  }
}

TEST(ClipLoading, ImportReplacesTheClipOrKeepsIt) {
  TKeptMessages kept;
  test::TTempFolder folder;
  const std::vector<std::uint8_t> samples = PatternPcm(3000);
  ASSERT_TRUE(WriteWavFile(folder.Path("good.wav"), samples, SystemPcmFormat()));
  std::vector<std::uint8_t> stereo;
  WaveFormat_Struct stereoFormat;
  // Two channels: the same bytes written with this format are rejected on import.
  MakePcmFormat(2, 22050, 16, stereoFormat);
  ASSERT_TRUE(WriteWavFile(folder.Path("stereo.wav"), samples, stereoFormat));

  TClipModel clip = ClipOf(kSecond);
  clip.SetCurSec(0.5);
  // A successful import replaces the data, moves the cursor from 0.5 s to 0, and marks the clip
  // modified.
  ASSERT_TRUE(clip.ImportWavFile(folder.Path("good.wav"), ClipImport::File));
  EXPECT_EQ(clip.Data(), samples);
  EXPECT_DOUBLE_EQ(clip.CurSec(), 0.0);
  EXPECT_TRUE(clip.Modified());

  EXPECT_FALSE(clip.ImportWavFile(folder.Path("stereo.wav"), ClipImport::File));
  EXPECT_FALSE(clip.ImportWavFile(folder.Path("missing.wav"), ClipImport::MusicLibrary));
  EXPECT_EQ(clip.Data(), samples) << "a failed import keeps the clip";
  // The two failed imports leave exactly these two messages, in this order.
  EXPECT_EQ(kept.Texts(),
            (std::vector<std::string>{
                "wav失败", "音频文件损坏或格式不支持,目前仅支持22k16位单声道wav文件！"}));
}

// --- mouse and keys --------------------------------------------------------------------------

TEST(ClipMarkers, PressDragAndReleaseMakeANormalSelection) {
  TClipModel clip = ClipOf(4 * kSecond);
  // The press puts the cursor at 3.0 s and makes it the active marker. The drag moves it to 1.0 s,
  // and NormalizeSelection orders the ends into 1..3.
  ASSERT_TRUE(clip.PressAt(3.0));
  EXPECT_EQ(clip.ActiveMarker(), ClipMarker::Cursor);
  EXPECT_FALSE(clip.HasSelection());
  ASSERT_TRUE(clip.DragTo(1.0));
  clip.NormalizeSelection();
  EXPECT_DOUBLE_EQ(clip.SelStartSec(), 1.0);
  EXPECT_DOUBLE_EQ(clip.SelEndSec(), 3.0);
  EXPECT_DOUBLE_EQ(clip.CurSec(), 1.0);
}

TEST(ClipMarkers, TheCursorCollapsesTheSelectionOnlyFromOutside) {
  TClipModel clip = ClipOf(4 * kSecond);
  clip.SetSelection(1.0, 3.0);
  // Releasing the cursor inside 1..3 keeps the selection. Releasing it at 3.5, outside, collapses
  // the selection there.
  clip.ReleaseMarker(ClipMarker::Cursor, 2.0);
  EXPECT_TRUE(clip.HasSelection());
  EXPECT_DOUBLE_EQ(clip.CurSec(), 2.0);
  clip.ReleaseMarker(ClipMarker::Cursor, 3.5);
  EXPECT_FALSE(clip.HasSelection());
  EXPECT_DOUBLE_EQ(clip.SelStartSec(), 3.5);

  clip.SetSelection(1.0, 2.0);
  // The end released before the start swaps roles: 0.5 becomes the start, the old start 1.0
  // becomes the end, and the cursor follows to 0.5.
  clip.ReleaseMarker(ClipMarker::SelEnd, 0.5);  // dragged past the start
  EXPECT_DOUBLE_EQ(clip.SelStartSec(), 0.5);
  EXPECT_DOUBLE_EQ(clip.SelEndSec(), 1.0);
  EXPECT_DOUBLE_EQ(clip.CurSec(), 0.5);
}

TEST(ClipMarkers, ArrowsMoveTheActiveMarkerOnePixel) {
  TClipModel clip = ClipOf(kSecond);
  // A fresh clip has no active marker, so nudging reports false.
  EXPECT_FALSE(clip.NudgeActiveMarker(1)) << "no active marker";
  clip.SetSelection(0.2, 0.6);
  clip.SetActiveMarker(ClipMarker::SelEnd);
  // One pixel is 1/50 s, so the end moves from 0.6 to 0.62.
  ASSERT_TRUE(clip.NudgeActiveMarker(1));
  EXPECT_NEAR(clip.SelEndSec(), 0.62, 1e-9);
  clip.SetActiveMarker(ClipMarker::Cursor);
  clip.SetCurSec(0.0);
  ASSERT_TRUE(clip.NudgeActiveMarker(-1));
  EXPECT_DOUBLE_EQ(clip.CurSec(), 0.0) << "held at the start";
  clip.SetTransportBusy(true);
  // A busy transport blocks nudging. MarkerName returns the marker's property name.
  EXPECT_FALSE(clip.NudgeActiveMarker(1));
  EXPECT_EQ(TClipModel::MarkerName(ClipMarker::SelStart), "SelStartSec");
}

// --- texts -----------------------------------------------------------------------------------

TEST(ClipTexts, TimesToATenth) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{0, "00:00.0"},     {65.25, "01:05.3"}, {9.94, "00:09.9"},
               {59.96, "01:00.0"}, {600, "10:00.0"},   {6000.04, "100:00.0"}};
  // Times are minutes:seconds to a tenth. 65.25 gives 01:05.3, and 59.96 carries into 01:00.0.
  // Minutes grow past two digits, as 100:00.0 shows.
  for (const Case& c : cases) EXPECT_EQ(TClipModel::TimeText(c.seconds), c.text) << c.seconds;
}

TEST(ClipTexts, SelectionAndProgressLabels) {
  TClipModel clip = ClipOf(4 * kSecond);
  EXPECT_EQ(clip.SelectionLabel(), "选长:00:00.0");
  // A reversed selection from 2.5 to 1.0 still shows its length, 1.5 s.
  clip.SetSelection(2.5, 1.0);
  EXPECT_EQ(clip.SelectionLabel(), "选长:00:01.5");
  // 1.0 s of a 4 s clip is 25.0%. An empty clip shows 0.0% rather than dividing by its zero
  // duration.
  EXPECT_EQ(clip.ProgressLabel(1.0), "进度:25.0% (00:01.0/00:04.0)");
  EXPECT_EQ(ClipOf(0).ProgressLabel(0), "进度:0.0% (00:00.0/00:00.0)");
}

}  // namespace
}  // namespace vqtts
