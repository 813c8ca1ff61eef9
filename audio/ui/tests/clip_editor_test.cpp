// The clip editor window on the real sound engine with the null device (its clock sped up) and
// the real desktop clipboard, driven through its buttons, keys and mouse.

#include "audio/ui/clip_editor_form.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include "Common/file_utils.h"
#include "Common/reporter.h"
#include "audio/device_null.h"
#include "audio/sound_engine.h"
#include "audio/wav_file.h"
#include "editor/ui/editor_view.h"
#include "editor/ui/tests/editor_test_support.h"
#include "shell/ui/tests/shell_test_support.h"
#include "support/ui/qt_reporter.h"
#include "support/ui/small_dialogs.h"

namespace vqtts::test {
namespace {

// Two bytes per 16-bit mono sample at 22050 samples a second, the rate of the "WAV22K1C16B" clips,
// so 44100 bytes make one second and the byte offset of t seconds is t × 44100.
constexpr std::int64_t kSecond = 44100;  // bytes

// Builds samples (not bytes) of little-endian 16-bit PCM, so callers pass a byte count halved.
// Sample i is base + i % 997, so neighbouring samples differ and a moved or lost sample shows in a
// comparison. With the default base, sample 0 is 1000 and gives the bytes 0xE8, 0x03.
std::vector<std::uint8_t> Pcm(std::int64_t samples, std::int16_t base = 1000) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(samples * 2));
  for (std::int64_t i = 0; i < samples; ++i) {
    const auto value = static_cast<std::int16_t>(base + i % 997);
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  }
  return bytes;
}

// Reads the little-endian sample starting at an even byte offset. The cast back to int16 restores
// the sign, so the bytes 0xE8, 0x03 give 1000.
std::int16_t SampleAt(const std::vector<std::uint8_t>& data, std::int64_t byte) {
  return static_cast<std::int16_t>(data[byte] | (data[byte + 1] << 8));
}

// The write that SampleAt reads back: low byte first, then high byte.
void PutSample(std::vector<std::uint8_t>& data, std::int64_t byte, std::int16_t value) {
  data[byte] = static_cast<std::uint8_t>(value & 0xFF);
  data[byte + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// The header used for the WAV files the import and library tests write. Only the channel count and
// rate vary, always at 16 bits.
WaveFormat_Struct Format(std::uint16_t channels, std::uint32_t rate) {
  WaveFormat_Struct format;
  MakePcmFormat(channels, rate, 16, format);
  return format;
}

// A resource record named as PCM, so the editor and the engine take its bytes as samples without
// decoding them.
ResLink_Struct Clip(std::vector<std::uint8_t> data) {
  ResLink_Struct record;
  record.ResId = 7;
  record.EncodeName = "WAV22K1C16B";
  record.Data = std::move(data);
  return record;
}

// A null pointer leaves text on the desktop clipboard but no data of the clip type, so a paste
// finds nothing to insert. The clipboard takes ownership of the QMimeData.
void SetClipboard(const std::vector<std::uint8_t>* bytes) {
  auto* mime = new QMimeData;
  if (bytes)
    mime->setData(QString::fromLatin1(kClipMimeType),
                  QByteArray(reinterpret_cast<const char*>(bytes->data()),
                             static_cast<qsizetype>(bytes->size())));
  else
    mime->setText(QStringLiteral("no clip here"));
  QGuiApplication::clipboard()->setMimeData(mime);
}

// Empty when the clipboard holds no data or none of the clip type.
QByteArray ClipboardClip() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  return mime ? mime->data(QString::fromLatin1(kClipMimeType)) : QByteArray();
}

// The number dialog answers value with its OK button once it shows.
void AnswerNumber(const QString& value) {
  WhenModal([value](QWidget*) {
    // The value is captured by copy because the lambda runs later, once the dialog shows, after
    // this function has returned.
    SingleInputfrm()->InputEdit->setText(value);
    SingleInputfrm()->OkBtn->click();
  });
}

// Each test gets a fresh engine and two windows on it. The second window is the one the first
// opens to pick a piece for insertion.
class ClipEditorTest : public ::testing::Test {
 protected:
  // The reporter is installed before any window exists. The clock runs at ten times real time so
  // that playback tests finish quickly.
  void SetUp() override {
    SetReporter(&reporter);
    MakeWindows(10);
  }
  // The engine over a null device whose clock runs speed times real time, and the windows.
  void MakeWindows(double speed) {
    // The windows hold the engine by reference, so they go before it is replaced.
    editor.reset();
    picker.reset();
    sound.reset();
    NullAudioOptions_Struct options;
    options.Speed = speed;
    // 22050 samples starting at -5000, so a recording is distinguishable from a clip made with the
    // default base of 1000.
    options.CaptureSource = Pcm(22050, -5000);  // what a recording hears: one second
    // Kept here because the options are moved into the backend.
    capture = options.CaptureSource;
    sound = std::make_unique<TSound>(std::make_unique<TNullAudioBackend>(std::move(options)));
    editor = std::make_unique<TVQTTSAudiofrm>(*sound);
    picker = std::make_unique<TVQTTSAudiofrm>(*sound);
    editor->SetInsertPicker(picker.get());
    dialogs.messages.clear();  // the engine's note that no MP3 codec is installed here
  }
  // The same order as in MakeWindows: windows, then the engine, then the reporter.
  void TearDown() override {
    editor.reset();
    picker.reset();
    sound.reset();
    SetReporter(nullptr);
  }

  // The window shown (not modally) with a clip and mode.
  void Open(std::vector<std::uint8_t> data, const QString& mode = kMusicAudioMode) {
    // The mode is set before the clip loads, so the clip loads into the panels of that mode.
    editor->SetMode(mode);
    editor->LoadClip(Clip(std::move(data)));
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
  }
  // Keys go to PosKeyEdit, the control that receives keys while the waveform has focus.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(editor->PosKeyEdit, static_cast<Qt::Key>(key), modifiers);
  }
  TClipModel& Model() { return editor->Model(); }
  const std::vector<std::uint8_t>& Data() { return editor->Model().Data(); }
  // A point on the waveform at a time (the view scrolled to 0).
  QPoint At(double seconds) { return QPoint(static_cast<int>(seconds * 50), 40); }

  // Holds the answers queued for file dialogs and the texts of the messages shown.
  TDialogAnswers dialogs;
  TQtReporter reporter;
  std::vector<std::uint8_t> capture;
  std::unique_ptr<TSound> sound;
  std::unique_ptr<TVQTTSAudiofrm> editor;
  std::unique_ptr<TVQTTSAudiofrm> picker;
};

