// Where the script's passages fall in its recording: the durations before an export ("时长")
// and the export dialog's remembered choice of a timed listening script.

#include <QCoreApplication>

#include "audio/export_duration.h"
#include "shell/data_folder.h"
#include "shell/ui/audio_export_dialog.h"
#include "shell/ui/busy_panel_reporter.h"
#include "shell/ui/durations_dialog.h"
#include "shell/ui/tts_frame.h"
#include "support/ui/qt_text.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {
namespace {

QString OptionsFile(const QString& dataFolder) {
  if (dataFolder.isEmpty()) return QString();
  QString folder = dataFolder;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + QString::fromUtf8(kOptionsFileName.data(),
                                    static_cast<qsizetype>(kOptionsFileName.size()));
}

}  // namespace

TimedScriptFormat TTTSFrame::ExportTimedScript() const {
  return LoadTimedScriptChoice(OptionsFile(m_dataFolder));
}

void TTTSFrame::SetExportTimedScript(TimedScriptFormat format) {
  SaveTimedScriptChoice(OptionsFile(m_dataFolder), format);
}

TDurationsfrm* TTTSFrame::Durationsfrm() {
  if (m_durations == nullptr) m_durations = new TDurationsfrm(this);
  return m_durations;
}

void TTTSFrame::DurationClick() {
  if (m_exporting) return;
  TSpeechState& speech = Speech();
  if (speech.CheckSpeechReady()) return;
  StopReading();
  QString html;
  if (!DocumentHtmlOrTell(html)) return;
  const std::u16string script = U16(html);

  // Rendered here, on the GUI thread, as the export is (the speech state is this thread's);
  // the busy panel's progress lets the window repaint.
  TSpeechVoices voices(speech, [this](std::string_view text) { SetSpeechStatus(Q8(text)); });
  TMessagefrm* busy = Messagefrm();
  DurationRequest_Struct request;
  request.Html = script;
  request.Resources = m_resources.get();
  request.Voices = &voices;
  request.Progress = [busy](int percent) {
    busy->ShowBusy(QStringLiteral("正在计算时长：%1%").arg(percent));
    return true;
  };
  _ExportDuration_Struct duration;
  DurationResult result;
  m_exporting = true;
  {
    TBusyPanelReporter reporter(busy);
    busy->ShowBusy(QStringLiteral("正在计算时长，请稍候......"));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    result = MeasureExport(speech, request, duration);
  }
  m_exporting = false;
  if (result != DurationResult::Measured) return;
  const QString total = QString::fromStdString(DurationText(duration.TotalSamples));
  DurationBtn->setText(QStringLiteral("时长 ") + total);
  DurationBtn->setToolTip(QStringLiteral("上次计算时文稿的导出时长；点击重新计算"));
  TDurationsfrm* form = Durationsfrm();
  form->Show(duration);
  form->show();
  form->raise();
  form->activateWindow();
}

}  // namespace vqtts
