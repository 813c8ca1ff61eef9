// A clip icon double-clicked in the script opens the clip editor on the real sound engine (the
// null device chosen, sped up and fed a capture file through the environment, as a teacher's
// machine without a sound card would be); what OK brings back goes into the document.

#include <algorithm>

#include <gtest/gtest.h>
#include <QTest>
#include <QTimer>

#include "Common/file_utils.h"
#include "Common/tests/scoped_environment.h"
#include "audio/clip_compression.h"
#include "audio/sound_engine.h"
#include "audio/ui/clip_editors.h"
#include "audio/ui/sound_play_panel_frame.h"
#include "audio/wav_file.h"
#include "editor/markup.h"
#include "editor/ui/tests/editor_test_support.h"
#include "shell/ui/tests/codec_environment.h"
#include "shell/ui/tests/frame_fixture.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {
namespace {

using test::FrameTest;
using test::Q;

constexpr std::int64_t kSecond = 44100;  // bytes

QString Q16(const std::u16string& text) { return QString::fromStdU16String(text); }

// Two seconds a teacher recorded: a rising tone, never silent.
std::vector<std::uint8_t> Recording() {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 2 * 22050; ++i) {
    const auto value = static_cast<std::int16_t>(8000 + (i * 37) % 9000);
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  }
  return bytes;
}

class ClipCommandTest : public FrameTest {
 protected:
  // The program's one engine as the program makes it, from the environment: the null device
  // recording a capture file.
  std::unique_ptr<TSound> MakeSound() override {
    recording = Recording();
    WaveFormat_Struct format;
    MakePcmFormat(1, 22050, 16, format);
    EXPECT_TRUE(WriteWavFile(documents.Path("capture.wav"), recording, format));
    environment.Set("VQTTS_AUDIO", "null");
    // Slow enough that a busy machine still drains the 2-second capture ring in time.
    environment.Set("VQTTS_AUDIO_SPEED", "4");
    environment.Set("VQTTS_CAPTURE_FILE", documents.Path("capture.wav"));
    auto engine = std::make_unique<TSound>();
    EXPECT_EQ(engine->BackendName(), "null");
    return engine;
  }
  void SetUp() override {
    FrameTest::SetUp();
    CreateClipEditors(frame.get(), *sound);
    test::CopyFromProgramFolder(QStringLiteral("SysRes/Music/提示音/提问铃声.wav"), data);
    SetClipEditorsMusicFolder(data + QStringLiteral("SysRes/Music/"));
    dialogs.messages.clear();
  }
  void TearDown() override {
    DestroyClipEditors();
    FrameTest::TearDown();
  }
  // The play panel playing a long clip, as when the teacher double-clicks an icon meanwhile.
  void PanelPlays() {
    ResLink_Struct clip;
    clip.EncodeName = "WAV22K1C16B";
    clip.Data = test::TonePcm(60 * kSecond);
    ASSERT_TRUE(frame->PlayPanel->PlayResource(clip));
    ASSERT_TRUE(sound->IsPlaying());
  }

  // A script with one word marked as original sound (a new, empty clip) and one music clip.
  void WriteScript() {
    SetHtml(QStringLiteral("<p>Listen. word Then music: end</p>"));
    Select(QStringLiteral("word"));
    frame->AudioBtnClick();
    QString range;
    ASSERT_TRUE(frame->IE->FindTextNoSel(0, QStringLiteral("end"), range));
    int left = 0;
    int right = 0;
    ASSERT_TRUE(TIECommon::ParseRange(range, left, right));
    ASSERT_TRUE(frame->IE->SetCurPos(left));
    frame->MusicBtnClick();
    frame->SetModified(false);
  }
  // Double-clicks a clip icon in the page; action runs on the clip editor once it shows.
  void DoubleClick(const QString& name, std::function<void(TVQTTSAudiofrm*)> action) {
    bool done = false;
    test::WhenModal([&, action](QWidget* modal) {
      EXPECT_EQ(modal, VQTTSAudiofrm());
      action(VQTTSAudiofrm());
      // A failed check inside the action leaves the editor open: close it so the test goes on.
      if (modal->isVisible()) VQTTSAudiofrm()->reject();
      done = true;
    });
    // From a task of the page's own, as a real double-click comes, not from inside the script.
    test::RunJs(frame->IE->page(),
                QStringLiteral("setTimeout(function(){document.getElementsByName('%1')[0]"
                               ".dispatchEvent(new MouseEvent('dblclick', {bubbles: true}));}, 0)")
                    .arg(name));
    ASSERT_TRUE(test::WaitUntil([&] { return done && !VQTTSAudiofrm()->isVisible(); }))
        << frame->DebugMemo->toPlainText().toStdString() << "\n"
        << Html().toStdString();
    test::Settle(100);
  }

