#pragma once
// Helpers for the desktop program's tests: a program folder of its own with what VQTTS ships
// beside it, a per-user data home, and answers for the message boxes and file dialogs.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "Common/tests/temp_folder.h"
#include "audio/device_null.h"
#include "audio/speech_device.h"
#include "shell/ui/tts_frame.h"
#include "storage/document_container.h"
#include "support/ui/message_box.h"
#include "support/ui/tests/ui_test_support.h"

namespace vqtts::test {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// Copies a file of the build's program folder into folder.
inline void CopyFromProgramFolder(const QString& name, const QString& folder) {
  const QString from = QStringLiteral(VQTTS_PROGRAM_DIR "/") + name;
  QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + name).absolutePath());
  ASSERT_TRUE(QFile::copy(from, folder + QLatin1Char('/') + name)) << from.toStdString();
}

// What the main window needs of a program folder: the seed of the data folder's SysRes, the
// sample pack and the information page, copied into folder.
inline void CopyProgramSeed(const QString& folder) {
  for (const char* name : {"SysRes/audio.gif", "SysRes/music.gif", "SysRes/WordGenHead.txt",
                           "SysRes/xheader.txt", "DemoPack.zid", "Info.html"}) {
    CopyFromProgramFolder(QString::fromLatin1(name), folder);
  }
}

// Saves a document holding html as folder + "/" + relative (its folders made); its path.
inline QString MakeDocument(const QString& folder, const QString& relative,
                            const std::u16string& html) {
  const QString path = folder + QLatin1Char('/') + relative;
  QDir().mkpath(QFileInfo(path).absolutePath());
  TVQTTSRes document;
  EXPECT_TRUE(document.SaveToFile(html, path.toStdString())) << document.LastError;
  return path;
}

// What the frame's editor page holds.
inline QString EditorHtml(TTTSFrame* frame) {
  QString html;
  EXPECT_EQ(frame->IE->GetDocumentHtml(html), 0);
  return html;
}

// The speech engine's sound goes to the null device.
inline SpeechDeviceFactory NullSpeechDevices() {
  return []() -> std::unique_ptr<TSpeechAudioDevice> {
    auto backend = std::make_unique<TNullAudioBackend>();
    std::unique_ptr<TOutputDevice> output = backend->OpenOutput();
    if (!output) return nullptr;
    return std::make_unique<TSpeechRingDevice>(std::move(output), std::move(backend));
  };
}

// Records every message box and answers from a queue (Ok, or No for questions, when empty);
// file dialogs answer from their own queue (Cancel when empty).
class TDialogAnswers {
 public:
  TDialogAnswers() {
    SetMessageBoxHook([this](const MessageRequest_Struct& request) {
      messages << request.Text;
      if (!answers.empty()) {
        const TMessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
      }
      return request.Buttons == TMessageButtons::Ok ? TMessageAnswer::Ok : TMessageAnswer::No;
    });
    SetFileDialogHook([this](const FileDialogRequest_Struct& request) {
      fileRequests.push_back(request);
      if (files.empty()) return QString();
      const QString file = files.front();
      files.pop_front();
      return file;
    });
  }
  ~TDialogAnswers() {
    SetMessageBoxHook(nullptr);
    SetFileDialogHook(nullptr);
  }

  QStringList messages;
  std::deque<TMessageAnswer> answers;
  std::deque<QString> files;
  std::vector<FileDialogRequest_Struct> fileRequests;
};

}  // namespace vqtts::test
