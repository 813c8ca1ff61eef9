// Reading aloud in the desktop window, measured: how soon the editor page selects a spoken word
// after the engine reached it, and what the window costs in CPU while it reads beyond the speech
// synthesis itself. The window is the real editor frame (offscreen) with espeak-ng speaking to
// the null sound device in real time; the script is every shipped sample's text, pauses left
// out, repeated to the length asked for.
//
//   read_aloud_bench [SECONDS]     (default 120: how long to read)
//
// Prints the delay's median and 95th percentile, and CPU as a share of one core: the program's
// GUI thread and the page's renderer process (the window), the whole program, and the same
// script synthesised without a window (the speech itself).

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "audio/audio_compress.h"
#include "audio/device_null.h"
#include "audio/sound_engine.h"
#include "audio/speech_device.h"
#include "shell/ui/application.h"
#include "shell/ui/tts_frame.h"
#include "speech/read_aloud.h"
#include "speech/segmenter.h"
#include "speech/speech_state.h"
#include "storage/document_container.h"
#include "storage/sample_library.h"
#include "support/ui/message_box.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds of a process or a thread from its stat file (user + system).
double StatSeconds(const std::string& path) {
  std::ifstream file(path);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
    if (i == 15) break;
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int ParentOf(const std::string& statPath) {
  std::ifstream file(statPath);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  int parent = -1;
  fields >> state >> parent;
  return parent;
}

// CPU seconds of every process below ours (the WebEngine helper processes).
double ChildrenSeconds() {
  std::vector<int> family{static_cast<int>(getpid())};
  double seconds = 0;
  for (bool grew = true; grew;) {
    grew = false;
    QDirIterator it(QStringLiteral("/proc"));
    while (it.hasNext()) {
      bool number = false;
      const int pid = QFileInfo(it.next()).fileName().toInt(&number);
      if (!number || std::find(family.begin(), family.end(), pid) != family.end()) continue;
      const int parent = ParentOf("/proc/" + std::to_string(pid) + "/stat");
      if (std::find(family.begin(), family.end(), parent) == family.end()) continue;
      family.push_back(pid);
      grew = true;
    }
  }
  for (std::size_t i = 1; i < family.size(); ++i)
    seconds += StatSeconds("/proc/" + std::to_string(family[i]) + "/stat");
  return seconds;
}

double ProcessSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double GuiThreadSeconds() {
  return StatSeconds("/proc/self/task/" + std::to_string(gettid()) + "/stat");
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()));
  return values[at];
}

