#pragma once
// The script editor: the editor page (a Qt resource) in Qt WebEngine, and the bridge between it
// and the program. The program calls the page's script functions synchronously (each call waits
// in a local event loop, bounded in time, while timers and input go on), edits the document
// through EditDiv, and receives the page's calls to window.external through a
// TEditorCallHandler. Everything here runs on the GUI thread.
//
// Positions are those of the page's position model (editor/page/editor.js): one unit per
// character, line break, paragraph boundary and image, counted from the start of EditDiv.
//
// A failed bridge call returns false and sets LastBridgeError() to "浏览器未初始化！" (no page
// yet, or the browser gave no answer), "函数没找到！" (the page has no such function, e.g. before
// the editor page has loaded) or "函数调用失败！" (the function raised an error). Every successful
// bridge call empties it.
//
// Page calls form one queue: the page answers them in the order they were made, and a call's
// time limit only starts once every earlier call has been answered, so a page busy with a long
// call never fails the ones behind it. The engine delivers no answer while it is itself
// delivering one of the page's calls to the host, and, right after a key press, not always even
// once that delivery has ended: so the handler gets the page's calls after their delivery, in
// order ("OnKeyDown" at once: it needs no page call), the copy and cut hooks hand over the
// selection's HTML with the call, and what the handler changes in the page it changes without
// waiting (AddOnPosLater).

#include <functional>

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>

class QWebChannel;

namespace vqtts {

class TBrowserExternal;
class TEditorCallHandler;
class TEditorPage;

// The MIME type of the program's private clipboard format "VQTTSRes".
inline constexpr const char* kVqttsResMimeType = "application/x-vqtts-res";

inline constexpr const char* kBrowserNotReadyText = "浏览器未初始化！";
inline constexpr const char* kFunctionNotFoundText = "函数没找到！";
inline constexpr const char* kFunctionFailedText = "函数调用失败！";

class TEditorView : public QWebEngineView {
  Q_OBJECT

 public:
  explicit TEditorView(QWidget* parent = nullptr);
  ~TEditorView() override;

  // ---- Set-up ----
  // Receives the page's calls; not owned, may be null (then every call answers "").
  void SetCallHandler(TEditorCallHandler* handler) { m_handler = handler; }
  // Right-clicks in the editor show this menu (not owned) instead of the engine's. Without a
  // menu, the engine's own menu shows while DefaultContextMenu is true, else none.
  void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }
  QMenu* PopupMenu() const { return m_popupMenu; }
  void SetDefaultContextMenu(bool enabled) { m_defaultContextMenu = enabled; }
  // How long one synchronous page call may take, and how long loading the page may take.
  void SetCallTimeLimit(int milliseconds) { m_callTimeLimit = milliseconds; }
  void SetPageLoadTimeLimit(int milliseconds) { m_loadTimeLimit = milliseconds; }
  // Base address of the editor page: relative picture and clip icon paths resolve against it.
  // Default file:/// (the paths in the document are absolute). Takes effect at the next load.
  void SetPageBaseUrl(const QUrl& url) { m_baseUrl = url; }

  // ---- Loading ----
  // Loads the editor page unless it is loaded, and waits until its bridge is up. The page loader
  // timer (IEInitTimer, 500 ms after creation) calls this once.
  bool LoadEditorPage();
  bool EditorPageLoaded() const { return m_pageLoaded; }
  QTimer& IEInitTimer() { return m_initTimer; }
  // The document to open once the editor page has loaded (the command line's document). Each
  // time the page finishes loading ("document complete") the hook gets the name when it is not
  // empty; the hook decides when to clear it.
  void SetPendingDocument(const QString& path) { m_pendingDocument = path; }
  QString PendingDocument() const { return m_pendingDocument; }
  void SetPendingDocumentHook(std::function<void(const QString& path)> hook) {
    m_pendingHook = std::move(hook);
  }

