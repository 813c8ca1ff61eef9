#include "editor/ui/editor_view.h"

#include <memory>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMimeData>
#include <QVariantMap>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include "Common/file_utils.h"
#include "editor/ui/browser_external.h"
#include "editor/ui/editor_call_handler.h"
#include "editor/ui/ie_common.h"
#include "storage/plain_text_document.h"

// The page lives in a static library, whose resource registration the linker would drop.
static void InitEditorPageResource() { Q_INIT_RESOURCE(editor_page); }

namespace vqtts {

namespace {

constexpr const char* kPageResource = ":/editor/page/editor.html";

// EditDiv as the document's element list gives it: the first div whose name and id are both
// "EditDiv", compared without case.
constexpr const char* kFindEditDiv =
    "(function(){var all=document.getElementsByTagName('*');"
    "for(var i=0;i<all.length;i++){var e=all[i];"
    "if(String(e.tagName).toLowerCase()==='div'"
    "&&String(e.getAttribute('name')||'').toLowerCase()==='editdiv'"
    "&&String(e.id||'').toLowerCase()==='editdiv')return e;}return null;})()";

// A JavaScript literal for any text: JSON string syntax, which JavaScript reads the same.
QString JsString(const QString& text) {
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString JsArguments(const QVariantList& args) {
  return QString::fromUtf8(
      QJsonDocument(QJsonArray::fromVariantList(args)).toJson(QJsonDocument::Compact));
}

}  // namespace

// Keeps the editor where it is: the page only ever shows what the program loads into it, so a
// dropped file or a link cannot navigate the document away.
class TEditorPage : public QWebEnginePage {
 public:
  explicit TEditorPage(QObject* parent) : QWebEnginePage(parent) {
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_allowNavigation = false; });
  }
  void AllowNavigation() { m_allowNavigation = true; }

 protected:
  // The clip icons carry their double-click attribute for the file format; the page's policy
  // refuses to run it at every double-click, which is no news.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override {
    if (message.startsWith(QLatin1String("Refused to execute inline event handler"))) return;
    QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
  }

  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    (void)url;
    (void)type;
    return !isMainFrame || m_allowNavigation;
  }

 private:
  bool m_allowNavigation = false;
};

TEditorView::TEditorView(QWidget* parent)
    : QWebEngineView(parent), m_baseUrl(QStringLiteral("file:///")) {
  InitEditorPageResource();
  m_page = new TEditorPage(this);
  setPage(m_page);
  QWebEngineSettings* settings = m_page->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);

  m_external = new TBrowserExternal(this);
  m_external->SetCall([this](const QString& type, const QString& content) {
    ++m_deliveries;
    const QString answer = OnPageCall(type, content);
    --m_deliveries;
    return answer;
  });
  m_external->SetCallNoRet([this](const QString& type, const QString& content) {
    ++m_deliveries;
    if (m_handler) m_handler->OnEditorCallNoRet(type, content);
    --m_deliveries;
  });
  connect(m_external, &TBrowserExternal::PageReady, this, [this] {
    ++m_deliveries;
    OnPageReady();
    --m_deliveries;
  });
  m_channel = new QWebChannel(this);
  m_channel->registerObject(QStringLiteral("external"), m_external);
  m_page->setWebChannel(m_channel);

  connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (ok) m_hasDocument = true;
  });
  connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
    m_hasDocument = false;
    m_pageLoaded = false;
    m_loading = false;
    // No answer will come for the calls in flight: each now only waits out its own limit.
    m_openTickets.clear();
    emit CallSettled();
  });
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    connect(clipboard, &QClipboard::dataChanged, this, &TEditorView::UpdateHostPaste);
  UpdateHostPaste();

  // An empty document at once, so that early calls find a browser and no page functions.
  m_page->AllowNavigation();
  m_page->setUrl(QUrl(QStringLiteral("about:blank")));

  m_initTimer.setInterval(500);
  connect(&m_initTimer, &QTimer::timeout, this, [this] {
    m_initTimer.stop();
    LoadEditorPage();
  });
  m_initTimer.start();
}