  test::TScopedEnvironment environment;
  std::vector<std::uint8_t> recording;
};

TEST_F(ClipCommandTest, ARecordedClipAndItsTranscriptGoIntoTheDocument) {
  WriteScript();
  PanelPlays();
  DoubleClick(QStringLiteral("audioimg_1"), [this](TVQTTSAudiofrm* editor) {
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("原声音频"));
    EXPECT_FALSE(sound->IsPlaying());
    // The transcript pane is a page of its own: slow to load on a busy machine.
    ASSERT_TRUE(test::WaitUntil([&] { return editor->TextShown(); }, 30000));
    EXPECT_EQ(editor->GetText(), QStringLiteral("word"));
    editor->RecSwitchBtn->click();
    ASSERT_TRUE(test::WaitUntil([&] { return sound->ClipLength() >= 2 * kSecond; }));
    editor->RecSwitchBtn->click();
    // The teacher writes what was said.
    editor->IE->SetDocumentHtml(QStringLiteral("Attention, <b>please</b>."));
    editor->OkBtn->click();
  });
  EXPECT_FALSE(frame->PlayPanel->Model().ShowsPauseGlyph()) << "the play panel was stopped first";
  EXPECT_FALSE(sound->IsOpened()) << "the clip editor let go of the engine";
  EXPECT_TRUE(frame->Modified());
  const ResLink_Struct* clip = frame->Resources().FindResource(1);
  ASSERT_NE(clip, nullptr);
  ASSERT_GE(clip->Data.size(), recording.size());
  EXPECT_TRUE(std::equal(recording.begin(), recording.end(), clip->Data.begin()));
  EXPECT_EQ(clip->EncodeName, "WAV22K1C16B");
  const QString html = Html();
  EXPECT_EQ(Q16(HtmlToText(html.toStdU16String())),
            QStringLiteral("Listen. <原声>Attention, please.</原声> Then music: end"));
  EXPECT_TRUE(html.contains(QStringLiteral("<b>please</b>")));
  EXPECT_TRUE(html.contains(QStringLiteral("audioimg_1"))) << "the icon is rebuilt";

  // Saved, opened again and exported: the recording is in the audio whole.
  const QString document = Q(documents.Path("listening.vqtts"));
  ASSERT_TRUE(frame->SaveDocumentTo(document));
  frame->IE->SetDocumentHtml(QString());
  ASSERT_TRUE(frame->OpenDocument(document));
  EXPECT_EQ(Q16(HtmlToText(Html().toStdU16String())),
            QStringLiteral("Listen. <原声>Attention, please.</原声> Then music: end"));
  const QString exported = Q(documents.Path("listening.wav"));
  dialogs.files = {exported};
  frame->SpeakToWavBtnClick();
  std::vector<std::uint8_t> audio;
  ASSERT_TRUE(ReadWavFile(exported.toStdString(), false, audio));
  EXPECT_NE(std::search(audio.begin(), audio.end(), recording.begin(), recording.end()),
            audio.end());
}

