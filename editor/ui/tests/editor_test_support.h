#pragma once
// Helpers for tests that drive the editor page in a real Qt WebEngine view.

#include <chrono>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include "editor/ui/editor_call_handler.h"
#include "editor/ui/editor_view.h"

namespace vqtts::test {

// Records every call from the page as "type|content" and answers from a table.
class TRecordingHandler : public TEditorCallHandler {
 public:
  QString OnEditorCall(const QString& type, const QString& content) override {
    calls << type + QLatin1Char('|') + content;
    if (type == QLatin1String("JudgeRange")) return judgeAnswer;
    if (type == QLatin1String("OnPaste")) return pasteAnswer;
    return QString();
  }
  void OnEditorCallNoRet(const QString& type, const QString& content) override {
    noRetCalls << type + QLatin1Char('|') + content;
  }
  bool Saw(const QString& call) const { return calls.contains(call); }

  QStringList calls;
  QStringList noRetCalls;
  QString judgeAnswer = QStringLiteral("1");
  QString pasteAnswer = QStringLiteral("0");
};

// Lets events run until done() holds or the time is up; returns done().
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Lets events run for a while (for asynchronous effects that leave no trace to wait on).
inline void Settle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs a script in the page and returns its value (invalid when no answer came).
inline QVariant RunJs(QWebEnginePage* page, const QString& script) {
  auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
  page->runJavaScript(script, [result](const QVariant& v) {
    result->first = true;
    result->second = v;
  });
  WaitUntil([&] { return result->first; }, 10000);
  return result->second;
}

// A shown editor with the page loaded and a recording handler.
class EditorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<TEditorView>();
    view->SetCallHandler(&handler);
    view->resize(640, 400);
    view->show();
    ASSERT_TRUE(view->LoadEditorPage());
  }
  void TearDown() override { view.reset(); }

  // Replaces the document and puts the caret at its start.
  void Load(const QString& html) {
    ASSERT_EQ(view->SetDocumentHtml(html), 0);
    ASSERT_TRUE(view->SetCurPos(0)) << view->LastBridgeError().toStdString();
  }
  int Length() {
    int end = -1;
    EXPECT_TRUE(view->SetCurPos(1 << 30));
    EXPECT_TRUE(view->GetCurPos(end));
    return end;
  }
  QString AllText() {
    view->SetSavedRange(0, 1 << 30);
    EXPECT_TRUE(view->SetCurRangePos());
    QString text;
    EXPECT_TRUE(view->GetSelText(text));
    return text;
  }
  QString Html() {
    QString html;
    EXPECT_EQ(view->GetDocumentHtml(html), 0);
    return html;
  }
  std::pair<int, int> Range() {
    EXPECT_TRUE(view->GetCurRangePos());
    return {view->SavedLeft(), view->SavedRight()};
  }

  TRecordingHandler handler;
  std::unique_ptr<TEditorView> view;
};

inline std::string Str(const QString& s) { return s.toStdString(); }

}  // namespace vqtts::test