TEditorView::~TEditorView() {
  m_initTimer.stop();
  m_external->SetCall(nullptr);
  m_external->SetCallNoRet(nullptr);
  // The page answers its open calls as it goes: while this view is still whole, not from the
  // base class's destructor.
  delete m_page;
  m_page = nullptr;
}

bool TEditorView::LoadEditorPage() {
  if (m_pageLoaded) return true;
  if (!m_loading) {
    QFile file(QString::fromLatin1(kPageResource));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QString html = QString::fromUtf8(file.readAll());
    m_loading = true;
    m_page->AllowNavigation();
    m_page->setHtml(html, m_baseUrl);
  }
  // The page is there once its channel reports in; a failed load or the time limit end the wait.
  QPointer<TEditorView> self(this);
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  connect(m_external, &TBrowserExternal::PageReady, &loop, &QEventLoop::quit);
  connect(m_page, &QWebEnginePage::loadFinished, &loop, [this, &loop](bool ok) {
    if (!ok) {
      m_loading = false;
      loop.quit();
    }
  });
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  limit.start(m_loadTimeLimit);
  while (self && !m_pageLoaded && m_loading && limit.isActive()) loop.exec();
  // Past the time limit the page may still be on its way (a busy machine): its late report
  // is taken, and a later call waits again instead of loading it anew.
  if (!self) return false;
  return m_pageLoaded;
}

void TEditorView::OnPageReady() {
  if (!m_loading) return;  // only the page being loaded reports in, once
  m_pageLoaded = true;
  m_loading = false;
  PushHostPaste();
  emit DocumentComplete();
  // Opening the pending document makes calls of its own: not from inside the loader's wait.
  QTimer::singleShot(0, this, [this] {
    if (!m_pendingDocument.isEmpty() && m_pendingHook) m_pendingHook(m_pendingDocument);
  });
}

bool TEditorView::RunScriptAndWait(const QString& script, QVariant& value) {
  if (m_deliveries > 0) {
    // Its answer could only come after this very delivery has ended: waiting would only run
    // into the time limit.
    qWarning("editor: a page call made while the page's own call is delivered was refused");
    return false;
  }
  struct TAnswer {
    bool done = false;
    QVariant value;
    QPointer<QEventLoop> loop;
  };
  auto answer = std::make_shared<TAnswer>();
  QEventLoop loop;
  answer->loop = &loop;
  const quint64 ticket = ++m_lastTicket;
  m_openTickets.append(ticket);
  QPointer<TEditorView> self(this);
  // The callback may come after the wait gave up, so it only touches the shared answer.
  m_page->runJavaScript(script, [answer, self, ticket](const QVariant& result) {
    answer->done = true;
    answer->value = result;
    if (answer->loop) answer->loop->quit();
    if (self && self->m_openTickets.removeOne(ticket)) emit self->CallSettled();
  });
  QTimer limit;
  limit.setSingleShot(true);
  connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  // The time limit runs from the moment every earlier call has been answered.
  auto startLimitAtHead = [this, &limit, ticket] {
    if (!limit.isActive() && !m_openTickets.isEmpty() && m_openTickets.first() == ticket)
      limit.start(m_callTimeLimit);
  };
  connect(this, &TEditorView::CallSettled, &loop, startLimitAtHead);
  startLimitAtHead();
  // An earlier call whose answer is lost (its document replaced) holds the queue no longer than
  // one more time limit.
  QTimer backstop;
  backstop.setSingleShot(true);
  connect(&backstop, &QTimer::timeout, &loop, [this, &limit] {
    if (!limit.isActive()) limit.start(m_callTimeLimit);
  });
  backstop.start(m_callTimeLimit);
  bool expired = false;
  connect(&limit, &QTimer::timeout, &loop, [&expired] { expired = true; });
  while (!answer->done && self && !expired) loop.exec();
  answer->loop = nullptr;
  if (!self) return false;
  if (!answer->done) {
    // Given up: the calls behind it need not wait for its answer any longer.
    if (m_openTickets.removeOne(ticket)) emit CallSettled();
    return false;
  }
  value = answer->value;
  return true;
}