// The edge cases of editing by whole samples, each through the window's own keys and buttons.
TEST_F(ClipEditorTest, EditsByWholeSamples) {
  // Two samples, 4 bytes.
  const std::vector<std::uint8_t> piece{1, 2, 3, 4};
  // clipBytes is halved into samples by Pcm. shape alters the clip before it opens. selStart and
  // selEnd are in bytes, compared against the model's seconds × 44100.
  struct Case {
    const char* name;
    std::int64_t clipBytes;
    std::function<void(std::vector<std::uint8_t>& clip)> shape;
    std::function<void()> act;
    // The clip expected afterwards from the clip before, and the selection in bytes.
    std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> expect;
    std::int64_t selStart, selEnd;
  } cases[] = {
      {"paste at the cursor at 0 goes after the first sample",
       kSecond,
       {},
       [&] {
         // The cursor is at 0, and a paste goes after the sample under the cursor, so the piece
         // lands at byte 2 and is selected as bytes 2 to 6.
         SetClipboard(&piece);
         Key(Qt::Key_V, Qt::ControlModifier);
       },
       [&](std::vector<std::uint8_t> c) {
         // The piece is inserted at byte 2, after sample 0.
         c.insert(c.begin() + 2, piece.begin(), piece.end());
         return c;
       },
       2,
       6},
      {"paste into an empty clip starts at 0",
       0,
       {},
       [&] {
         // With no data there is no sample under the cursor, so the piece starts at byte 0.
         SetClipboard(&piece);
         editor->PasteBtn->click();
       },
       [&](std::vector<std::uint8_t>) { return piece; },
       0,
       4},
      {"delete 1.0 to 2.0 s removes bytes 44100 to 88199",
       4 * kSecond,
       {},
       [this] {
         // 1.0 s is byte 44100 and 2.0 s is byte 88200. The deletion is the half-open range
         // [44100, 88200), 22050 samples, and the selection collapses to its start.
         Model().SetSelection(1.0, 2.0);
         Key(Qt::Key_Delete);
       },
       [](std::vector<std::uint8_t> c) {
         // Erases up to but not including byte 88200.
         c.erase(c.begin() + 44100, c.begin() + 88200);
         return c;
       },
       44100,
       44100},
      {"amplify 1.0 to 2.0 s covers bytes 44100 to 88201",
       4 * kSecond,
       {},
       [this] {
         // The dialog's answer of 200 is a percentage. Amplifying, unlike deleting, also takes the
         // sample that starts at the selection's end, so it covers 22051 samples.
         Model().SetSelection(1.0, 2.0);
         AnswerNumber(QStringLiteral("200"));
         editor->VoiceBtn->click();
       },
       [](std::vector<std::uint8_t> c) {
         // The last sample touched starts at 88200. Samples from the default base stay under 2000,
         // so doubling them gives at most 3992 and nothing wraps.
         for (std::int64_t at = 44100; at < 88202; at += 2)
           PutSample(c, at, static_cast<std::int16_t>(SampleAt(c, at) * 2));
         return c;
       },
       44100,
       88200},
      {"amplifying 30000 by 110 % wraps to -32536", 8,
       [](std::vector<std::uint8_t>& c) { PutSample(c, 2, 30000); },
       [this] {
         // There is no selection, so the whole 4-sample clip is amplified. 30000 × 1.1 = 33000 is
         // past 32767 and is expected as 33000 − 65536 = -32536.
         AnswerNumber(QStringLiteral("110"));
         editor->VoiceBtn->click();
       },
       [](std::vector<std::uint8_t> c) {
         // The other samples, 1000, 1002 and 1003, become about 1.1 times their value, computed
         // the same way in float.
         PutSample(c, 2, -32536);
         for (const std::int64_t at : {0, 4, 6})
           PutSample(c, at, static_cast<std::int16_t>(SampleAt(c, at) * 1.1F));
         return c;
       },
       0, 0},
      {"0.5 s of silence at 1.0 s goes in at byte 44102, selected",
       3 * kSecond,
       {},
       [this] {
         // 1.0 s is byte 44100. The silence goes after that sample, at byte 44102, and 0.5 s is
         // 22050 zero bytes.
         Model().SetCurSec(1.0);
         AnswerNumber(QStringLiteral("0.5"));
         editor->AudioBlankBtn->click();
       },
       [](std::vector<std::uint8_t> c) {
         // Inserts 22050 bytes of value 0.
         c.insert(c.begin() + 44102, 22050, 0);
         return c;
       },
       44102,
       44102 + 22050},
      {"paste with an empty clipboard changes nothing",
       kSecond,
       {},
       [this] {
         // Only text is on the clipboard, so no data of the clip type is found.
         SetClipboard(nullptr);
         Key(Qt::Key_V, Qt::ControlModifier);
       },
       [](std::vector<std::uint8_t> c) { return c; },
       0,
       0},
      {"clear empties the clip",
       kSecond,
       {},
       [this] { editor->NewBtn->click(); },
       [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>(); },
       0,
       0},
  };
  // Each case reopens the same window with a new clip. The clip is kept so that expect can build
  // the expected bytes from it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> clip = Pcm(c.clipBytes / 2);
    // Only the wrap case supplies shape.
    if (c.shape) c.shape(clip);
    Open(clip);
    // A freshly loaded clip does not count as a change.
    ASSERT_FALSE(editor->Modified());
    c.act();
    EXPECT_EQ(Data(), c.expect(clip));
    EXPECT_NEAR(Model().SelStartSec() * kSecond, c.selStart, 1e-6);
    EXPECT_NEAR(Model().SelEndSec() * kSecond, c.selEnd, 1e-6);
    EXPECT_TRUE(editor->Modified());
    // The engine plays the edited clip, and the waveform has the clip's width.
    EXPECT_DOUBLE_EQ(sound->GetDuration(), Model().Duration());
    EXPECT_EQ(editor->Columns().Width(), TWaveColumns::WidthFor(Model().Length()));
    // Hidden so that the next Open shows and exposes the window again.
    editor->hide();
  }
}

