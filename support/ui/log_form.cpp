#include "support/ui/log_form.h"

#include <string>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMenuBar>
#include <QScrollBar>
#include <QWindow>

#include "Common/text_codec.h"
#include "support/ui/centre_on_owner.h"
#include "support/ui/message_box.h"

namespace vqtts {

namespace {

QPlainTextEdit* Memo(QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setMaximumBlockCount(0);
  return memo;
}

}  // namespace

TLogfrm::TLogfrm(QWidget* owner, const QString& programFolder, const QString& dataFolder)
    : QMainWindow(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("日志"));
  resize(640, 420);
  QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
  OpenItem = file->addAction(QStringLiteral("打开(&O)"), this, &TLogfrm::OpenClick);
  ClearItem = file->addAction(QStringLiteral("清空(&C)"), this, &TLogfrm::ClearClick);

  PageControl = new QTabWidget(this);
  ActiveMemo = Memo(PageControl);
  FileMemo = Memo(PageControl);
  PageControl->addTab(ActiveMemo, QStringLiteral("活动日志"));
  PageControl->addTab(FileMemo, QStringLiteral("文件日志"));
  setCentralWidget(PageControl);

  m_log = std::make_unique<TLogMsgClass>(
      std::string(kLogPrefix),
      ChooseLogFolder(programFolder.toStdString(), dataFolder.toStdString()));
  ShowTimer.setInterval(TLogMsgClass::kShowIntervalMs);
  connect(&ShowTimer, &QTimer::timeout, this, &TLogfrm::ShowTick);
  ShowTimer.start();
  FlushTimer.setInterval(TLogMsgClass::kFlushIntervalMs);
  connect(&FlushTimer, &QTimer::timeout, this, [this] { m_log->FlushTick(); });
  FlushTimer.start();

  // Where the focus goes when it leaves: to the open dialog (or, for a desktop's own dialog, out
  // of the program) while the dialog runs, or to another window.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
    // Between two windows the focus may be nowhere for a moment.
    if (focus == windowHandle() || (!focus && !m_inDialog)) return;
    m_backFromDialog = m_inDialog || (windowHandle() && focus->transientParent() == windowHandle());
  });

  CentreOnOwner(*this, owner);
}

TLogfrm::~TLogfrm() {
  ShowTimer.stop();
  FlushTimer.stop();
  m_log.reset();  // the last flush
}

QString TLogfrm::LogFolder() const { return QString::fromStdString(m_log->Folder()); }

bool TLogfrm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    // Coming back from its own dialog is not coming to the window: the file just opened stays.
    if (!m_backFromDialog) PageControl->setCurrentWidget(ActiveMemo);
    m_backFromDialog = false;
  }
  return QMainWindow::event(event);
}

void TLogfrm::ShowTick() {
  if (!m_log->ShowTick()) return;
  // The whole memo is replaced; the caret keeps its offset and the end comes into view.
  const int caret = ActiveMemo->textCursor().position();
  ActiveMemo->setPlainText(QString::fromStdString(m_log->MemoText()));
  QTextCursor cursor = ActiveMemo->textCursor();
  cursor.setPosition(
      std::min(caret, static_cast<int>(ActiveMemo->document()->characterCount()) - 1));
  ActiveMemo->setTextCursor(cursor);
  ActiveMemo->verticalScrollBar()->setValue(ActiveMemo->verticalScrollBar()->maximum());
}

void TLogfrm::OpenClick() {
  m_inDialog = true;
  const QString path = AskOpenFileName(this, QStringLiteral("打开"), LogFolder(),
                                       QtFileFilter(QStringLiteral("*.log|*.log|*.*|*.*")));
  m_inDialog = false;
  if (!path.isEmpty()) ShowLogFile(path);
}

bool TLogfrm::ShowLogFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  // The log writes UTF-8; files from elsewhere may be GBK.
  const std::string_view raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  std::u16string text;
  if (!Utf8ToUtf16(raw, text)) {
    text.clear();
    if (!GbkToUtf16(raw, text)) text = QString::fromLatin1(bytes).toStdU16String();
  }
  FileMemo->setPlainText(QString::fromStdU16String(text));
  PageControl->setCurrentWidget(FileMemo);
  return true;
}

void TLogfrm::ClearClick() {
  if (PageControl->currentWidget() == ActiveMemo) {
    m_log->ClearMemo();
    ActiveMemo->clear();
  } else {
    FileMemo->clear();
  }
}

}  // namespace vqtts
