#pragma once
// The object the editor page reaches as window.external, over QWebChannel. Page calls arrive on
// the GUI thread; the page gets iecall's answer asynchronously and may ignore it.
//
// Only the documented calls pass, with checked contents: "JudgeRange" with "left,right",
// "Music" and "Audio" with a resource number, "OnCopy" and "OnCut" with the selection's HTML,
// "OnPaste" and "OnKeyDown" with nothing. Anything else a page could send is answered with an empty text and goes no further.
// (The channel itself refuses the page's deleteLater on a registered object.)

#include <functional>

#include <QObject>
#include <QString>

namespace vqtts {

class TBrowserExternal : public QObject {
  Q_OBJECT

 public:
  using CallFunction = std::function<QString(const QString& type, const QString& content)>;
  using CallNoRetFunction = std::function<void(const QString& type, const QString& content)>;

  explicit TBrowserExternal(QObject* parent = nullptr);

  void SetCall(CallFunction call) { m_call = std::move(call); }
  void SetCallNoRet(CallNoRetFunction call) { m_callNoRet = std::move(call); }

  // Whether (type, content) is one of the page's documented calls.
  static bool IsDocumentedCall(const QString& type, const QString& content);

  // The page's names, in the case the clip icons' double-click hook writes them and in the case
  // the original interface spelled them.
  Q_INVOKABLE QString iecall(const QString& type, const QString& content);
  Q_INVOKABLE void iecallnoret(const QString& type, const QString& content);
  Q_INVOKABLE QString IECall(const QString& type, const QString& content);
  Q_INVOKABLE void IECallNoRet(const QString& type, const QString& content);
  // The page calls this once its channel is up: from then on the bridge works both ways.
  Q_INVOKABLE void pageReady();

 signals:
  void PageReady();

 private:
  CallFunction m_call;
  CallNoRetFunction m_callNoRet;
};

}  // namespace vqtts