TEST_F(ClipEditorTest, CopyCutAndPasteGoThroughTheDesktopClipboard) {
  // 2 seconds, 88200 bytes.
  Open(Pcm(2 * kSecond / 2));
  const std::vector<std::uint8_t> before = Data();
  // 0.5 s to 1.0 s is bytes 22050 to 44100. Copy takes exactly these 22050 bytes, without the
  // extra sample that amplifying takes.
  Model().SetSelection(0.5, 1.0);
  Key(Qt::Key_C, Qt::ControlModifier);
  const QByteArray copied = ClipboardClip();
  ASSERT_EQ(copied.size(), 22050);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(before.data()) + 22050, 22050), copied);
  EXPECT_FALSE(editor->Modified()) << "copy is no change";

  // Cut removes the same 22050 bytes and puts the same bytes on the clipboard.
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Model().Length(), 2 * kSecond - 22050);
  EXPECT_EQ(ClipboardClip(), copied);
  // Pasted back where it was cut from: after the sample under the cursor.
  Model().SetCurSec(0.5 - 1.0 / 22050);
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Data(), before);
}

TEST_F(ClipEditorTest, KeysActOnlyWhileTheWaveformHasThem) {
  // Text mode, so the window also has the transcript page.
  Open(Pcm(4 * kSecond / 2), kTextAudioMode);
  ASSERT_TRUE(editor->IE->LoadEditorPage());
  Model().SetCurSec(1.0);
  Model().SetActiveMarker(ClipMarker::Cursor);
  Model().SetSelection(1.0, 2.0);
  // In the transcript, the arrow keys and Delete are the text's.
  editor->IE->setFocus();
  // Keys are sent to the focus proxy when the page has one, since that widget is the one that
  // actually receives them.
  QWidget* page = editor->IE->focusProxy() ? editor->IE->focusProxy() : editor->IE;
  QTest::keyClick(page, Qt::Key_Right);
  QTest::keyClick(page, Qt::Key_Delete);
  // The keys went to the text, so neither the cursor nor the clip changed.
  EXPECT_DOUBLE_EQ(Model().CurSec(), 1.0);
  EXPECT_EQ(Model().Length(), 4 * kSecond);
  // On the waveform the right arrow moves the active marker one pixel, 20 ms; leaving the
  // selection it collapses it.
  Key(Qt::Key_Right);
  // The waveform draws 50 pixels a second, so one pixel is 0.02 s and the cursor moves from 1.0 to
  // 1.02.
  EXPECT_NEAR(Model().CurSec(), 1.02, 1e-9);
  // With the selection's end active, the arrow moves that marker instead of the cursor.
  Model().SetActiveMarker(ClipMarker::SelEnd);
  Model().SetSelection(1.0, 2.0);
  Key(Qt::Key_Left);
  EXPECT_NEAR(Model().SelEndSec(), 1.98, 1e-9);
  // 2.0 − 1.98 = 0.98 s of selection, shown to one decimal as 00:01.0.
  EXPECT_EQ(editor->SelLenLabel->text(), QStringLiteral("选长:00:01.0"));
}