  // ---- Script calls ----
  QString LastBridgeError() const { return m_lastError; }
  bool GetCurPos(int& position);
  bool SetCurPos(int position);
  // getCurRangePos into the saved range (set to (0, 0) first).
  bool GetCurRangePos();
  // setCurRangePos with the saved range.
  bool SetCurRangePos();
  int SavedLeft() const { return m_savedLeft; }
  int SavedRight() const { return m_savedRight; }
  void SetSavedRange(int left, int right) {
    m_savedLeft = left;
    m_savedRight = right;
  }
  bool HasSavedSelection() const { return m_savedLeft < m_savedRight; }
  // Text (or HTML) from the cursor to the end of the document; the selection is not changed.
  bool SelFromCur(bool getHtml, QString& text);
  bool GetSelHTML(QString& html);
  bool GetSelText(QString& text);
  // Inserts html over the selection. False with an empty error when the page had no selection.
  bool AddOnPos(const QString& html);
  // The same without waiting for the page: the insertion takes its place in the queue of page
  // calls (a later call sees its result), and failed gets the error text if it fails (empty:
  // no selection). For the handling of the page's calls, where a wait is not safe.
  void AddOnPosLater(const QString& html, std::function<void(const QString& error)> failed = {});
  bool SetEditable(bool enabled);
  // The engine's editing command on the selection: "Bold", "Italic", "Underline", "FontSize"
  // ("1" to "7"), "ForeColor" and "BackColor" ("#RRGGBB"), "RemoveFormat", "Undo", "Redo". False
  // when the bridge fails or the engine did not carry it out (nothing to undo, say); only the
  // first sets LastBridgeError.
  bool ExecCommand(const QString& command, const QString& value = QString());
  // Finds text after the selection. judgeRange: the handler's "JudgeRange" answer for the match
  // decides between selecting it ("1") and moving the caret past it (left = right). The result
  // is "left,right" counted from the old selection's end, "0,0" when nothing is found.
  bool FindText(const QString& text, bool judgeRange, QString& result);
  // Finds text from startPos without touching the selection; "left,right" relative to startPos.
  bool FindTextNoSel(int startPos, const QString& text, QString& result);
  // Finds text backwards from the selection's start; found selects the match.
  bool FindBackText(const QString& text, bool& found);
  // The text to read: restores the saved range, then with an empty saved range the text from the
  // cursor to the end, else the selection (HTML or plain text).
  bool GetReadingText(bool getHtml, QString& text);

  // ---- Document ----
  // innerHTML of EditDiv. 0 on success and when there is no document or no EditDiv (html is then
  // left as it was); negative when the browser fails: -1 a script error, -2 no answer in time.
  int GetDocumentHtml(QString& html);
  int SetDocumentHtml(const QString& html);
  // Shows a text file as the document (see TIECommon::TextFileToEditorHtml). Loads the editor
  // page first when needed. False when the file cannot be read or decoded, or the page fails.
  bool LoadTextFile(const QString& path);

  // Whether the page cancels the engine's paste and leaves pasting to the handler's "OnPaste":
  // true while the clipboard holds "VQTTSRes", a picture or rich text. Kept current from the
  // clipboard.
  bool HostPastes() const { return m_hostPaste; }

 signals:
  // The editor page finished loading and its bridge is up.
  void DocumentComplete();
  // A page call was answered or given up (the next in the queue may start its time limit).
  void CallSettled();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  enum class TCallOutcome { Ok, NoDocument, NotFound, Failed, NoAnswer };

  // Runs window[name](args...) in the page and waits for its result. prelude runs first in the
  // same turn of the page's script (used to hand over the judge's answer).
  bool CallPageFunction(const QString& name, const QVariantList& args, QVariant* result = nullptr,
                        const QString& prelude = QString());
  static QString PageFunctionScript(const QString& name, const QVariantList& args,
                                    const QString& prelude = QString());
  // What a page function's script answered; its value into result when it ran.
  static TCallOutcome PageFunctionOutcome(const QVariant& value, QVariant* result);
  bool CallForString(const QString& name, const QVariantList& args, QString& text);
  // Runs a script and waits for its value; false when no answer came within the time limit.
  bool RunScriptAndWait(const QString& script, QVariant& value);
  // The page's call from the channel: answered at once, handed to the handler afterwards.
  QString OnPageCall(const QString& type, const QString& content);
  void RunPageCalls();
  void SetBridgeError(TCallOutcome outcome);
  QString HandleEditorCall(const QString& type, const QString& content);
  void OnPageReady();
  void UpdateHostPaste();
  void PushHostPaste();

  TEditorPage* m_page = nullptr;
  QWebChannel* m_channel = nullptr;
  TBrowserExternal* m_external = nullptr;
  TEditorCallHandler* m_handler = nullptr;
  QPointer<QMenu> m_popupMenu;
  bool m_defaultContextMenu = true;

  QTimer m_initTimer;
  QUrl m_baseUrl;
  int m_callTimeLimit = 30000;
  int m_loadTimeLimit = 20000;
  bool m_hasDocument = false;  // some page (about:blank or the editor page) is there
  bool m_pageLoaded = false;   // the editor page is there and its bridge is up
  bool m_loading = false;
  int m_loadGeneration = 0;
  QString m_pendingDocument;
  std::function<void(const QString&)> m_pendingHook;

  QString m_lastError;
  int m_savedLeft = 0;
  int m_savedRight = 0;
  bool m_hostPaste = false;

  // Page calls in flight: each waits for the ones before it (see above).
  quint64 m_lastTicket = 0;
  QList<quint64> m_openTickets;
  // The page's calls not yet handed to the handler, and whether the channel is delivering one.
  QList<QStringList> m_pageCalls;
  int m_deliveries = 0;
  bool m_runningPageCalls = false;
};

}  // namespace vqtts
