// The frame's tools: a new window, the help document, M/W dialogue recognition, clip
// compression, the test paper and the audio export.

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include "Common/file_utils.h"
#include "Common/reporter.h"
#include "audio/clip_compression.h"
#include "editor/document_resources.h"
#include "editor/paper_export.h"
#include "shell/ui/tts_frame.h"
#include "support/ui/desktop.h"
#include "support/ui/message_box.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {

namespace {

std::u16string U16(const QString& text) { return text.toStdU16String(); }
QString Q16(const std::u16string& text) { return QString::fromStdU16String(text); }
QString Q8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline const QString kAudioFilter = QStringLiteral("*.wav|*.wav|*.mp3|*.mp3");

// While a long command shows the busy panel, what the core tells the user comes after the panel
// has gone, so that no message sits under it. Questions and messages of worker threads pass
// straight on.
class TBusyPanelReporter final : public TReporter {
 public:
  explicit TBusyPanelReporter(TMessagefrm* busy) : m_busy(busy), m_inner(&Reporter()) {
    SetReporter(this);
  }
  ~TBusyPanelReporter() override {
    SetReporter(m_inner);
    m_busy->HideBusy();
  }
  TBusyPanelReporter(const TBusyPanelReporter&) = delete;
  TBusyPanelReporter& operator=(const TBusyPanelReporter&) = delete;

  void ShowMessage(std::string_view text, std::string_view caption, MessageKind kind) override {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) m_busy->HideBusy();
    m_inner->ShowMessage(text, caption, kind);
  }
  bool Ask(std::string_view text, std::string_view caption) override {
    return m_inner->Ask(text, caption);
  }

 private:
  TMessagefrm* m_busy;
  TReporter* m_inner;
};

}  // namespace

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

void TTTSFrame::SetAudioExportRenderer(TAudioExportRenderer renderer) {
  m_audioRenderer = std::move(renderer);
  SpeakToWavBtn->setEnabled(static_cast<bool>(m_audioRenderer));
}

void TTTSFrame::SpeakToWavBtnClick() {
  if (!m_audioRenderer) return;
  if (m_audioRenderer.SpeechReady && !m_audioRenderer.SpeechReady()) return;
  IE->setFocus();
  if (m_audioRenderer.StopPlayback) m_audioRenderer.StopPlayback();
  FadeShowfrm()->HideCountDown();
  StopSpeaking();

  const QString preset = m_currentFile.isEmpty()
                             ? QString()
                             : QString::fromStdString(ChangeFileExt(m_currentFile.toStdString(), ""));
  const QString target = AskSaveFileName(window(), QStringLiteral("音频导出"), preset,
                                         QtFileFilter(kAudioFilter), QStringLiteral("wav"));
  if (target.isEmpty()) return;
  const std::string path = target.toStdString();
  // Tested without truncating: a file that cannot be replaced is kept as it is.
  if (FileExists(path) && !CanReplaceFile(path)) {
    ShowMessage(Q8(kExportTargetBusyText));
    return;
  }

  TMessagefrm* busy = Messagefrm();
  bool saved = false;
  {
    TBusyPanelReporter reporter(busy);
    busy->ShowBusy(Q8(kExportBusyText));
    QString html;
    TMemoryStream pcm;
    const bool rendered =
        IE->GetDocumentHtml(html) >= 0 &&
        m_audioRenderer.Render(U16(html), pcm, [busy](int index, int count) {
          const double percent = count > 0 ? (index + 1) * 100.0 / count : 100.0;
          busy->ShowBusy(Q8(kExportProgressText) + QString::number(percent, 'f', 0) +
                         QLatin1Char('%'));
        });
    if (!rendered) {
      Reporter().ShowMessage(kExportFailedText);
    } else {
      saved = SaveExportedAudio(path, pcm.Data(),
                                [busy](std::string_view text) { busy->ShowBusy(Q8(text)); });
    }
  }
  if (saved) ShowFolder(QFileInfo(target).absolutePath());
}

}  // namespace vqtts
