// The frame's editing commands: marks around the selection, pauses, repeats, clips, pictures,
// styles and undo.

#include <cmath>

#include <QColorDialog>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>

#include "editor/html_text.h"
#include "editor/mark_insert.h"
#include "editor/markup.h"
#include "editor/ui/ie_common.h"
#include "shell/ui/tts_frame.h"
#include "storage/html_elements.h"
#include "support/ui/message_box.h"
#include "support/ui/qt_text.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {

namespace {

// A keyword as text inside the mark's span: what the browser would read as markup is escaped,
// and a double quote, which would end the repeat prompt early, becomes a single one.
QString KeywordText(QString keyword) {
  // The ampersand is replaced first so that the "&" inside each "&lt;" and "&gt;" added afterwards
  // is not escaped again: "a<b" becomes "a&lt;b", not "a&amp;lt;b".
  keyword.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  keyword.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  keyword.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return keyword;
}

// The picture kind of a file name's extension, or empty for any other.
std::string_view PictureKind(const QString& path) {
  // suffix() is the text after the last dot, here lowercased: "photo.JPEG" gives "jpeg" and so the
  // jpg kind, and a name with no dot gives an empty suffix and an empty kind.
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension == QLatin1String("bmp")) return kPictureBmp;
  if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")) return kPictureJpg;
  if (extension == QLatin1String("gif")) return kPictureGif;
  return {};
}

}  // namespace

// Wraps the selection's HTML between open and close with the editor's mark builder and puts the
// result at the cursor. When the selection cannot be read, nothing is inserted, yet the document
// is still flagged as modified and the editor still gets the focus back.
void TTTSFrame::InsertMark(const QString& open, const QString& close, bool bare) {
  QString selection;
  if (IE->GetSelHTML(selection)) {
    const TMarkInsertion insertion = vqtts::InsertMark(U16(selection), U16(open), U16(close), bare);
    if (insertion.Refused) {
      ShowMessage(QString::fromStdString(insertion.Message));
    } else if (!IE->AddOnPos(Q16(insertion.Html)) && IE->LastBridgeError().isEmpty()) {
      ShowMessage(kPlaceCursorFirst);
    }
  }
  m_modified = true;
  IE->setFocus();
}

// A keyword "X" gives the pair "X" and "/X" around the selection, not bare.
void TTTSFrame::MarkCommand(const QString& keyword) {
  InsertMark(keyword, QStringLiteral("/") + keyword, false);
}

void TTTSFrame::SilenceBtnClick() {
  QInputDialog box(window());
  box.setWindowTitle(QStringLiteral("停顿"));
  box.setLabelText(QStringLiteral("延迟时间(秒)："));
  // Proposes the last pause given, with one decimal: 2 shows as "2.0".
  box.setTextValue(QString::number(static_cast<double>(m_lastPauseSeconds), 'f', 1));
  box.setOkButtonText(QStringLiteral("确定"));
  box.setCancelButtonText(QStringLiteral("取消"));
  if (box.exec() != QDialog::Accepted) {
    IE->setFocus();
    return;
  }
  bool number = false;
  float seconds = box.textValue().trimmed().toFloat(&number);
  // Text that is not a number, and NaN or infinity, become 0: "abc" inserts "停顿:0.0秒" and makes 0
  // the next proposal. A negative number passes through as typed.
  if (!number || !std::isfinite(seconds)) seconds = 0.0f;
  m_lastPauseSeconds = seconds;
  // The pause has no closing half. The stored value keeps full precision, while the mark shows one
  // decimal.
  InsertMark(QStringLiteral("停顿:") + QString::number(static_cast<double>(seconds), 'f', 1) +
                 QStringLiteral("秒"),
             QString(), false);
}

void TTTSFrame::RepeatBtnClick() {
  TVQTTSRepeatfrm* dialog = VQTTSRepeatfrm();
  // The count's text is selected so that typing replaces it.
  dialog->TimesEdit->selectAll();
  dialog->TimesEdit->setFocus();
  if (dialog->exec() != QDialog::Accepted) {
    IE->setFocus();
    return;
  }
  bool number = false;
  int times = dialog->TimesEdit->text().trimmed().toInt(&number);
  // A count that is not a number becomes 0: "three" gives "重复:0".
  if (!number) times = 0;
  QString prompt = dialog->PromptEdit->text();
  prompt.replace(QLatin1Char('"'), QLatin1Char('\''));
  // Example: count 2 with the prompt Say "hi" becomes 重复:2 提示="Say 'hi'".
  const QString keyword = QStringLiteral("重复:%1 提示=\"%2\"").arg(times).arg(prompt);
  // The prompt is the teacher's text: it goes into the mark as text, never as markup, so the
  // mark is written here in its editor form rather than made from the keyword.
  const QString open = QStringLiteral("&lt;") + Q16(std::u16string(kMarkSpanOpen)) +
                       KeywordText(keyword) + Q16(std::u16string(kMarkSpanClose)) +
                       QStringLiteral("&gt;");
  QString selection;
  // Only an empty selection that was read successfully is refused here. If the read fails, the
  // code goes on to InsertMark, which then inserts nothing.
  if (IE->GetSelHTML(selection) && selection.isEmpty()) {
    ShowMessage(QString::fromUtf8(kSelectFirstText.data(),
                                  static_cast<qsizetype>(kSelectFirstText.size())));
    m_modified = true;
    IE->setFocus();
    return;
  }
  // Bare, because open is already in the editor's form; only the closing half is built from a
  // keyword.
  InsertMark(open, Q16(EditorMarkHtml(u"/重复")), true);
}