TEST_F(ClipEditorTest, EditsAreRefusedWhilePlayingButPasteStillInserts) {
  // At real time the 10-second clip is still playing throughout the test.
  MakeWindows(1);  // one second lasts one second: it is still playing
  Open(Pcm(10 * kSecond / 2));
  Model().SetSelection(5.0, 6.0);
  editor->PlaySwitchBtn->click();
  ASSERT_TRUE(editor->IsPlaying());
  EXPECT_EQ(editor->PlaySwitchBtn->text(), QStringLiteral("暂停"));
  // Delete, Cut and New are all refused during playback. The length shows that nothing was
  // removed.
  Key(Qt::Key_Delete);
  editor->CutBtn->click();
  editor->NewBtn->click();
  EXPECT_EQ(Model().Length(), 10 * kSecond);
  // A drag on the waveform while playing moves the playback but selects nothing.
  QTest::mousePress(editor->Image, Qt::LeftButton, {}, At(3.0));
  QTest::mouseMove(editor->Image, At(4.0));
  QTest::mouseRelease(editor->Image, Qt::LeftButton, {}, At(4.0));
  EXPECT_FALSE(Model().HasSelection());
  // The press at 3.0 s seeks. The tolerance is one pixel, 0.02 s.
  EXPECT_NEAR(Model().CurSec(), 3.0, 0.02);
  ASSERT_TRUE(editor->IsPlaying());

  const std::vector<std::uint8_t> piece(100, 7);
  SetClipboard(&piece);
  // Unlike the other edits, paste goes ahead during playback: it adds 100 bytes and stops the
  // playback.
  editor->PasteBtn->click();
  EXPECT_EQ(Model().Length(), 10 * kSecond + 100);
  EXPECT_FALSE(editor->IsPlaying()) << "the new data stops the playback";
  EXPECT_EQ(editor->PlaySwitchBtn->text(), QStringLiteral("播放"));
}

TEST_F(ClipEditorTest, PlayPauseStopAndTheEndOfTheData) {
  // 20 seconds at ten times real time, so about 2 s of real time to play through.
  Open(Pcm(20 * kSecond / 2));
  editor->PlaySwitchBtn->click();
  ASSERT_TRUE(editor->PositionTimer.isActive());
  // Waits until more than 2 s of the clip have been heard.
  ASSERT_TRUE(WaitFor([&] { return sound->GetPosition() > 2.0; }));
  editor->PlaySwitchBtn->click();  // pause: the cursor stays where it was heard
  EXPECT_FALSE(editor->IsPlaying());
  EXPECT_GT(Model().CurSec(), 2.0);
  EXPECT_EQ(Model().ActiveMarker(), ClipMarker::Cursor);
  EXPECT_FALSE(editor->PositionTimer.isActive());

  // The play line follows the playback and stops at the selection's end.
  Model().SetSelection(5.0, 6.0);
  // Playback starts at the cursor and ends at the selection's end.
  Model().SetCurSec(5.0);
  editor->PlaySwitchBtn->click();
  ASSERT_TRUE(WaitFor([&] { return !editor->IsPlaying(); }));
  EXPECT_GE(sound->GetPosition(), 6.0);
  // The stop comes from the position timer, so it can be late. At ten times speed even a slow tick
  // lands well before the 20 s end.
  EXPECT_LT(sound->GetPosition(), 9.0);  // ticks late on a busy machine, but not at the end
  EXPECT_EQ(editor->PlaySwitchBtn->text(), QStringLiteral("播放"));
  EXPECT_DOUBLE_EQ(editor->Image->PlayLine(), 5.0) << "stopped: back at the cursor";

  // Played to the end: the engine's end of data puts the button and the play line back.
  Model().SetSelection(0, 0);
  // 2 seconds before the end, with no selection, so playback runs into the engine's end of data.
  Model().SetCurSec(18.0);
  editor->PlaySwitchBtn->click();
  ASSERT_TRUE(WaitFor([&] { return !editor->PositionTimer.isActive(); }));
  EXPECT_EQ(editor->PlaySwitchBtn->text(), QStringLiteral("播放"));
  EXPECT_DOUBLE_EQ(editor->Image->PlayLine(), 18.0);
  // After the end of data the clip stays open in the engine, so play works again without
  // reloading.
  EXPECT_TRUE(sound->IsOpened()) << "ready to play again";
  editor->PlaySwitchBtn->click();
  EXPECT_TRUE(editor->IsPlaying());
  editor->StopBtn->click();
  EXPECT_FALSE(editor->IsPlaying());
  // Stop puts the play line back at the cursor.
  EXPECT_DOUBLE_EQ(editor->Image->PlayLine(), 18.0);
}

