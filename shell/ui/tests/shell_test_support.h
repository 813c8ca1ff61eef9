#pragma once
// Helpers for the desktop program's tests: a program folder of its own with what VQTTS ships
// beside it, a per-user data home, and answers for the message boxes and file dialogs.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "Common/tests/temp_folder.h"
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