// The clip starts empty, with the PCM encoding name; its new id is written into the icon, and that
// id is how the clip editor later finds it.
QString TTTSFrame::NewClipIcon(const QString& kind) {
  auto clip = std::make_unique<ResLink_Struct>();
  clip->EncodeName = std::string(kClipPcm);
  const int id = m_resources->AddResource(std::move(clip));
  return Q16(ClipIconHtml(U16(kind), U16(QString::number(id)), U16(m_sysResPath)));
}

void TTTSFrame::AudioBtnClick() {
  // The clip exists before the mark: a mark refused for want of a selection leaves it unused.
  InsertMark(QStringLiteral("原声") + NewClipIcon(QStringLiteral("Audio")),
             QStringLiteral("/原声"), false);
}

// The icon goes in bare, with no closing mark; as with the audio button, the clip is added even if
// the insert is refused.
void TTTSFrame::MusicBtnClick() { InsertMark(NewClipIcon(QStringLiteral("Music")), QString(), true); }

void TTTSFrame::InsertImgBtnClick() {
  const QString path = AskOpenFileName(window(), QStringLiteral("插入图片"), QString(),
                                       QtFileFilter(kPictureFilter));
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) {
    IE->setFocus();
    return;
  }
  InsertPictureFile(path);
}

// True once the picture is stored and the insert has been attempted; the insert's own outcome is
// not checked. All three failures show the same message, and only a failure to store also logs the
// path and the resources' error.
bool TTTSFrame::InsertPictureFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ShowMessage(kFileReadFailed);
    IE->setFocus();
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    ShowMessage(kFileReadFailed);
    IE->setFocus();
    return false;
  }
  std::u16string element;
  // The kind is empty for any extension other than bmp, jpg, jpeg and gif, and it is passed on as
  // it is.
  if (!m_resources->AddPicture(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                               PictureKind(path), ScratchFolder(), element)) {
    AddDiagnostic(path + QStringLiteral(": ") + QString::fromStdString(m_resources->LastError));
    ShowMessage(kFileReadFailed);
    IE->setFocus();
    return false;
  }
  InsertMark(Q16(element), QString(), true);
  return true;
}

bool TTTSFrame::HasEditorDocument() {
  QString html;
  // Requires exactly 0 from the read, whereas DocumentHtmlOrTell accepts any non-negative result.
  return IE->EditorPageLoaded() && IE->GetDocumentHtml(html) == 0;
}

bool TTTSFrame::DocumentHtmlOrTell(QString& html) {
  if (IE->GetDocumentHtml(html) >= 0) return true;
  ShowMessage(QStringLiteral("获取文档失败！"));
  return false;
}

void TTTSFrame::StyleCommand(const QString& command, const QString& value) {
  // Logged only when the command fails and a bridge error text is left; the document is flagged as
  // modified even when there is no page.
  if (HasEditorDocument() && !IE->ExecCommand(command, value) && !IE->LastBridgeError().isEmpty())
    AddDiagnostic(command + QStringLiteral(": ") + IE->LastBridgeError());
  m_modified = true;
}

void TTTSFrame::FontColorClick() {
  const QColor color = QColorDialog::getColor(Qt::black, window(), QStringLiteral("字体颜色"));
  // A cancelled dialog gives an invalid colour, so no command is sent, but the modified flag is
  // still set.
  if (color.isValid()) StyleCommand(QStringLiteral("ForeColor"), TIECommon::ColorText(color));
  m_modified = true;
}

void TTTSFrame::BackColorClick() {
  const QColor color = QColorDialog::getColor(Qt::white, window(), QStringLiteral("背景颜色"));
  if (color.isValid()) StyleCommand(QStringLiteral("BackColor"), TIECommon::ColorText(color));
  m_modified = true;
}

void TTTSFrame::UndoClick() {
  // The command's result is ignored; the modified flag is set whether or not anything was undone.
  IE->ExecCommand(QStringLiteral("Undo"));
  m_modified = true;
}

void TTTSFrame::RedoClick() {
  IE->ExecCommand(QStringLiteral("Redo"));
  m_modified = true;
}

}  // namespace vqtts