void TEditorView::SetBridgeError(TCallOutcome outcome) {
  switch (outcome) {
    case TCallOutcome::Ok:
      m_lastError.clear();
      break;
    case TCallOutcome::NoDocument:
      m_lastError = QString::fromUtf8(kBrowserNotReadyText);
      break;
    case TCallOutcome::NotFound:
      m_lastError = QString::fromUtf8(kFunctionNotFoundText);
      break;
    case TCallOutcome::Failed:
    case TCallOutcome::NoAnswer:
      m_lastError = QString::fromUtf8(kFunctionFailedText);
      break;
  }
}

QString TEditorView::PageFunctionScript(const QString& name, const QVariantList& args,
                                        const QString& prelude) {
  return QStringLiteral("(function(){var f=window[") + JsString(name) +
         QStringLiteral("];if(typeof f!=='function')return {s:1};try{") + prelude +
         QStringLiteral("var v=f.apply(window,") + JsArguments(args) +
         QStringLiteral(
             ");return {s:0,v:(v===undefined?null:v)};}catch(e){return {s:2,m:String(e)};}})()");
}

TEditorView::TCallOutcome TEditorView::PageFunctionOutcome(const QVariant& value,
                                                           QVariant* result) {
  // Not a map: the document went away under the call (a new load, a crashed renderer).
  if (value.typeId() != QMetaType::QVariantMap) return TCallOutcome::NoDocument;
  const QVariantMap map = value.toMap();
  const int status = map.value(QStringLiteral("s")).toInt();
  if (status == 1) return TCallOutcome::NotFound;
  if (status != 0) return TCallOutcome::Failed;
  if (result) *result = map.value(QStringLiteral("v"));
  return TCallOutcome::Ok;
}

bool TEditorView::CallPageFunction(const QString& name, const QVariantList& args, QVariant* result,
                                   const QString& prelude) {
  if (!m_hasDocument) {
    SetBridgeError(TCallOutcome::NoDocument);
    return false;
  }
  QPointer<TEditorView> self(this);
  QVariant value;
  const bool answered = RunScriptAndWait(PageFunctionScript(name, args, prelude), value);
  if (!self) return false;
  const TCallOutcome outcome =
      answered ? PageFunctionOutcome(value, result) : TCallOutcome::NoAnswer;
  SetBridgeError(outcome);
  return outcome == TCallOutcome::Ok;
}

void TEditorView::AddOnPosLater(const QString& html, std::function<void(const QString&)> failed) {
  if (!m_hasDocument) {
    if (failed) failed(QString::fromUtf8(kBrowserNotReadyText));
    return;
  }
  const quint64 ticket = ++m_lastTicket;
  m_openTickets.append(ticket);
  QPointer<TEditorView> self(this);
  m_page->runJavaScript(PageFunctionScript(QStringLiteral("AddOnPos"), {html}),
                        [self, ticket, failed](const QVariant& value) {
                          if (!self) return;
                          if (self->m_openTickets.removeOne(ticket)) emit self->CallSettled();
                          QVariant inserted;
                          const TCallOutcome outcome = PageFunctionOutcome(value, &inserted);
                          if (!failed) return;
                          if (outcome == TCallOutcome::NotFound)
                            failed(QString::fromUtf8(kFunctionNotFoundText));
                          else if (outcome != TCallOutcome::Ok)
                            failed(QString::fromUtf8(kFunctionFailedText));
                          else if (inserted.toInt() != 1)
                            failed(QString());  // no insertion point
                        });
}

bool TEditorView::CallForString(const QString& name, const QVariantList& args, QString& text) {
  QVariant value;
  if (!CallPageFunction(name, args, &value)) return false;
  text = value.isNull() ? QString() : value.toString();
  return true;
}

bool TEditorView::GetCurPos(int& position) {
  QVariant value;
  if (!CallPageFunction(QStringLiteral("getCurPos"), {}, &value)) return false;
  position = value.toInt();
  return true;
}

bool TEditorView::SetCurPos(int position) {
  return CallPageFunction(QStringLiteral("setCurPos"), {position});
}

