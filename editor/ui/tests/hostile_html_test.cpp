// Hostile documents in the real editor page. Every payload below runs script when it is set as
// the content of an ordinary page; saved as a document, opened again and shown in the editor it
// must not. Each of the two defences is also shown to hold on its own: the clean-up of loaded
// HTML (in a page without a security policy) and the editor page's security policy (with the
// raw payload). The payloads count their runs in a canary the page holds.

#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include "Common/tests/temp_folder.h"
#include "editor/ui/browser_external.h"
#include "editor/ui/tests/editor_test_support.h"
#include "storage/document_container.h"
#include "storage/html_elements.h"

namespace vqtts::test {
namespace {

// What every payload runs: it counts in the page's canary.
constexpr const char* kCanary = "top.canary=(top.canary|0)+1";

QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string U(const QString& text) { return text.toStdU16String(); }

// The payload families: an event handler written inside an attribute value that sits inside an
// element a browser reads as raw text, inside svg or math content, or inside a comment, where a
// string scan sees only an attribute; and the plain forms.
std::vector<QString> Payloads() {
  const QString hook = QStringLiteral("<img src=x onerror=%1>").arg(kCanary);
  std::vector<QString> payloads;
  for (const char* raw :
       {"style", "textarea", "noscript", "xmp", "title", "iframe", "noembed", "noframes"}) {
    const QString tag = QString::fromLatin1(raw);
    payloads.push_back(
        QStringLiteral("<p>a<%1><b title=\"</%1>%2\">x</b></%1>b</p>").arg(tag, hook));
    payloads.push_back(QStringLiteral("<%1><span class='</%1><p>%2'></span>").arg(tag, hook));
  }
  payloads.push_back(QStringLiteral("<svg><style>%1</style></svg>").arg(hook));
  payloads.push_back(
      QStringLiteral("<svg><p><style><a title=\"</style>%1\"></a></style>").arg(hook));
  payloads.push_back(QStringLiteral("<math><style>%1</style></math>").arg(hook));
  payloads.push_back(QStringLiteral("<!--<img src=\"-->%1\">").arg(hook));
  payloads.push_back(hook);
  payloads.push_back(QStringLiteral("<svg><image href=x onerror=%1></image></svg>").arg(kCanary));
  payloads.push_back(QStringLiteral("<audio src=x onerror=%1></audio>").arg(kCanary));
  payloads.push_back(QStringLiteral("<details open ontoggle=%1>d</details>").arg(kCanary));
  payloads.push_back(QStringLiteral(
      "<iframe srcdoc=\"<img src=x onerror=top.canary=(top.canary|0)+1>\"></iframe>"));
  return payloads;
}

// A page without any policy, as a browser shows any HTML.
class TPlainPage {
 public:
  TPlainPage() {
    QSignalSpy loaded(&m_page, &QWebEnginePage::loadFinished);
    m_page.setHtml(QStringLiteral("<!DOCTYPE html><div id=d></div>"), QUrl("file:///"));
    EXPECT_TRUE(loaded.wait(20000));
  }
  // Sets html as the div's content and returns the canary once the page has settled.
  int Runs(const QString& html) {
    RunJs(&m_page, QStringLiteral("top.canary=0;document.getElementById('d').innerHTML=%1;true")
                       .arg(JsString(html)));
    return Canary(&m_page);
  }
  static QString JsString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
  }
  // The canary after every picture has loaded or failed and the events have run.
  static int Canary(QWebEnginePage* page) {
    WaitUntil([&] {
      return RunJs(page,
                   "Array.prototype.every.call(document.images,function(i){return i.complete})")
          .toBool();
    });
    Settle(60);
    return RunJs(page, "top.canary|0").toInt();
  }

 private:
  QWebEnginePage m_page;
};

// A double-click as the window system delivers it: a press, a release, the second press as a
// double-click event and its release, a moment apart. (QTest spaces its clicks by the
// double-click interval, so the engine would never see them as one double-click.)
void DoubleClick(QWidget* target, QPoint at) {
  static ulong time = 1000000;
  auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    event.setTimestamp(time += 20);
    QCoreApplication::sendEvent(target, &event);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  time += 10000;  // the next one is a new double-click
}

class HostileHtmlTest : public EditorFixture {
 protected:
  // The payload saved in a document and opened again: the editor HTML the program shows.
  QString SavedAndLoaded(const QString& html) {
    const std::string path = folder.Path("hostile.vqtts");
    TVQTTSRes document;
    document.AddResource(std::make_unique<ResLink_Struct>());
    EXPECT_TRUE(document.SaveToFile(U(html), path)) << document.LastError;
    TVQTTSRes reopened;
    std::u16string loaded;
    EXPECT_TRUE(reopened.LoadFromFile(path, Images(), folder.Path(""), loaded))
        << reopened.LastError;
    return Q(loaded);
  }
  int EditorRuns(const QString& html) {
    RunJs(view->page(), "top.canary=0;true");
    EXPECT_EQ(view->SetDocumentHtml(html), 0);
    return TPlainPage::Canary(view->page());
  }
  static std::string Images() { return std::string(VQTTS_PROGRAM_DIR) + "/SysRes/"; }