TEST_F(ClipEditorTest, ARecordingReplacesTheClip) {
  // Slow enough that a busy machine still drains the 2-second capture ring in time.
  MakeWindows(4);
  Open(Pcm(kSecond / 2));
  editor->RecSwitchBtn->click();
  ASSERT_TRUE(editor->IsRecording());
  EXPECT_EQ(editor->RecSwitchBtn->text(), QStringLiteral("停止"));
  // The clip grows past the 1-second capture source, into 1.5 s, which is 66150 bytes.
  ASSERT_TRUE(WaitFor([&] { return sound->ClipLength() > kSecond + kSecond / 2; }));
  ASSERT_TRUE(WaitFor([&] { return editor->Image->ShowsLive(); }));
  EXPECT_TRUE(editor->ProgressLabel->text().startsWith(QStringLiteral("录音:")));
  editor->RecSwitchBtn->click();
  EXPECT_FALSE(editor->IsRecording());
  EXPECT_FALSE(editor->Image->ShowsLive());
  EXPECT_EQ(editor->RecSwitchBtn->text(), QStringLiteral("录音"));
  // The recording replaces the half-second clip. It starts with the capture source's 44100 bytes.
  ASSERT_GE(Model().Length(), kSecond + kSecond / 2);
  // The capture source, then the silence the device hears after it.
  EXPECT_TRUE(std::equal(capture.begin(), capture.end(), Data().begin()));
  // Everything recorded after the first second is zero.
  EXPECT_TRUE(std::all_of(Data().begin() + kSecond, Data().end(), [](auto b) { return b == 0; }));
  EXPECT_TRUE(editor->Modified());
  EXPECT_DOUBLE_EQ(Model().CurSec(), 0);
  EXPECT_DOUBLE_EQ(sound->GetDuration(), Model().Duration());
}

TEST_F(ClipEditorTest, ImportAcceptsWavFilesAndKeepsTheClipOtherwise) {
  // The three files differ only in format: 22 kHz mono, 16 kHz mono, and 22 kHz stereo.
  TTempFolder folder;
  const std::string good = folder.Path("good.wav");
  const std::string speech = folder.Path("speech16k.wav");
  const std::string bad = folder.Path("bad.wav");
  ASSERT_TRUE(WriteWavFile(good, Pcm(1000), Format(1, 22050)));
  ASSERT_TRUE(WriteWavFile(speech, Pcm(1600), Format(1, 16000)));
  ASSERT_TRUE(WriteWavFile(bad, Pcm(1000), Format(2, 22050)));
  Open(Pcm(500));
  // Both mono files load. Their samples are expected exactly as ReadWavFile gives them.
  for (const std::string& file : {good, speech}) {
    dialogs.files.push_back(Q(file));
    editor->OpenBtn->click();
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(ReadWavFile(file, false, expected));
    EXPECT_EQ(Data(), expected) << file;
  }
  // The filter of the last file dialog opened.
  EXPECT_EQ(dialogs.fileRequests.back().Filter, QStringLiteral("*.wav(22k16位单声道) (*.wav)"));
  const std::vector<std::uint8_t> kept = Data();
  // The stereo file is refused with a message, and the clip stays as it was.
  dialogs.files.push_back(Q(bad));
  editor->OpenBtn->click();
  EXPECT_EQ(Data(), kept);
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("wav失败")});
}

