// Walks through the program's windows and photographs the screen at each step with ImageMagick's
// `import -window root`:
//   vqtts_tour OUTPUT_FOLDER
// Run it under Xvfb with a window manager (scripts/screenshots does), with XDG_DATA_HOME and
// XDG_RUNTIME_DIR pointing at scratch folders: it installs the sample pack there.

#include <functional>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QInputDialog>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>

#include "Common/file_utils.h"
#include "audio/audio_compress.h"
#include "audio/device_null.h"
#include "audio/sound_engine.h"
#include "audio/ui/clip_editors.h"
#include "audio/ui/sound_play_panel_frame.h"
#include "editor/ui/ie_common.h"
#include "shell/data_folder.h"
#include "shell/instance_lock.h"
#include "shell/ui/application.h"
#include "shell/ui/demo_pack_form.h"
#include "shell/ui/main_window.h"
#include "shell/ui/tts_frame.h"
#include "support/ui/desktop.h"
#include "support/ui/log_form.h"
#include "support/ui/message_box.h"
#include "support/ui/qt_reporter.h"
#include "support/ui/small_dialogs.h"

namespace {

using namespace vqtts;

QString g_output;
QWidget* g_window = nullptr;  // the pictures show the main window's part of the screen

void Pump(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool WaitFor(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void Shot(const QString& name) {
  Pump(600);
  const QString file = g_output + QLatin1Char('/') + name + QStringLiteral(".png");
  QStringList arguments{QStringLiteral("-window"), QStringLiteral("root")};
  if (g_window) {
    // The frame geometry includes the title bar the window manager draws.
    const QRect area =
        g_window->frameGeometry().adjusted(-2, -2, 2, 2).intersected(QRect(0, 0, 4096, 4096));
    arguments << QStringLiteral("-crop")
              << QStringLiteral("%1x%2+%3+%4")
                     .arg(area.width())
                     .arg(area.height())
                     .arg(area.x())
                     .arg(area.y());
  }
  arguments << file;
  QProcess::execute(QStringLiteral("import"), arguments);
  qInfo("%s", qPrintable(file));
}

// Opens a modal window, photographs it once it is up and closes it.
void ShotModal(const QString& name, const std::function<void()>& open) {
  QTimer::singleShot(0, [name] {
    WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
    Shot(name);
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  open();
}

// The largest sample document under folder.
QString LargestSample(const QString& folder) {
  std::vector<std::string> files;
  FindFiles(folder.toStdString() + "/*.vqtts", files, true);
  QString largest;
  for (const std::string& file : files) {
    const QString path = QString::fromStdString(file);
    if (largest.isEmpty() || QFileInfo(path).size() > QFileInfo(largest).size()) largest = path;
  }
  return largest;
}

// Opens a sample document under the sample folder demo from the sample tree, as a teacher would.
void OpenFromTree(TTTSFrame* frame, const QString& demo, const QString& sample) {
  const std::string relative = QDir(demo).relativeFilePath(sample).toStdString();
  const std::string folderName = relative.substr(0, relative.find('/'));
  for (const auto& folder : frame->SampleTree().Top().Children) {
    if (folder->Text != folderName) continue;
    QTreeWidgetItem* item = frame->TreeItem(*folder);
    frame->DemoTreeView->setCurrentItem(item);
    frame->DemoTreeViewClick(item);
    for (int i = 0; i < item->childCount(); ++i) {
      if (sample.endsWith(item->child(i)->text(0)))
        frame->DemoTreeView->setCurrentItem(item->child(i));
    }
  }
}

// The range (absolute editor positions) of text at or after from; (0, 0) when it is not there.
std::pair<int, int> Find(TTTSFrame* frame, const QString& text, int from) {
  QString range;
  int left = 0;
  int right = 0;
  if (!frame->IE->FindTextNoSel(from, text, range) || !TIECommon::ParseRange(range, left, right) ||
      left == right)
    return {0, 0};
  return {from + left, from + right};
}

void SelectRange(TTTSFrame* frame, std::pair<int, int> range) {
  frame->IE->SetSavedRange(range.first, range.second);
  frame->IE->SetCurRangePos();
}

// Answers the next modal window with answer, after photographing it when name is not empty.
// Polled rather than waited for: the command that opens the window may itself run nested event
// loops (the editor's script calls) before it gets there.
void WhenModalShows(const QString& name, std::function<void(QWidget*)> answer) {
  auto* poll = new QTimer;
  poll->setInterval(50);
  QObject::connect(poll, &QTimer::timeout, [poll, name, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    if (!name.isEmpty()) Shot(name);
    answer(modal);
  });
  poll->start();
}

// A script with every kind of mark, made the way a teacher makes it: text typed (here set),
// then each passage selected and marked with the tool bar, the menus and M/W recognition.
void WriteMarkedScript(TTTSFrame* frame, const QString& pictureFile) {
  frame->IE->SetDocumentHtml(QStringLiteral(
      "<p>第一节：听下面一段对话，回答第1小题。</p>"
      "<p>1. Where is the man going? A. To the station. B. To the bank. C. To the library.</p>"
      "<p>答：C</p>"
      "<p>M: Excuse me, how can I get to the library?</p>"
      "<p>W: Go straight on and turn left at the second crossing.</p>"
      "<p>Good morning, class. Good afternoon, Mr. Smith.</p>"
      "<p>第二节：听独白。现在你有五秒钟的时间阅读题目。</p>"
      "<p>The train to Shanghai leaves at 8:30 from platform 3.</p>"
      "<p>Attention please. Flight CA1501 is now boarding at gate 12.</p>"
      "<p>（片尾音乐）看图回答：</p>"
      "<p>读法：BOOK record record fast Wow 1998 110 3/4 2.5 5/20/2024 20/5/2024 2024/5/20 "
      "8:30 2024-05 05-2024 20/5 5/20 2024</p>"));
  auto item = [frame](QMenu* menu, const QString& caption) {
    std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
      for (QAction* a : m->actions()) {
        if (a->text() == caption) return a;
        if (a->menu())
          if (QAction* found = find(a->menu())) return found;
      }
      return nullptr;
    };
    return find(menu);
  };
  auto mark = [frame](std::pair<int, int> range, const std::function<void()>& command) {
    if (range.first == range.second) return;
    SelectRange(frame, range);
    command();
  };
  // M/W recognition first: it works on the whole text.
  frame->MWItem->trigger();
  // Blocks, from the end backwards so that earlier positions stay valid.
  const auto special = Find(frame, QStringLiteral("BOOK"), 0).first;
  const char* readings[][2] = {
      {"2024", "年"},          {"5/20", "月日"},        {"20/5", "日月"},
      {"05-2024", "月年"},     {"2024-05", "年月"},     {"8:30", "时间"},
      {"2024/5/20", "年月日"}, {"20/5/2024", "日月年"}, {"5/20/2024", "月日年"},
      {"2.5", "小数(&D)"},     {"3/4", "分数(&F)"},     {"110", "数字(&N)"},
      {"1998", "整数(&I)"},    {"Wow", "感叹词(&I)"},   {"fast", "修饰词(&M)"},
      {"record", "动词(&V)"},  {"record", "名词(&N)"},  {"BOOK", "拼读"}};
  // Each reading is the last occurrence of its text before the one marked after it.
  int end = Find(frame, QStringLiteral("读法"), 0).first + 300;
  for (const auto& [text, caption] : readings) {
    std::pair<int, int> last{0, 0};
    for (auto r = Find(frame, QString::fromUtf8(text), special);
         r.first != r.second && r.second <= end; r = Find(frame, QString::fromUtf8(text), r.second))
      last = r;
    QAction* action = item(frame->SpecialMarkMenu, QString::fromUtf8(caption));
    mark(last, [action] { action->trigger(); });
    end = last.first;
  }
  // The music at the start of its line, the picture at the end.
  const auto music = Find(frame, QStringLiteral("（片尾音乐）"), 0);
  frame->IE->SetCurPos(Find(frame, QStringLiteral("看图回答："), 0).second);
  frame->InsertPictureFile(pictureFile);
  frame->IE->SetCurPos(music.first);
  frame->MusicBtnClick();
  mark(
      Find(frame, QStringLiteral("Attention please. Flight CA1501 is now boarding at gate 12."), 0),
      [frame] { frame->AudioBtnClick(); });
  WhenModalShows(QStringLiteral("repeat-dialog"), [](QWidget*) {
    VQTTSRepeatfrm()->TimesEdit->setText(QStringLiteral("1"));
    VQTTSRepeatfrm()->PromptEdit->setText(QStringLiteral("Now listen again."));
    VQTTSRepeatfrm()->accept();
  });
  VQTTSRepeatfrm()->TimesEdit->setText(QStringLiteral("1"));
  VQTTSRepeatfrm()->PromptEdit->setText(QStringLiteral("Now listen again."));
  mark(Find(frame, QStringLiteral("The train to Shanghai leaves at 8:30 from platform 3."), 0),
       [frame] { frame->RepeatBtnClick(); });
  frame->IE->SetCurPos(Find(frame, QStringLiteral("阅读题目。"), 0).second);
  WhenModalShows(QStringLiteral("pause-prompt"), [](QWidget* modal) {
    if (auto* box = qobject_cast<QInputDialog*>(modal)) {
      box->setTextValue(QStringLiteral("5.0"));
      box->accept();
    }
  });
  frame->SilenceBtnClick();
  mark(Find(frame, QStringLiteral("现在你有五秒钟的时间阅读题目。"), 0),
       [frame, item] { item(frame->FemaleMenu, QStringLiteral("中文 女声"))->trigger(); });
  mark(Find(frame, QStringLiteral("第二节：听独白。"), 0),
       [frame, item] { item(frame->MaleMenu, QStringLiteral("中文 男声"))->trigger(); });
  mark(Find(frame, QStringLiteral("Good afternoon, Mr. Smith."), 0),
       [frame, item] { item(frame->FemaleMenu, QStringLiteral("美语 女声"))->trigger(); });
  mark(Find(frame, QStringLiteral("Good morning, class."), 0),
       [frame, item] { item(frame->MaleMenu, QStringLiteral("美语 男声"))->trigger(); });
  const auto answer = Find(frame, QStringLiteral("答：C"), 0);
  mark({answer.second - 1, answer.second},
       [frame, item] { item(frame->QueMarkMenu, QStringLiteral("答案(&K)"))->trigger(); });
  mark(Find(frame,
            QStringLiteral(
                "1. Where is the man going? A. To the station. B. To the bank. C. To the library."),
            0),
       [frame, item] { item(frame->QueMarkMenu, QStringLiteral("试题(&Q)"))->trigger(); });
  mark(Find(frame, QStringLiteral("第一节：听下面一段对话，回答第1小题。"), 0),
       [frame, item] { item(frame->SpecialMarkMenu, QStringLiteral("注释"))->trigger(); });
  frame->IE->SetCurPos(0);
}

// A picture for a listening question: a clock at half past eight.
QString ClockPicture(const QString& folder) {
  QImage image(96, 96, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x37, 0x47, 0x4F), 4));
  painter.drawEllipse(QPoint(48, 48), 42, 42);
  for (int hour = 0; hour < 12; ++hour) {
    painter.save();
    painter.translate(48, 48);
    painter.rotate(hour * 30.0);
    painter.drawLine(0, -36, 0, -30);
    painter.restore();
  }
  painter.setPen(QPen(QColor(0xC6, 0x28, 0x28), 4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPoint(48, 48), QPoint(48, 78));  // minutes: half past
  painter.translate(48, 48);
  painter.rotate(255.0);  // hours: between eight and nine
  painter.drawLine(0, 0, 0, -22);
  painter.end();
  const QString path = folder + QStringLiteral("/clock.jpg");
  image.save(path, "JPEG", 92);
  return path;
}

// The clip editor in its three modes on the sample clips, as a teacher opens it: a double-click
// on the clip icon of the original-sound sample, the music sample with a piece from the library,
// and the picker of "插入".
void PhotographClipEditor(TVQTTSfrm* window) {
  TTTSFrame* frame = window->Frame();
  window->resize(1016, 700);
  frame->SetViewMode(kViewModeApp);
  const QString demo = window->DataFolder() + QStringLiteral("Demo/06 原声与音乐/");
  auto libraryItem = [](TVQTTSAudiofrm* editor, const QString& name) {
    const QList<QTreeWidgetItem*> found =
        editor->TreeView->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty()) editor->TreeViewDblClick(found.first());
  };

  if (frame->OpenDocument(demo + QStringLiteral("原声片段.vqtts"))) {
    WhenModalShows(QString(), [libraryItem](QWidget*) {
      TVQTTSAudiofrm* editor = VQTTSAudiofrm();
      WaitFor([editor] { return editor->TextShown(); }, 10000);
      editor->Model().SetSelection(1.2, 2.6);
      editor->Model().SetCurSec(1.2);
      editor->Model().SetActiveMarker(ClipMarker::SelEnd);
      editor->RedrawView();
      Shot(QStringLiteral("clip-editor-transcript"));
      WhenModalShows(QString(), [libraryItem](QWidget*) {
        libraryItem(VQTTSInsertAudiofrm(), QStringLiteral("提问铃声.wav"));
        VQTTSInsertAudiofrm()->Model().SetSelection(0.0, 0.6);
        VQTTSInsertAudiofrm()->RedrawView();
        Shot(QStringLiteral("clip-editor-insert"));
        VQTTSInsertAudiofrm()->reject();
      });
      editor->InsertAudioBtn->click();
      editor->reject();
    });
    frame->EditAudioClip(QStringLiteral("1"));
    WaitFor([] { return VQTTSAudiofrm()->isVisible(); }, 10000);
    WaitFor([] { return !VQTTSAudiofrm()->isVisible(); }, 60000);
  }

  if (frame->OpenDocument(demo + QStringLiteral("背景音乐.vqtts"))) {
    WhenModalShows(QString(), [libraryItem](QWidget*) {
      TVQTTSAudiofrm* editor = VQTTSAudiofrm();
      libraryItem(editor, QStringLiteral("轻柔间奏.wav"));
      editor->Model().SetSelection(4.0, 5.5);
      editor->Model().SetCurSec(4.0);
      editor->RedrawView();
      Shot(QStringLiteral("clip-editor-music"));
      editor->reject();
    });
    frame->EditMusicClip(QStringLiteral("2"));
    WaitFor([] { return VQTTSAudiofrm()->isVisible(); }, 10000);
    WaitFor([] { return !VQTTSAudiofrm()->isVisible(); }, 60000);
  }
  frame->SetModified(false);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  if (argc < 2) {
    qWarning("usage: vqtts_tour OUTPUT_FOLDER");
    return 2;
  }
  g_output = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(g_output);
  // The program's sound engine on the null sound device (nothing sounds while the tour
  // photographs) with the driver just built; the clip player and the clip editors play through
  // it. Made before the reporter is the boxes': a codec missing here is no picture.
  qputenv("VQTTS_AUDIO", "null");
  CodecLocations_Struct codec;
  codec.LocalDriver = VQTTS_PROGRAM_DIR "/l3codecp.acm";
  TSound sound(std::make_unique<TNullAudioBackend>(), false,
               std::make_unique<audiocompress>(codec));
  SetProgramSound(&sound);
  TQtReporter reporter;
  SetReporter(&reporter);

  ShellSetup_Struct setup;
  setup.ProgramPath = QStringLiteral(VQTTS_PROGRAM_DIR "/VQTTS");
  setup.ProgramFolder = QStringLiteral(VQTTS_PROGRAM_DIR);
  setup.DataHome = QString::fromStdString(UserDataHome());
  setup.LockFolder = QString::fromStdString(InstanceLockFolder());
  setup.CodecReady = [] { return true; };
  auto window = std::make_unique<TVQTTSfrm>(setup);
  reporter.SetParent(window.get());
  CreateSmallDialogs(window.get());
  CreateClipEditors(window.get(), sound);
  SetClipEditorsMusicFolder(window->DataFolder() + QStringLiteral("SysRes/Music/"));
  window->show();
  window->activateWindow();
  g_window = window.get();
  window->FirstActivation();
  TTTSFrame* frame = window->Frame();
  WaitFor([&] { return frame->IE->EditorPageLoaded() && frame->SideBrowserOpen(); }, 30000);

  // The largest sample, opened from the tree as a teacher would.
  OpenFromTree(frame, window->DataFolder() + QStringLiteral("Demo"),
               LargestSample(window->DataFolder() + QStringLiteral("Demo")));
  Pump(1500);
  Shot(QStringLiteral("main-window"));

  // A dialogue read aloud, photographed while a word is selected as it is spoken.
  int followed = 0;
  const auto counting =
      QObject::connect(frame, &TTTSFrame::WordFollowed, [&followed](const QString&, bool selected) {
        if (selected) ++followed;
      });
  OpenFromTree(frame, window->DataFolder() + QStringLiteral("Demo"),
               window->DataFolder() + QStringLiteral("Demo/02 长对话/图书馆借书.vqtts"));
  frame->IE->SetCurPos(0);
  frame->SpeakBtnPress();
  WaitFor([&followed] { return followed >= 14; }, 30000);
  Shot(QStringLiteral("read-aloud"));
  frame->SpeakBtnPress();
  QObject::disconnect(counting);
  // A price read as words ("fifteen dollars and fifty cents"): the page selects it as written.
  frame->IE->SetDocumentHtml(QStringLiteral(
      "<p>&lt;<span class=\"LM\">男</span>&gt;The 10:30 train has gone. The next one leaves at "
      "11:00 a.m. and a ticket is $15.50, Ms. Green.&lt;<span class=\"LM\">/男</span>&gt;</p>"));
  bool atPrice = false;
  const auto pricing = QObject::connect(frame, &TTTSFrame::WordFollowed,
                                        [&atPrice](const QString& word, bool selected) {
                                          if (selected && word == QStringLiteral("$15.50"))
                                            atPrice = true;
                                        });
  frame->IE->SetCurPos(0);
  frame->SpeakBtnPress();
  WaitFor([&atPrice] { return atPrice; }, 30000);
  Shot(QStringLiteral("read-aloud-price"));
  frame->SpeakBtnPress();
  QObject::disconnect(pricing);
  frame->SetModified(false);
  // A sample with a recorded clip: the clip plays in the player at the bottom.
  const QString clipSample =
      window->DataFolder() + QStringLiteral("Demo/06 原声与音乐/原声片段.vqtts");
  OpenFromTree(frame, window->DataFolder() + QStringLiteral("Demo"), clipSample);
  frame->IE->SetCurPos(0);
  frame->SpeakBtnPress();
  WaitFor([frame] { return frame->PlayPanel && frame->PlayPanel->Model().ShowsPauseGlyph(); },
          30000);
  Pump(1200);
  Shot(QStringLiteral("play-panel"));
  frame->StopReading();

  const QPoint inEditor = frame->IE->mapToGlobal(QPoint(160, 120));
  frame->PopupMenu->popup(inEditor);
  Pump(300);
  if (QAction* style = frame->PopupMenu->actions().value(3))
    frame->PopupMenu->setActiveAction(style);
  Shot(QStringLiteral("popup-menu"));
  frame->PopupMenu->hide();

  QTimer::singleShot(0, [frame] {
    WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
    if (QAction* dates = frame->SpecialMarkMenu->actions().value(4))
      frame->SpecialMarkMenu->setActiveAction(dates);
    Shot(QStringLiteral("special-mark-menu"));
    frame->SpecialMarkMenu->hide();
  });
  frame->SpecialMark->showMenu();

  Messagefrm()->ShowBusy(QStringLiteral("正在打开文件，请稍候......"));
  Shot(QStringLiteral("busy-panel"));
  Messagefrm()->HideBusy();

  FadeShowfrm()->ShowCountDown(80, 5);
  Pump(1200);
  Shot(QStringLiteral("countdown"));
  FadeShowfrm()->HideCountDown();

  TDemoPackUpdatefrm* pack = window->DemoPackUpdatefrm();
  pack->FileProgress->setValue(42);
  pack->CompressProgress->setValue(75);
  pack->move(window->geometry().center() - QPoint(pack->width() / 2, pack->height() / 2));
  pack->show();
  Shot(QStringLiteral("sample-pack-progress"));
  pack->hide();

  ShotModal(QStringLiteral("single-input"), [] {
    float value = 110;
    SingleInputfrm()->InputFloat(QStringLiteral("声音增幅"), QStringLiteral("百分比(%)"), 100, 2,
                                 value);
  });
  VQTTSRepeatfrm()->TimesEdit->setText(QStringLiteral("2"));
  VQTTSRepeatfrm()->PromptEdit->setText(QStringLiteral("Now listen again."));
  ShotModal(QStringLiteral("repeat-settings"), [] { VQTTSRepeatfrm()->exec(); });
  ShotModal(QStringLiteral("voices-missing"), [] { TTSErrorPromptfrm()->exec(); });
  ShotModal(QStringLiteral("float-input-error"), [&] {
    ShowMessageBox(window.get(), kFloatInputError, kPromptCaption, TMessageButtons::Ok,
                   QMessageBox::Warning);
  });
  frame->SetModified(true);
  ShotModal(QStringLiteral("save-question"), [&] { frame->ConfirmSave(); });
  ShotModal(QStringLiteral("upgrade-question"), [&] {
    ShowMessageBox(window.get(), QStringLiteral("非听力生成器最新文件格式，是否尝试升级？"),
                   kPromptCaption, TMessageButtons::YesNo, QMessageBox::Question);
  });
  frame->SetModified(false);

  auto* log = new TLogfrm(window.get(), QStringLiteral(VQTTS_PROGRAM_DIR), window->DataFolder());
  window->SetLogWindow(log);
  frame->AddDiagnostic(QStringLiteral("样卷库已安装：") + window->DataFolder() +
                       QStringLiteral("Demo/"));
  frame->AddDiagnostic(QStringLiteral("clip Audio 9: no such clip"));
  log->Add("[FATAL]Log File Save Error:/opt/vqtts/Logs/Ravotine261212.log");
  log->ShowTick();
  log->move(window->geometry().center() - QPoint(log->width() / 2, log->height() / 2));
  log->show();
  Shot(QStringLiteral("log-window"));
  log->hide();

  // A script with every kind of mark, made with the commands, in the wide editor.
  frame->SetViewMode(kViewModeDoc);
  // Wide enough that the marks read as a script, not as a column.
  window->resize(1240, 740);
  WriteMarkedScript(frame, ClockPicture(g_output));
  QFile::remove(g_output + QStringLiteral("/clock.jpg"));
  frame->SetModified(false);
  Pump(800);
  Shot(QStringLiteral("marks-script"));
  // The tools of the editor's menu.
  frame->PopupMenu->popup(frame->IE->mapToGlobal(QPoint(520, 160)));
  Pump(300);
  if (QAction* tools = frame->PopupMenu->actions().value(4)) {
    frame->PopupMenu->setActiveAction(tools);
    Pump(300);
    if (tools->menu()) tools->menu()->setActiveAction(frame->MWItem);
  }
  Shot(QStringLiteral("tools-menu"));
  frame->PopupMenu->hide();

  // That script exported as audio, photographed while it renders: the window still paints.
  const QString exported = g_output + QStringLiteral("/marks-script.wav");
  SetFileDialogHook([&exported](const FileDialogRequest_Struct&) { return exported; });
  SetMessageBoxHook([](const MessageRequest_Struct&) { return TMessageAnswer::Ok; });
  SetDesktopOpenHook([](const QUrl&) { return true; });
  bool exportShot = false;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&exportShot] {
    if (exportShot || !Messagefrm()->isVisible() ||
        !Messagefrm()->Panel->text().startsWith(QStringLiteral("语段导出进度")))
      return;
    exportShot = true;
    Shot(QStringLiteral("audio-export-progress"));
  });
  watch.start();
  frame->SpeakToWavBtnClick();
  watch.stop();

  // A passage the engine cannot speak (a voice block inside another): the export stops, names
  // the passage and leaves the file it made before as it was.
  frame->IE->SetDocumentHtml(QStringLiteral(
      "<p>Good morning, everyone.</p><p>&lt;<span class=\"LM\">男</span>&gt;Do you want some "
      "tea? &lt;<span class=\"LM\">女</span>&gt;Yes, please.&lt;<span "
      "class=\"LM\">/男</span>&gt;&lt;<span class=\"LM\">/女</span>&gt;</p>"));
  SetMessageBoxHook(nullptr);
  WhenModalShows(QStringLiteral("audio-export-refused"), [](QWidget* refused) {
    refused->close();
    WhenModalShows(QString(), [](QWidget* failed) { failed->close(); });
  });
  frame->SpeakToWavBtnClick();
  frame->SetModified(false);
  SetFileDialogHook(nullptr);
  SetDesktopOpenHook(nullptr);
  QFile::remove(exported);

  PhotographClipEditor(window.get());

  g_window = nullptr;
  DestroyClipEditors();
  window.reset();
  SetProgramSound(nullptr);
  DestroySmallDialogs();
  SetReporter(nullptr);
  return 0;
}