  TTempFolder folder;
};

TEST_F(HostileHtmlTest, NoPayloadRunsAfterSaveAndLoad) {
  TPlainPage plain;
  for (const QString& payload : Payloads()) {
    SCOPED_TRACE(Str(payload));
    ASSERT_GT(plain.Runs(payload), 0) << "the payload runs in an ordinary page";
    const QString loaded = SavedAndLoaded(payload);
    EXPECT_EQ(plain.Runs(loaded), 0) << "cleaned on loading: " << Str(loaded);
    EXPECT_EQ(EditorRuns(payload), 0) << "the editor's policy alone";
    EXPECT_EQ(EditorRuns(loaded), 0) << "the real path";
  }
}

TEST_F(HostileHtmlTest, TheEditorsPolicyRefusesInlineScriptAndHandlers) {
  // Script the page did not bring itself is blocked wherever it comes from; the browser reports
  // each refusal.
  RunJs(view->page(),
        "top.refused=0;document.addEventListener('securitypolicyviolation',"
        "function(){top.refused++});true");
  RunJs(view->page(),
        "var s=document.createElement('script');s.textContent='top.canary=(top.canary|0)+1';"
        "document.body.appendChild(s);true");
  EXPECT_EQ(EditorRuns(QStringLiteral("<img src=x onerror=%1>").arg(kCanary)), 0);
  EXPECT_GE(RunJs(view->page(), "top.refused").toInt(), 2);
  // The page's own script still runs, bound hooks included.
  Load("abc");
  int position = -1;
  ASSERT_TRUE(view->SetCurPos(2));
  ASSERT_TRUE(view->GetCurPos(position));
  EXPECT_EQ(position, 2);
}

TEST_F(HostileHtmlTest, ClipIconsOfALoadedDocumentStillOpenTheClipEditor) {
  const QString icons =
      Q(ClipIconHtml(u"Audio", u"1", U(QString::fromStdString(Images()))) + u" and " +
        ClipIconHtml(u"Music", u"2", U(QString::fromStdString(Images()))));
  const QString loaded = SavedAndLoaded(QStringLiteral("<p>x ") + icons + QStringLiteral("</p>"));
  Load(loaded);
  for (const char* name : {"audioimg_1", "musicimg_2"}) {
    WaitUntil([&] {
      return RunJs(view->page(), QStringLiteral("document.getElementsByName('%1')[0].complete")
                                     .arg(QLatin1String(name)))
          .toBool();
    });
    const QVariantList box =
        RunJs(view->page(),
              QStringLiteral(
                  "(function(){var r=document.getElementsByName('%1')[0]"
                  ".getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2]})()")
                  .arg(QLatin1String(name)))
            .toList();
    ASSERT_EQ(box.size(), 2);
    DoubleClick(view->focusProxy(), QPoint(box[0].toInt(), box[1].toInt()));
  }
  ASSERT_TRUE(WaitUntil([&] { return handler.Saw("Audio|1") && handler.Saw("Music|2"); }));
  Settle(200);
  // Once each: the icons' stored attribute does not run besides the page's own binding.
  EXPECT_EQ(handler.calls.count("Audio|1"), 1);
  EXPECT_EQ(handler.calls.count("Music|2"), 1);
}

TEST_F(HostileHtmlTest, TheBridgePassesOnlyItsDocumentedCalls) {
  struct Call {
    const char* type;
    const char* content;
    bool passes;
  };
  const Call calls[] = {
      {"Audio", "12", true},      {"Music", "7", true},           {"JudgeRange", "3,9", true},
      {"OnPaste", "", true},      {"OnCopy", "", true},           {"OnCut", "", true},
      {"OnCopy", "<b>x</b>", true}, {"OnCut", "y", true},
      {"OnKeyDown", "", true},    {"Audio", "0", false},          {"Audio", "012", false},
      {"Audio", "1 2", false},    {"Music", "1234567890", false}, {"Audio", "", false},
      {"JudgeRange", "3", false}, {"JudgeRange", "-1,2", false},  {"OnPaste", "x", false},
      {"audio", "1", false},      {"Save", "/tmp/x", false},      {"", "", false},
  };
  for (const Call& call : calls) {
    EXPECT_EQ(TBrowserExternal::IsDocumentedCall(call.type, call.content), call.passes)
        << call.type << "|" << call.content;
  }
  // Through the page's channel: refused calls reach neither handler, and the object stays.
  RunJs(view->page(),
        "window.external.iecall('Save','/tmp/x');window.external.iecallnoret('Anything','x');"
        "window.external.iecall('Audio','3');window.external.iecallnoret('OnKeyDown','');"
        "window.external.deleteLater();true");
  ASSERT_TRUE(WaitUntil([&] { return handler.Saw("Audio|3"); }));
  ASSERT_TRUE(WaitUntil([&] { return handler.noRetCalls.contains("OnKeyDown|"); }));
  Settle(200);
  EXPECT_EQ(handler.calls, QStringList{"Audio|3"});
  EXPECT_EQ(handler.noRetCalls, QStringList{"OnKeyDown|"});
  RunJs(view->page(), "window.external.iecall('Music','4');true");
  EXPECT_TRUE(WaitUntil([&] { return handler.Saw("Music|4"); }));
}

}  // namespace
}  // namespace vqtts::test