TEST_F(ClipCommandTest, AMusicClipComesFromTheLibrary) {
  WriteScript();
  const QString before = Html();
  DoubleClick(QStringLiteral("musicimg_2"), [](TVQTTSAudiofrm* editor) {
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("音乐音频"));
    EXPECT_TRUE(editor->TreePanel->isVisible());
    QList<QTreeWidgetItem*> found = editor->TreeView->findItems(
        QStringLiteral("提问铃声.wav"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    editor->TreeViewDblClick(found[0]);
    editor->OkBtn->click();
  });
  std::vector<std::uint8_t> chime;
  ASSERT_TRUE(ReadWavFile((data + QStringLiteral("SysRes/Music/提示音/提问铃声.wav")).toStdString(),
                          false, chime));
  ASSERT_GT(chime.size(), 2u * kSecond) << "the library's chime lasts over two seconds";
  EXPECT_EQ(frame->Resources().FindResource(2)->Data, chime);
  EXPECT_TRUE(frame->Modified());
  EXPECT_EQ(Html(), before) << "music has no transcript";
}

TEST_F(ClipCommandTest, CancelChangesNothing) {
  WriteScript();
  const QString before = Html();
  DoubleClick(QStringLiteral("audioimg_1"), [this](TVQTTSAudiofrm* editor) {
    editor->RecSwitchBtn->click();
    ASSERT_TRUE(test::WaitUntil([&] { return sound->ClipLength() >= kSecond; }));
    editor->RecSwitchBtn->click();
    ASSERT_TRUE(editor->Modified());
    editor->reject();
  });
  EXPECT_TRUE(frame->Resources().FindResource(1)->Data.empty());
  EXPECT_EQ(Html(), before);
  EXPECT_FALSE(frame->Modified());
  EXPECT_FALSE(sound->IsOpened());
}

TEST_F(ClipCommandTest, AnMp3ClipGoesBackOnlyWhenChanged) {
  test::TCodecEnvironment codec(true);
  ASSERT_TRUE(codec.Ready());
  SetHtml(QStringLiteral("<p>x</p>") + QStringLiteral("&lt;<span class=\"LM\">原声") + ClipIcon(1) +
          QStringLiteral("</span>&gt;Hello&lt;<span class=\"LM\">/原声</span>&gt;"));
  ASSERT_EQ(AddClip(recording), 1);
  std::string error;
  ASSERT_TRUE(CompressClips(frame->Resources(), error)) << error;
  const std::vector<std::uint8_t> mp3 = frame->Resources().FindResource(1)->Data;
  ASSERT_EQ(frame->Resources().FindResource(1)->EncodeName, "MP322K1C16B");
  const QString before = Html();

  DoubleClick(QStringLiteral("audioimg_1"), [](TVQTTSAudiofrm* editor) {
    EXPECT_GT(editor->Model().Length(), 2 * kSecond) << "decoded";
    editor->OkBtn->click();
  });
  EXPECT_EQ(frame->Resources().FindResource(1)->Data, mp3);
  EXPECT_EQ(frame->Resources().FindResource(1)->EncodeName, "MP322K1C16B");
  EXPECT_FALSE(frame->Modified());
  EXPECT_EQ(Html(), before);

  DoubleClick(QStringLiteral("audioimg_1"), [](TVQTTSAudiofrm* editor) {
    editor->Model().SetSelection(0, 1.0);
    editor->DelBtn->click();
    editor->OkBtn->click();
  });
  const ResLink_Struct* clip = frame->Resources().FindResource(1);
  EXPECT_EQ(clip->EncodeName, "WAV22K1C16B");
  EXPECT_GT(clip->Data.size(), kSecond);
  EXPECT_TRUE(frame->Modified());
  EXPECT_EQ(Q16(HtmlToText(Html().toStdU16String())), QStringLiteral("x<原声>Hello</原声>"));
  EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(' ').toStdString();
}

TEST_F(ClipCommandTest, AnIconWithoutItsClipOpensNothing) {
  SetHtml(QStringLiteral("<p>") + ClipIcon(9) + QStringLiteral("</p>"));
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("Audio"), QStringLiteral("9")), QString());
  EXPECT_EQ(frame->OnEditorCall(QStringLiteral("Music"), QStringLiteral("9")), QString());
  EXPECT_TRUE(
      frame->DebugMemo->toPlainText().contains(QStringLiteral("clip Audio 9: no such clip")));
  EXPECT_TRUE(
      frame->DebugMemo->toPlainText().contains(QStringLiteral("clip Music 9: no such clip")));
  EXPECT_FALSE(VQTTSAudiofrm()->isVisible());
}

}  // namespace
}  // namespace vqtts