bool TEditorView::GetCurRangePos() {
  m_savedLeft = 0;
  m_savedRight = 0;
  QString text;
  if (!CallForString(QStringLiteral("getCurRangePos"), {}, text)) return false;
  return TIECommon::ParseRange(text, m_savedLeft, m_savedRight);
}

bool TEditorView::SetCurRangePos() {
  return CallPageFunction(QStringLiteral("setCurRangePos"), {m_savedLeft, m_savedRight});
}

bool TEditorView::SelFromCur(bool getHtml, QString& text) {
  return CallForString(QStringLiteral("selFromCur"), {getHtml}, text);
}

bool TEditorView::GetSelHTML(QString& html) {
  return CallForString(QStringLiteral("getSelHTML"), {}, html);
}

bool TEditorView::GetSelText(QString& text) {
  return CallForString(QStringLiteral("getSelText"), {}, text);
}

bool TEditorView::AddOnPos(const QString& html) {
  QVariant value;
  if (!CallPageFunction(QStringLiteral("AddOnPos"), {html}, &value)) return false;
  return value.toInt() == 1;
}

bool TEditorView::ExecCommand(const QString& command, const QString& value) {
  QVariant done;
  const QVariant argument = value.isNull() ? QVariant() : QVariant(value);
  if (!CallPageFunction(QStringLiteral("execEditCommand"), {command, argument}, &done))
    return false;
  return done.toInt() == 1;
}

bool TEditorView::SetEditable(bool enabled) {
  return CallPageFunction(QStringLiteral("setEditable"), {enabled});
}

bool TEditorView::FindText(const QString& text, bool judgeRange, QString& result) {
  if (!judgeRange) return CallForString(QStringLiteral("findtext"), {text, false}, result);
  // The page cannot wait for the judge, so the judge sees the match first and the page gets the
  // answer together with the find.
  QString match;
  if (!CallForString(QStringLiteral("findtextpeek"), {text}, match)) return false;
  int left = 0;
  int right = 0;
  QString prelude;
  if (TIECommon::ParseRange(match, left, right) && (left != 0 || right != 0)) {
    QPointer<TEditorView> self(this);
    const QString answer = HandleEditorCall(QStringLiteral("JudgeRange"), match);
    if (!self) return false;
    prelude = QStringLiteral("setJudgeAnswer(") + JsString(match) + QLatin1Char(',') +
              JsString(answer) + QStringLiteral(");");
  }
  QVariant value;
  if (!CallPageFunction(QStringLiteral("findtext"), {text, true}, &value, prelude)) return false;
  result = value.toString();
  return true;
}

bool TEditorView::FindTextNoSel(int startPos, const QString& text, QString& result) {
  return CallForString(QStringLiteral("findtextnosel"), {startPos, text}, result);
}

bool TEditorView::FindBackText(const QString& text, bool& found) {
  QVariant value;
  if (!CallPageFunction(QStringLiteral("findbacktext"), {text}, &value)) return false;
  found = value.toBool();
  return true;
}

bool TEditorView::GetReadingText(bool getHtml, QString& text) {
  if (!SetCurRangePos()) return false;
  if (!HasSavedSelection()) return SelFromCur(getHtml, text);
  return getHtml ? GetSelHTML(text) : GetSelText(text);
}

int TEditorView::GetDocumentHtml(QString& html) {
  if (!m_hasDocument) return 0;
  const QString script = QStringLiteral("(function(){try{var e=") +
                         QString::fromLatin1(kFindEditDiv) +
                         QStringLiteral(
                             ";if(!e)return {s:1};return {s:0,v:e.innerHTML};}"
                             "catch(x){return {s:2};}})()");
  QPointer<TEditorView> self(this);
  QVariant value;
  if (!RunScriptAndWait(script, value) || !self) return -2;
  if (value.typeId() != QMetaType::QVariantMap) return -2;
  const QVariantMap map = value.toMap();
  const int status = map.value(QStringLiteral("s")).toInt();
  if (status == 1) return 0;
  if (status != 0) return -1;
  html = map.value(QStringLiteral("v")).toString();
  return 0;
}

