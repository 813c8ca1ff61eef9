#pragma once
// A shown editor frame with its page loaded, over a data folder of its own, with the message
// boxes and file dialogs answered from queues.

#include <csignal>
#include <memory>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "Common/file_utils.h"
#include "Common/reporter.h"
#include "audio/device_null.h"
#include "audio/sound_engine.h"
#include "audio/speech_device.h"
#include "audio/tests/sound_test_support.h"
#include "editor/ui/ie_common.h"
#include "shell/ui/application.h"
#include "shell/ui/tests/shell_test_support.h"
#include "shell/ui/tts_frame.h"
#include "storage/document_container.h"
#include "storage/sample_library.h"
#include "support/ui/desktop.h"
#include "support/ui/qt_reporter.h"

// Texts in failure messages as text, not as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace vqtts::test {

// A file that no one may open for writing while the object lives, not even root: a copy of a
// small program, running. What a document open in another program looks like to an export.
class TBusyFile {
 public:
  explicit TBusyFile(const std::string& path) : m_path(path) {
    std::string program;
    if (!ReadWholeFile("/bin/sleep", program) || !WriteWholeFile(program, path) ||
        ::chmod(path.c_str(), 0755) != 0)
      return;
    m_child = ::fork();
    if (m_child == 0) {
      ::execl(path.c_str(), "sleep", "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Busy once the child runs it.
    for (int i = 0; i < 500 && CanReplaceFile(path); ++i) ::usleep(10000);
  }
  ~TBusyFile() {
    if (m_child > 0) {
      ::kill(m_child, SIGKILL);
      ::waitpid(m_child, nullptr, 0);
    }
  }
  TBusyFile(const TBusyFile&) = delete;
  TBusyFile& operator=(const TBusyFile&) = delete;

  bool Busy() const { return m_child > 0 && !CanReplaceFile(m_path); }
  // The file's bytes (the program's).
  std::string Bytes() const {
    std::string bytes;
    ReadWholeFile(m_path, bytes);
    return bytes;
  }

 private:
  std::string m_path;
  pid_t m_child = -1;
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the core tells the user comes to the recorded message boxes; nothing is opened or
    // started on the machine.
    SetReporter(&reporter);
    SetDesktopOpenHook([this](const QUrl& url) {
      opened << url.toLocalFile();
      return true;
    });
    SetProgramStartHook([this](const QString& program, const QStringList& arguments) {
      started << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
      return true;
    });
    data = Q(dataFolder.Path()) + QLatin1Char('/');
    for (const char* name :
         {"SysRes/audio.gif", "SysRes/music.gif", "SysRes/WordGenHead.txt", "SysRes/xheader.txt"})
      CopyFromProgramFolder(QString::fromLatin1(name), data);
    QDir().mkpath(data + QStringLiteral("Temp"));
    // The program's one sound engine: the play panel (and the clip editors) play through it.
    sound = MakeSound();
    SetProgramSound(sound.get());
    frame = std::make_unique<TTTSFrame>();
    frame->SetSysResPath(data + QStringLiteral("SysRes/"));
    frame->SetTempPath(data + QStringLiteral("Temp/"));
    frame->SetDataFolder(data);
    // Speech renders for real (espeak-ng); nothing sounds.
    frame->SetSpeechDeviceFactory([speed = speechSpeed]() -> std::unique_ptr<TSpeechAudioDevice> {
      NullAudioOptions_Struct options;
      options.Speed = speed;
      auto backend = std::make_unique<TNullAudioBackend>(std::move(options));
      std::unique_ptr<TOutputDevice> output = backend->OpenOutput();
      if (!output) return nullptr;
      return std::make_unique<TSpeechRingDevice>(std::move(output), std::move(backend));
    });
    frame->resize(1000, 600);
    frame->show();
    ASSERT_TRUE(frame->IE->LoadEditorPage());
  }
  void TearDown() override {
    frame.reset();
    SetProgramSound(nullptr);
    sound.reset();
    SetDesktopOpenHook(nullptr);
    SetProgramStartHook(nullptr);
    SetReporter(nullptr);
  }

  // The null device, soundSpeed times real time, without capture.
  virtual std::unique_ptr<TSound> MakeSound() {
    NullAudioOptions_Struct options;
    options.Speed = soundSpeed;
    return std::make_unique<TSound>(std::make_unique<TNullAudioBackend>(std::move(options)), false,
                                    std::make_unique<audiocompress>(BuiltCodec()));
  }

  QString Html() {
    QString html;
    EXPECT_EQ(frame->IE->GetDocumentHtml(html), 0);
    return html;
  }
  void SetHtml(const QString& html) {
    ASSERT_EQ(frame->IE->SetDocumentHtml(html), 0);
    ASSERT_TRUE(frame->IE->SetCurPos(0));
  }
  // Selects the first occurrence of text, and extra positions after it.
  void Select(const QString& text, int extra = 0) {
    QString range;
    ASSERT_TRUE(frame->IE->FindTextNoSel(0, text, range));
    int left = 0;
    int right = 0;
    ASSERT_TRUE(TIECommon::ParseRange(range, left, right));
    ASSERT_LT(left, right) << text.toStdString();
    frame->IE->SetSavedRange(left, right + extra);
    ASSERT_TRUE(frame->IE->SetCurRangePos());
  }
  // A clip icon of the editor for resource n.
  QString ClipIcon(int n) {
    return QStringLiteral(
               "<img src=\"%1SysRes/audio.gif\" name=\"audioimg_%2\" "
               "ondblclick=window.external.iecall(\"Audio\",\"%2\")>")
        .arg(data)
        .arg(n);
  }
  int AddClip(std::vector<std::uint8_t> samples) {
    auto clip = std::make_unique<ResLink_Struct>();
    clip->EncodeName = std::string(kClipPcm);
    clip->Data = std::move(samples);
    return frame->Resources().AddResource(std::move(clip));
  }
  // The program's sample pack unpacked into the data folder; the path of one of its scripts
  // ("01 短对话/车站问路.vqtts").
  QString Sample(const QString& relative) {
    if (!QFileInfo::exists(data + QStringLiteral("Demo"))) {
      const SamplePackResult_Struct result =
          InstallSamplePack(data.toStdString(), VQTTS_PROGRAM_DIR, "");
      EXPECT_TRUE(result.Installed && result.FailedTargets.empty());
    }
    const QString path = data + QStringLiteral("Demo/") + relative;
    EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    return path;
  }
  static QByteArray BmpBytes(QColor color) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
  }

  // How many times faster than real time the null devices play (speech, clips).
  double speechSpeed = 1;
  double soundSpeed = 1;
  std::unique_ptr<TSound> sound;
  TTempFolder dataFolder;
  TTempFolder documents;
  QString data;
  TDialogAnswers dialogs;
  TQtReporter reporter;
  QStringList opened;   // what was handed to the desktop's opener
  QStringList started;  // programs started, with their arguments
  std::unique_ptr<TTTSFrame> frame;
};

}  // namespace vqtts::test
