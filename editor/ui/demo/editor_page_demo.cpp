// Shows the editor page with a sample script in a window, to look at it by hand:
//   editor_page_demo [--quit-after MILLISECONDS]
// Double-clicking a clip icon, right-clicking and typing show what reaches the program in the
// line at the bottom. After loading it selects the word "Tom" as read-aloud tracking would.

#include <memory>

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "editor/ui/editor_call_handler.h"
#include "editor/ui/editor_view.h"

namespace {

// Shows every returned page call in the bottom label. It answers "1" to JudgeRange and an empty
// text to the rest, and keeps the base class's do-nothing OnEditorCallNoRet.
class TShowCalls : public vqtts::TEditorCallHandler {
 public:
  explicit TShowCalls(QLabel* label) : m_label(label) {}
  QString OnEditorCall(const QString& type, const QString& content) override {
    m_label->setText(QStringLiteral("页面调用：%1 %2").arg(type, content));
    return type == QLatin1String("JudgeRange") ? QStringLiteral("1") : QString();
  }

 private:
  // Not owned: the label is a child of the window.
  QLabel* m_label;
};

// A small square icon with a letter, standing in for the data folder's clip icons.
void WriteIcon(const QString& path, const QColor& color, const QString& letter) {
  // The file name ends in ".gif", but save is given "PNG", so that argument decides the format.
  QPixmap pixmap(18, 18);
  pixmap.fill(color);
  QPainter painter(&pixmap);
  painter.setPen(Qt::white);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, letter);
  painter.end();
  pixmap.save(path, "PNG");
}

// Builds a typed mark as the editor shows it, for example Mark("男") gives &lt;<span
// class="LM">男</span>&gt;.
QString Mark(const QString& keyword) {
  return QStringLiteral("&lt;<span class=\"LM\">") + keyword + QStringLiteral("</span>&gt;");
}

// The sample script uses paired marks, a pause, a question and its answer, and two clip icons.
// Their ondblclick attributes call window.external.iecall with "Audio" / "1" and "Music" / "2",
// which IsDocumentedCall accepts.
QString SampleHtml(const QString& folder) {
  const QString audio = folder + QStringLiteral("/audio.gif");
  const QString music = folder + QStringLiteral("/music.gif");
  return QStringLiteral("<p>") + Mark(QStringLiteral("中女")) +
         QStringLiteral("第一节：听下面一段对话，回答问题。") + Mark(QStringLiteral("/中女")) +
         QStringLiteral("</p><p>") + Mark(QStringLiteral("停顿:1.5秒")) + QStringLiteral("</p><p>") +
         Mark(QStringLiteral("男")) + QStringLiteral("Hi, Tom. Where are you going?") +
         Mark(QStringLiteral("/男")) + QStringLiteral("<br>") + Mark(QStringLiteral("女")) +
         QStringLiteral("To the library. I have an exam on ") + Mark(QStringLiteral("月日")) +
         QStringLiteral("May 5") + Mark(QStringLiteral("/月日")) + QStringLiteral(".") +
         Mark(QStringLiteral("/女")) + QStringLiteral("</p><p>&lt;<span class=\"LM\">原声<img src=\"") +
         audio + QStringLiteral("\" name=\"audioimg_1\" ondblclick=window.external.iecall(\"Audio\",\"1\")>") +
         QStringLiteral("</span>&gt;Good morning, everyone.") + Mark(QStringLiteral("/原声")) +
         QStringLiteral(" <img src=\"") + music +
         QStringLiteral("\" name=\"musicimg_2\" ondblclick=window.external.iecall(\"Music\",\"2\")></p><p>") +
         Mark(QStringLiteral("试题")) + QStringLiteral("1. Where is Tom going? A. Library B. Park") +
         Mark(QStringLiteral("/试题")) + QStringLiteral("</p><p>") + Mark(QStringLiteral("答案")) +
         QStringLiteral("A") + Mark(QStringLiteral("/答案")) + QStringLiteral("</p>");
}

}  // namespace

int main(int argc, char** argv) {
  // Qt WebEngine needs shared OpenGL contexts, and Qt requires the attribute to be set before the
  // QApplication is built.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  int quitAfter = 0;
  const QStringList args = app.arguments();
  const qsizetype at = args.indexOf(QStringLiteral("--quit-after"));
  // A missing or non-numeric value leaves quitAfter at 0, because toInt gives 0, and then the
  // window stays until it is closed.
  if (at >= 0 && at + 1 < args.size()) quitAfter = args[at + 1].toInt();

  // The folder and its icons are removed when icons goes out of scope at the end of main.
  QTemporaryDir icons;
  WriteIcon(icons.filePath(QStringLiteral("audio.gif")), QColor(0, 120, 60), QStringLiteral("原"));
  WriteIcon(icons.filePath(QStringLiteral("music.gif")), QColor(150, 40, 120), QStringLiteral("乐"));

  QWidget window;
  window.setWindowTitle(QStringLiteral("编辑页 - VQTTS"));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* editor = new vqtts::TEditorView(&window);
  auto* line = new QLabel(QStringLiteral("加载中……"), &window);
  layout->addWidget(editor, 1);
  layout->addWidget(line);
  TShowCalls handler(line);
  editor->SetCallHandler(&handler);
  QMenu menu;
  menu.addAction(QStringLiteral("剪切"));
  menu.addAction(QStringLiteral("复制"));
  menu.addAction(QStringLiteral("粘贴"));
  editor->SetPopupMenu(&menu);

  // DocumentComplete is emitted from inside the view's page-ready delivery, where RunScriptAndWait
  // refuses calls (m_deliveries > 0). The zero-delay timer moves the loading and finding out of
  // that delivery.
  QObject::connect(editor, &vqtts::TEditorView::DocumentComplete, &window, [&] {
    QTimer::singleShot(0, &window, [&] {
      editor->SetDocumentHtml(SampleHtml(icons.path()));
      // Puts the caret at the document start so that the find begins there.
      editor->SetCurPos(0);
      QString found;
      // With judgeRange true, FindText first asks the handler's JudgeRange, which answers "1"
      // here, and hands that answer to the page along with the find.
      editor->FindText(QStringLiteral("Tom"), true, found);
      int left = 0;
      // If the call fails, left stays 0.
      editor->GetCurPos(left);
      line->setText(QStringLiteral("“Tom” 已选中：%1（光标位置 %2）").arg(found).arg(left));
    });
  });

  window.resize(760, 420);
  window.show();
  // Quits only when --quit-after gave a positive number.
  if (quitAfter > 0) QTimer::singleShot(quitAfter, &app, &QApplication::quit);
  return app.exec();
}