int TEditorView::SetDocumentHtml(const QString& html) {
  if (!m_hasDocument) return 0;
  const QString script = QStringLiteral("(function(){try{var e=") +
                         QString::fromLatin1(kFindEditDiv) +
                         QStringLiteral(";if(!e)return {s:1};e.innerHTML=") + JsString(html) +
                         QStringLiteral(";return {s:0};}catch(x){return {s:2};}})()");
  QPointer<TEditorView> self(this);
  QVariant value;
  if (!RunScriptAndWait(script, value) || !self) return -2;
  if (value.typeId() != QMetaType::QVariantMap) return -2;
  const int status = value.toMap().value(QStringLiteral("s")).toInt();
  return status == 2 ? -1 : 0;
}

bool TEditorView::LoadTextFile(const QString& path) {
  QPointer<TEditorView> self(this);
  if (!LoadEditorPage() || !self) return false;
  // A device or a named pipe would hold the window up for ever: regular files only, of a
  // script's size at most.
  std::string bytes;
  if (!ReadWholeFile(path.toStdString(), bytes, kMaxPlainTextBytes)) return false;
  QString html;
  QString error;
  if (!TIECommon::TextFileToEditorHtml(QByteArray::fromStdString(bytes), html, error)) return false;
  return SetDocumentHtml(html) == 0;
}

QString TEditorView::OnPageCall(const QString& type, const QString& content) {
  if (type == QLatin1String("OnKeyDown")) {
    return m_handler ? m_handler->OnEditorCall(type, content) : QString();
  }
  // The page has cancelled the engine's paste when the clipboard held what the host pastes;
  // that is decided now, not when the handler runs.
  QStringList call{type, content};
  if (type == QLatin1String("OnPaste") && m_hostPaste) call << QStringLiteral("host");
  m_pageCalls.append(call);
  QTimer::singleShot(0, this, &TEditorView::RunPageCalls);
  // The page does not wait for answers: the hooks decide from what the host told them before.
  return QString();
}

void TEditorView::RunPageCalls() {
  // One at a time, in order: a handler waiting in a page call lets events (and this) run.
  if (m_runningPageCalls) return;
  m_runningPageCalls = true;
  QPointer<TEditorView> self(this);
  while (self && !m_pageCalls.isEmpty()) {
    const QStringList call = m_pageCalls.takeFirst();
    const bool pageCancelledPaste = call.size() > 2;
    const QString answer = HandleEditorCall(call[0], call[1]);
    if (!self) return;
    if (pageCancelledPaste && answer != QLatin1String("1")) {
      // The page left the paste to us on the strength of the clipboard, but nothing was pasted:
      // let the engine paste after all, once.
      m_page->runJavaScript(
          QStringLiteral("if(typeof allowEnginePasteOnce==='function')allowEnginePasteOnce();"),
          [self](const QVariant&) {
            if (self) self->page()->triggerAction(QWebEnginePage::Paste);
          });
    }
  }
  if (self) m_runningPageCalls = false;
}

QString TEditorView::HandleEditorCall(const QString& type, const QString& content) {
  return m_handler ? m_handler->OnEditorCall(type, content) : QString();
}

void TEditorView::UpdateHostPaste() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  m_hostPaste = data && (data->hasFormat(QString::fromLatin1(kVqttsResMimeType)) ||
                         data->hasImage() || data->hasHtml());
  PushHostPaste();
}

void TEditorView::PushHostPaste() {
  if (!m_pageLoaded) return;
  m_page->runJavaScript(QStringLiteral("if(typeof setHostPaste==='function')setHostPaste(%1);")
                            .arg(m_hostPaste ? QStringLiteral("true") : QStringLiteral("false")));
}

void TEditorView::contextMenuEvent(QContextMenuEvent* event) {
  if (m_popupMenu) {
    m_popupMenu->popup(event->globalPos());
    event->accept();
    return;
  }
  if (m_defaultContextMenu) {
    QWebEngineView::contextMenuEvent(event);
    return;
  }
  event->accept();
}

}  // namespace vqtts