TEST_F(ClipEditorTest, TheMusicLibraryListsFoldersFirstAndLoadsByDoubleClick) {
  TTempFolder music;
  // Folders are listed before files, and "A 间奏" sorts before "提示音".
  ForceFolders(music.Path("提示音"));
  ForceFolders(music.Path("A 间奏"));
  ASSERT_TRUE(WriteWavFile(music.Path("提示音/铃声.wav"), Pcm(3000), Format(1, 22050)));
  ASSERT_TRUE(WriteWavFile(music.Path("b.wav"), Pcm(10), Format(1, 22050)));
  ASSERT_TRUE(WriteWavFile(music.Path("a.wav"), Pcm(10), Format(2, 22050)));
  // Not a WAV file, so it does not appear in the tree.
  ASSERT_TRUE(WriteWholeFile("not audio", music.Path("notes.txt")));
  editor->SetMusicFolder(Q(music.Path("")));
  Open(Pcm(100));
  // One root holds the whole library.
  ASSERT_EQ(editor->TreeView->topLevelItemCount(), 1);
  QTreeWidgetItem* root = editor->TreeView->topLevelItem(0);
  QStringList names;
  for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(0);
  EXPECT_EQ(names, (QStringList{QStringLiteral("A 间奏"), QStringLiteral("提示音"),
                                QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
  EXPECT_TRUE(root->child(1)->isExpanded()) << "an open library shows everything";

  // child(1) is the folder "提示音", and its first child is the 3000-sample file, 6000 bytes.
  editor->TreeViewDblClick(root->child(1)->child(0));
  EXPECT_EQ(Model().Length(), 6000);
  EXPECT_TRUE(editor->Modified());
  // child(2) is a.wav, the stereo file.
  editor->TreeViewDblClick(root->child(2));  // stereo: refused
  EXPECT_EQ(Model().Length(), 6000);
  EXPECT_EQ(
      dialogs.messages,
      QStringList{QStringLiteral("音频文件损坏或格式不支持,目前仅支持22k16位单声道wav文件！")});
  editor->TreeViewDblClick(root->child(0));  // a folder: nothing
  EXPECT_EQ(Model().Length(), 6000);
}

TEST_F(ClipEditorTest, InsertTakesThePiecePickedInTheSecondWindow) {
  // 2 seconds in which every sample is 99.
  std::vector<std::uint8_t> other(2 * kSecond, 0);
  for (std::int64_t at = 0; at < 2 * kSecond; at += 2) PutSample(other, at, 99);
  picker->LoadClip(Clip(other));
  Open(Pcm(kSecond / 2));
  // The picker runs modally. Its edit buttons are hidden, and its selection of 0.5 s to 1.0 s is
  // what gets inserted.
  WhenModal([this](QWidget* modal) {
    EXPECT_EQ(modal, picker.get());
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("音频插入"));
    EXPECT_FALSE(picker->CopyBtn->isVisible());
    picker->Model().SetSelection(0.5, 1.0);
    picker->OkBtn->click();
  });
  Model().SetCurSec(0.1);
  editor->InsertAudioBtn->click();
  // The whole-sample range of 0.5 to 1.0 s (one sample more than the selection), at 0.1 s.
  const std::int64_t at = TClipModel::ByteOffset(0.1) + 2;
  EXPECT_EQ(Model().Length(), kSecond + 22050 + 2);
  EXPECT_EQ(SampleAt(Data(), at), 99);
  // The last inserted sample starts at at + 22050. The sample after it is from the original clip
  // again.
  EXPECT_EQ(SampleAt(Data(), at + 22050), 99);
  EXPECT_NE(SampleAt(Data(), at + 22052), 99);
  // The picker loaded its own clip into the engine, and the engine is back on this window's clip
  // afterwards.
  EXPECT_DOUBLE_EQ(sound->GetDuration(), Model().Duration()) << "this window's clip again";

  // Cancelled: nothing changes, and the engine plays this window's clip.
  WhenModal([this](QWidget*) { picker->reject(); });
  editor->InsertAudioBtn->click();
  EXPECT_EQ(Model().Length(), kSecond + 22050 + 2);
  EXPECT_DOUBLE_EQ(sound->GetDuration(), Model().Duration());
}

TEST_F(ClipEditorTest, EachModeHasItsCaptionPanelsAndHeight) {
  struct Case {
    QString mode;
    const char* caption;
    bool text, edits, tree;
  } cases[] = {{kTextAudioMode, "原声音频", true, true, false},
               {kInsertAudioMode, "音频插入", false, false, true},
               {kMusicAudioMode, "音乐音频", false, true, true}};
  // The window is shown so that panel visibility can be checked.
  editor->show();
  for (const Case& c : cases) {
    // Marked as modified first, to check that switching mode clears the flag.
    editor->Model().SetModified();
    editor->SetMode(c.mode);
    QApplication::processEvents();
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(editor->windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(editor->TextPanel->isVisible(), c.text);
    EXPECT_EQ(editor->CopyBtn->isVisible(), c.edits);
    EXPECT_EQ(editor->VoiceBtn->isVisible(), c.edits);
    EXPECT_EQ(editor->TreePanel->isVisible(), c.tree);
    EXPECT_EQ(editor->SideOpen(), c.tree);
    EXPECT_FALSE(editor->Modified());
    // In the two modes without the transcript, the window is exactly the wave panel's height. In
    // the transcript mode it also fits the image height.
    const int wave = editor->WavePanel->height();
    if (c.text)
      EXPECT_GE(editor->height(), wave + editor->Image->height());
    else
      EXPECT_EQ(editor->height(), wave);
  }
  // Opening the library widens the window by it; closing narrows it again.
  const int narrow = editor->width();
  editor->SetSideOpen(false);
  EXPECT_LT(editor->width(), narrow);
  // The splitter button reopens the library panel and widens the window back.
  editor->SideSplitter->click();
  EXPECT_EQ(editor->width(), narrow);
}

TEST_F(ClipEditorTest, TheMouseSelectsAndTheMarkersFollow) {
  Open(Pcm(10 * kSecond / 2));
  // A drag from 2 s leftwards to 1 s.
  QTest::mousePress(editor->Image, Qt::LeftButton, {}, At(2.0));
  QTest::mouseMove(editor->Image, At(1.0));
  QTest::mouseRelease(editor->Image, Qt::LeftButton, {}, At(1.0));
  // Dragged leftwards: put the right way round, with the cursor at its start.
  EXPECT_NEAR(Model().SelStartSec(), 1.0, 0.021);
  EXPECT_NEAR(Model().SelEndSec(), 2.0, 0.021);
  EXPECT_DOUBLE_EQ(Model().CurSec(), Model().SelStartSec());
  EXPECT_TRUE(editor->SelStartImg->isVisible());
  EXPECT_EQ(editor->SelEndImg->toolTip(), QStringLiteral("00:02.0"));
  // The marker is centred on its column: 2.0 s × 50 = column 100.
  EXPECT_EQ(editor->SelEndImg->x() + TClipMarker::kSize / 2 - 1, 100);
  EXPECT_TRUE(editor->PosImg->Active());

  // A marker dragged and let go outside itself takes the time there.
  QTest::mousePress(editor->SelEndImg, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(editor->SelEndImg->Active());
  // Released 50 pixels to the right, which is 1 s later.
  QTest::mouseRelease(editor->SelEndImg, Qt::LeftButton, {}, QPoint(4 + 50, 4));
  EXPECT_NEAR(Model().SelEndSec(), 3.0, 0.021);
  // Let go on itself: unchanged.
  QTest::mouseClick(editor->SelEndImg, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_NEAR(Model().SelEndSec(), 3.0, 0.021);
  // A click without a drag leaves no selection, and the markers of one hide.
  QTest::mouseClick(editor->Image, Qt::LeftButton, {}, At(5.0));
  EXPECT_FALSE(Model().HasSelection());
  EXPECT_FALSE(editor->SelStartImg->isVisible());
  EXPECT_EQ(editor->ProgressLabel->text(), QStringLiteral("进度:50.0% (00:05.0/00:10.0)"));
}

TEST_F(ClipEditorTest, ThePictureShowsTheClipSelectionAndPlayLine) {
  std::vector<std::uint8_t> clip(4 * kSecond, 0);
  // The sample at byte 44100 is at 1 s, which is column 50 at 50 pixels a second.
  PutSample(clip, kSecond, 30000);  // a spike at 1 s, column 50
  Open(clip);
  // The click puts the play line at 0.5 s, column 25.
  QTest::mouseClick(editor->Image, Qt::LeftButton, {}, At(0.5));
  // 2 s to 3 s is columns 100 to 150.
  Model().SetSelection(2.0, 3.0);
  const QImage frame = editor->Image->Frame();
  const int zero = frame.height() / 2;
  EXPECT_EQ(frame.pixelColor(50, zero - 10), kWavePen) << "the spike";
  EXPECT_EQ(frame.pixelColor(30, zero), kWavePen) << "silence lies on the zero line";
  // The clip ends at column 200, so column 300 shows only the zero line.
  EXPECT_EQ(frame.pixelColor(300, zero), kWaveZeroLine) << "after the clip's end";
  EXPECT_EQ(frame.pixelColor(25, zero - 10), kWavePlayLine) << "the play line at 0.5 s";
  // The selection is darkened: blue AND grey.
  EXPECT_EQ(frame.pixelColor(125, zero), QColor(0, 0, 255 & 132));
  EXPECT_EQ(frame.pixelColor(30, 40), kWaveBackground);
  bool yellow = false;  // the edge times
  // The edge times are drawn in yellow, somewhere in the top-left 40 × 14 pixels.
  for (int x = 0; x < 40 && !yellow; ++x) {
    for (int y = 0; y < 14 && !yellow; ++y) {
      const QColor pixel = frame.pixelColor(x, y);
      yellow = pixel.red() > 200 && pixel.green() > 200 && pixel.blue() < 80;
    }
  }
  EXPECT_TRUE(yellow);
}

TEST_F(ClipEditorTest, ALongClipShowsItsRedrawOnTheBusyPanel) {
  QStringList seen;
  QTimer watch;
  // A zero interval fires on each pass of the event loop while the load is busy.
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // seen.value gives an empty string while the list is empty, so the first text is always
    // recorded.
    if (Messagefrm()->isVisible() && seen.value(seen.size() - 1) != Messagefrm()->Panel->text())
      seen << Messagefrm()->Panel->text();
  });
  watch.start();
  // 40 seconds, long enough for the busy panel to show progress.
  editor->LoadClip(Clip(Pcm(40 * kSecond / 2)));
  watch.stop();
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_EQ(seen.front(), QStringLiteral("正在处理数据：0%"));
  EXPECT_TRUE(seen.contains(QStringLiteral("正在处理数据：50%")));
  EXPECT_EQ(seen.back(), QStringLiteral("正在处理数据：100%"));
  // The busy panel is hidden again once the load finishes.
  EXPECT_FALSE(Messagefrm()->isVisible());
}

TEST_F(ClipEditorTest, TheTranscriptIsEditedOnTheEditorPage) {
  editor->SetMode(kTextAudioMode);
  editor->LoadClip(Clip(Pcm(100)));
  editor->SetText(QStringLiteral("Good <b>morning</b>"));
  // The text is kept before the page has loaded.
  EXPECT_EQ(editor->GetText(), QStringLiteral("Good <b>morning</b>")) << "before the page is up";
  editor->show();
  // Up to 30 seconds for the editor page to come up.
  ASSERT_TRUE(WaitUntil([&] { return editor->TextShown(); }, 30000));
  EXPECT_EQ(editor->GetText(), QStringLiteral("Good <b>morning</b>"));
  EXPECT_FALSE(editor->Modified());
  // A key in the pane is a change; so is a style from its menu.
  ASSERT_TRUE(editor->IE->SetCurPos(4));
  // The page's key hook counts as a key press in the pane, which marks the clip modified.
  RunJs(editor->IE->page(), QStringLiteral("keyHook()"));
  ASSERT_TRUE(WaitUntil([&] { return editor->Modified(); }));
  editor->Model().ClearModified();
  // Selects the first 4 characters, "Good", for the menu actions.
  editor->IE->SetSavedRange(0, 4);
  ASSERT_TRUE(editor->IE->SetCurRangePos());
  QAction* italic = nullptr;
  for (QAction* action : editor->PopupMenu->actions())
    if (action->text() == QStringLiteral("斜体")) italic = action;
  ASSERT_NE(italic, nullptr);
  italic->trigger();
  EXPECT_TRUE(editor->Modified());
  EXPECT_TRUE(editor->GetText().startsWith(QStringLiteral("<i>Good</i>")))
      << editor->GetText().toStdString();

  // The menu's copy and cut put the selected text on the desktop clipboard.
  auto item = [&](const QString& text) {
    for (QAction* action : editor->PopupMenu->actions())
      if (action->text() == text) return action;
    return static_cast<QAction*>(nullptr);
  };
  auto clipboardIsGood = [] {
    return QGuiApplication::clipboard()->text() == QStringLiteral("Good");
  };
  // Text without the word "Good" is put on the clipboard, so the wait below sees the copy itself.
  SetClipboard(nullptr);
  item(QStringLiteral("复制(&C)"))->trigger();
  EXPECT_TRUE(WaitUntil(clipboardIsGood));
  editor->Model().ClearModified();
  // Reset again so the cut can be seen on its own.
  SetClipboard(nullptr);
  item(QStringLiteral("剪切(&T)"))->trigger();
  EXPECT_TRUE(WaitUntil(clipboardIsGood));
  EXPECT_TRUE(WaitUntil([&] { return !editor->GetText().contains(QStringLiteral("Good")); }));
  EXPECT_TRUE(editor->Modified());
}

TEST_F(ClipEditorTest, ClosingStopsPlaybackAndRecording) {
  editor->LoadClip(Clip(Pcm(30 * kSecond / 2)));
  // Recording starts inside the modal loop and is then cancelled.
  WhenModal([this](QWidget*) {
    editor->RecSwitchBtn->click();
    EXPECT_TRUE(sound->IsRecording());
    editor->reject();
  });
  editor->exec();
  EXPECT_FALSE(sound->IsRecording());
  EXPECT_FALSE(sound->IsOpened());
  // The cancelled recording does not replace the 30-second clip.
  EXPECT_EQ(Model().Length(), 30 * kSecond) << "a cancelled recording is dropped";

  WhenModal([this](QWidget*) {
    editor->PlaySwitchBtn->click();
    EXPECT_TRUE(sound->IsPlaying());
    // OK while playing still stops the engine and closes it.
    editor->OkBtn->click();
  });
  EXPECT_EQ(editor->exec(), QDialog::Accepted);
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_FALSE(sound->IsOpened());
  // The closed engine reports a duration of 0.
  EXPECT_DOUBLE_EQ(sound->GetDuration(), 0) << "the engine keeps no copy";
}

}  // namespace
}  // namespace vqtts::test
