// The frame's tools: a new window, the help document, M/W dialogue recognition, clip
// compression, the test paper and the audio export.

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include "Common/file_utils.h"
#include "Common/reporter.h"
#include "audio/audio_export.h"
#include "audio/clip_compression.h"
#include "audio/speech_device.h"
#include "editor/document_resources.h"
#include "editor/paper_export.h"
#include "shell/ui/audio_export_dialog.h"
#include "shell/ui/busy_panel_reporter.h"
#include "shell/ui/tts_frame.h"
#include "support/ui/desktop.h"
#include "support/ui/message_box.h"
#include "support/ui/qt_text.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {

void TTTSFrame::ShowFolder(const QString& folder) {
  if (!OpenWithDesktop(folder)) AddDiagnostic(folder + QStringLiteral(": 无法打开文件夹"));
}

// ---- New window, help ----

void TTTSFrame::NewBtnClick() {
  const QPoint at = window()->pos();
  const QString argument = QStringLiteral("-n%1,%2").arg(at.x()).arg(at.y());
  if (m_programPath.isEmpty() || !StartProgramDetached(m_programPath, {argument}))
    AddDiagnostic(QStringLiteral("new window: cannot start ") + m_programPath);
  IE->setFocus();
}

void TTTSFrame::HelpBtnClick() {
  const QString help = m_programFolder + QLatin1Char('/') + kHelpDocumentName;
  if (!m_programFolder.isEmpty() && QFileInfo(help).isFile() && !OpenWithDesktop(help))
    AddDiagnostic(help + QStringLiteral(": 没有可以打开它的程序"));
  IE->setFocus();
}

// ---- M/W recognition ----

void TTTSFrame::MWRecognizeClick() {
  QString html;
  if (IE->GetDocumentHtml(html) < 0) return;
  std::u16string text = U16(html);
  if (!RecognizeDialogue(m_speakerRules, text)) return;
  if (IE->SetDocumentHtml(Q16(text)) < 0) ShowMessage(QStringLiteral("设置文档失败！"));
  m_modified = true;
}

// ---- Clip compression ----

void TTTSFrame::EncodeWAVResBtnClick() {
  TMessagefrm* busy = Messagefrm();
  ClipCompressionResult result;
  {
    TBusyPanelReporter reporter(busy);
    result = CompressDocumentClips(*m_resources, true, [busy](int percent) {
      busy->ShowBusy(QStringLiteral("音频压缩进度：%1%").arg(percent));
      return true;
    });
  }
  if (result == ClipCompressionResult::Done) m_modified = true;
}

// ---- Test paper ----

void TTTSFrame::PaperExportClick() {
  QString html;
  const int got = IE->GetDocumentHtml(html);
  IE->setFocus();
  if (got < 0) {
    // A paper made of nothing would replace the teacher's file with three empty sections.
    ShowMessage(QStringLiteral("获取文档失败！"));
    return;
  }
  const QString preset = m_currentFile.isEmpty()
                             ? QString()
                             : QString::fromStdString(ChangeFileExt(m_currentFile.toStdString(), ".doc"));
  const QString target = AskSaveFileName(window(), QStringLiteral("试卷分离"), preset,
                                         QtFileFilter(kPaperFilter), QStringLiteral("doc"));
  if (target.isEmpty()) return;

  TPaperExportSettings settings;
  settings.SystemResourceFolder = ImageFolder();
  settings.ScratchFolder = ScratchFolder();
  settings.HasResource = ResourcesOf(*m_resources);
  TMessagefrm* busy = Messagefrm();
  TPaperExportResult result;
  {
    TBusyPanelReporter reporter(busy);
    busy->ShowBusy(QStringLiteral("正在分离试卷，请稍候......"));
    result = ExportPaper(U16(html), target.toStdString(), settings);
  }
  if (!result.ShowFolder.empty()) ShowFolder(QString::fromStdString(result.ShowFolder));
  if (DebugMemo->isVisible()) {
    for (const QString& line :
         {QStringLiteral("QUESTION"), Q16(result.Sections.Paper), QString(), QStringLiteral("KEY"),
          Q16(result.Sections.Answers), QString(), QStringLiteral("SCRIPT"),
          Q16(result.Sections.Script), QString()}) {
      DebugMemo->appendPlainText(line);
    }
  }
}

// ---- Audio export ----

void TTTSFrame::SpeakToWavBtnClick() {
  if (m_exporting) return;
  TSpeechState& speech = Speech();
  // Told here, before the dialog; the export checks again and stays silent then.
  if (speech.CheckSpeechReady()) return;
  IE->setFocus();
  StopReading();
  m_playChunks.Clear();
  FadeShowfrm()->HideCountDown();

  const QString preset = m_currentFile.isEmpty()
                             ? QString()
                             : QString::fromStdString(ChangeFileExt(m_currentFile.toStdString(), ""));
  TimedScriptFormat timedScript = ExportTimedScript();
  const QString target = AskAudioExportTarget(window(), preset, timedScript);
  if (target.isEmpty()) return;
  SetExportTimedScript(timedScript);
  QString html;
  if (!DocumentHtmlOrTell(html)) return;
  const std::u16string script = U16(html);

  // The export runs here, on the GUI thread: the speech state belongs to this thread and is
  // not made for another. The window still repaints, because every busy text (one per chunk)
  // lets pending events run, user input excepted; closing the window waits for the end (Busy).
  TSpeechVoices voices(speech, [this](std::string_view text) { SetSpeechStatus(Q8(text)); });
  TMessagefrm* busy = Messagefrm();
  AudioExportRequest_Struct request;
  request.Html = script;
  request.Resources = m_resources.get();
  request.OutputPath = target.toStdString();
  request.Chunks = &m_playChunks;
  request.Voices = &voices;
  request.TimedScript = timedScript;
  request.ShowBusy = [busy](std::string_view text) {
    if (text.empty())
      busy->HideBusy();
    else
      busy->ShowBusy(Q8(text));
  };
  QString written;
  request.Exported = [&written](const std::string& path) {
    written = QFileInfo(QString::fromStdString(path)).absolutePath();
  };
  m_exporting = true;
  {
    TBusyPanelReporter reporter(busy);
    ExportAudio(speech, request);
  }
  m_exporting = false;
  if (!written.isEmpty()) ShowFolder(written);
}

}  // namespace vqtts