// Every shipped sample's editor HTML, without pauses (the countdown would only add idle time).
QString SampleScript(const QString& demoFolder) {
  QString script;
  QDirIterator it(demoFolder, {QStringLiteral("*.vqtts")}, QDir::Files,
                  QDirIterator::Subdirectories);
  QStringList files;
  while (it.hasNext()) files << it.next();
  files.sort();
  const QRegularExpression pause(QStringLiteral("&lt;<span class=\"?LM\"?>停顿:[^<]*</span>&gt;"),
                                 QRegularExpression::CaseInsensitiveOption);
  for (const QString& file : files) {
    vqtts::TVQTTSRes document;
    std::u16string html;
    if (!document.LoadFromFile(file.toStdString(), "/tmp/", "/tmp/", html)) continue;
    // Clips belong to their own document; here only text is read.
    if (html.find(u"audioimg_") != std::u16string::npos ||
        html.find(u"musicimg_") != std::u16string::npos)
      continue;
    script += QString::fromStdU16String(html).remove(pause);
  }
  return script;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vqtts;
  const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 120;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  SetMessageBoxHook([](const MessageRequest_Struct& request) {
    std::fprintf(stderr, "message: %s\n", request.Text.toUtf8().constData());
    return TMessageAnswer::Ok;
  });

  QTemporaryDir data;
  const QString folder = data.path() + QLatin1Char('/');
  for (const char* name : {"SysRes/audio.gif", "SysRes/music.gif"}) {
    QDir().mkpath(folder + QStringLiteral("SysRes"));
    QFile::copy(QStringLiteral(VQTTS_PROGRAM_DIR "/") + QLatin1String(name),
                folder + QLatin1String(name));
  }
  QDir().mkpath(folder + QStringLiteral("Temp"));
  InstallSamplePack(folder.toStdString(), VQTTS_PROGRAM_DIR, "");

  CodecLocations_Struct codec;
  codec.LocalDriver = VQTTS_PROGRAM_DIR "/l3codecp.acm";
  TSound sound(std::make_unique<TNullAudioBackend>(), false,
               std::make_unique<audiocompress>(codec));
  SetProgramSound(&sound);
  auto frame = std::make_unique<TTTSFrame>();
  frame->SetSysResPath(folder + QStringLiteral("SysRes/"));
  frame->SetTempPath(folder + QStringLiteral("Temp/"));
  frame->SetDataFolder(folder);
  frame->SetSpeechDeviceFactory([]() -> std::unique_ptr<TSpeechAudioDevice> {
    auto backend = std::make_unique<TNullAudioBackend>();
    std::unique_ptr<TOutputDevice> output = backend->OpenOutput();
    return std::make_unique<TSpeechRingDevice>(std::move(output), std::move(backend));
  });
  frame->resize(1016, 640);
  frame->show();
  if (!frame->IE->LoadEditorPage()) {
    std::fprintf(stderr, "the editor page did not load\n");
    return 1;
  }
  TSpeechState& speech = frame->Speech();
  if (speech.CheckSpeechReady()) return 1;

  const QString once = SampleScript(folder + QStringLiteral("Demo"));
  // About 2.5 spoken words a second at the default rate; enough text for the time asked.
  QString script;
  const int wordsWanted = seconds * 3;
  while (script.count(QLatin1Char(' ')) < wordsWanted) script += once;
  frame->IE->SetDocumentHtml(script);
  frame->IE->SetCurPos(0);

  std::vector<double> delays;
  int notFound = 0;
  QObject::connect(frame.get(), &TTTSFrame::WordFollowed, [&](const QString&, bool selected) {
    if (!selected) {
      ++notFound;
      return;
    }
    const auto raised = frame->WordEventsRaisedAt();
    delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - raised).count());
  });
  bool ended = false;
  QObject::connect(frame.get(), &TTTSFrame::ReadingEnded, [&] { ended = true; });

  const double processBefore = ProcessSeconds();
  const double guiBefore = GuiThreadSeconds();
  const double childrenBefore = ChildrenSeconds();
  QElapsedTimer wall;
  wall.start();
  frame->SpeakBtnPress();
  QTimer::singleShot(seconds * 1000, [&] {
    if (!ended) frame->SpeakBtnPress();  // stop
  });
  QEventLoop waiting;
  QObject::connect(frame.get(), &TTTSFrame::ReadingEnded, &waiting, &QEventLoop::quit);
  if (!ended) waiting.exec();
  const double wallSeconds = wall.elapsed() / 1000.0;
  const double process = ProcessSeconds() - processBefore;
  const double gui = GuiThreadSeconds() - guiBefore;
  const double children = ChildrenSeconds() - childrenBefore;

  // The speech itself: the chunks that were read, synthesised without the window.
  double synthesis = 0;
  {
    // The reading's chunk list is cleared at its end; segment again for the same texts.
    TPlayChunkList list;
    TSpeechVoices voices(speech);
    TSegmenter segmenter(list, voices, [](std::int32_t) { return false; });
    segmenter.Segment(script.toStdU16String());
    const double before = ProcessSeconds();
    double spokenSeconds = 0;
    std::vector<std::uint8_t> pcm;
    for (int i = 0; i < list.Count() && spokenSeconds < wallSeconds; ++i) {
      if (list.Item(i)->Kind != kSpeechChunk) continue;
      if (speech.SynthesizeToBuffer(list.Item(i)->Text, pcm)) spokenSeconds += pcm.size() / 32000.0;
    }
    synthesis = (ProcessSeconds() - before) * (spokenSeconds > 0 ? wallSeconds / spokenSeconds : 1);
  }

  std::printf("read %.1f s, %zu words selected, %d not found\n", wallSeconds, delays.size(),
              notFound);
  std::printf("word event -> selected: median %.1f ms, 95th percentile %.1f ms, max %.1f ms\n",
              Percentile(delays, 0.5), Percentile(delays, 0.95), Percentile(delays, 1.0));
  std::printf("CPU (share of one core): window (GUI thread + page renderer) %.1f %%\n",
              100 * (gui + children) / wallSeconds);
  std::printf(
      "CPU: whole program %.1f %% + renderer %.1f %%; synthesis alone %.1f %%; "
      "beyond the synthesis %.1f %%\n",
      100 * process / wallSeconds, 100 * children / wallSeconds, 100 * synthesis / wallSeconds,
      100 * (process + children - synthesis) / wallSeconds);
  frame.reset();
  SetProgramSound(nullptr);
  return 0;
}
