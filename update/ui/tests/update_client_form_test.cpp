// The update window against the real update server on loopback, with a key pair made here.

#include "update/ui/update_client_form.h"

#include <memory>
#include <regex>

#include <gtest/gtest.h>
#include <QTest>

#include "Common/file_utils.h"
#include "support/ui/message_box.h"
#include "support/ui/tests/ui_test_support.h"
#include "update/network_settings.h"
#include "update/tests/release_fixture.h"

// Texts in failure messages as text, not as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace vqtts {
namespace {

using test::WaitFor;

const QString kReady = QStringLiteral("升级准备就绪,您将在下次启动软件时自动升级!");
// Notifications are handled every 50 ms instead of 500: quick, and still slow enough that
// every state the window passes through stays on screen for a moment.
constexpr int kTickMs = 50;

enum TColumn { kName, kDir, kSize, kProgress, kTime };

// Records the message boxes instead of showing them (each answered with OK).
class TMessageRecorder {
 public:
  TMessageRecorder() {
    SetMessageBoxHook([this](const MessageRequest_Struct& request) {
      messages << request.Text;
      if (whileShown) whileShown();
      return TMessageAnswer::Ok;
    });
  }
  ~TMessageRecorder() { SetMessageBoxHook(nullptr); }
  QStringList messages;
  std::function<void()> whileShown;  // looks at the windows while a box is up
};

class UpdateWindowTest : public test::TReleaseTest {
 protected:
  void StartServer(int port = 0) { TReleaseTest::StartServer(keys.SecretFile, port); }

  // The window as the main window sets it up.
  std::unique_ptr<TUpdateClientfrm> MakeWindow() {
    auto made = std::make_unique<TUpdateClientfrm>(nullptr, QString::fromStdString(data),
                                                   QString::fromStdString(program), keys.PublicKey);
    made->SetAppId(QStringLiteral("VQTTS"));
    made->SetClientVersion(2.01f);
    made->StatusItem = &statusItem;
    made->InstallAtOnce = &installAtOnce;
    made->OnEndApplication = [this] { ++ended; };
    made->SocketMsgOutTimer->setInterval(kTickMs);
    return made;
  }

  // Lets events run until done() or the time is up, noting every text that the status item
  // and the connection panel show on the way.
  bool Run(const std::function<bool()>& done, int milliseconds = 20000) {
    return WaitFor(
        [&] {
          Note(statusSeen, statusItem.text());
          Note(connectionSeen, window->StatusPanel0->text());
          return done();
        },
        milliseconds);
  }

  static void Note(QStringList& seen, const QString& text) {
    if (seen.isEmpty() || seen.last() != text) seen << text;
  }

  QStringList Column(int column) const {
    QStringList texts;
    for (int i = 0; i < window->ListView->topLevelItemCount(); ++i)
      texts << window->ListView->topLevelItem(i)->text(column);
    return texts;
  }

  void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Connects and waits until every file is downloaded and the connection closed.
  void Download() {
    Click(window->DoUpdateBtn);
    ASSERT_TRUE(Run([&] { return window->StatusPanel1->text() == kReady; }))
        << window->StatusPanel1->text().toStdString() << "\n"
        << server.Log();
    ASSERT_TRUE(Run([&] { return window->StatusPanel0->text() == QStringLiteral("已断开"); }));
  }

  std::string Installed(const std::string& path) const { return test::ReadFile(path); }

  TMessageRecorder dialogs;
  QLabel statusItem{QStringLiteral("空闲")};
  int installAtOnce = 0;
  int ended = 0;
  std::unique_ptr<TUpdateClientfrm> window;
  QStringList statusSeen, connectionSeen;
};

TEST_F(UpdateWindowTest, LaidOutWithItsControlsAndTimers) {
  window = MakeWindow();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("自动升级"));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(window->minimumSize(), window->maximumSize());  // a single border: no resizing
  EXPECT_EQ(window->FileLabel->text(), QStringLiteral("总进度"));
  EXPECT_EQ(window->CompressLabel->text(), QStringLiteral("分进度"));
  QStringList headers;
  QList<int> widths;
  for (int column = kName; column <= kTime; ++column) {
    headers << window->ListView->headerItem()->text(column);
    widths << window->ListView->columnWidth(column);
  }
  EXPECT_EQ(headers, (QStringList{QStringLiteral("文件名"), QStringLiteral("相对路径"),
                                  QStringLiteral("大小"), QStringLiteral("进度"),
                                  QStringLiteral("更新时间")}));
  // At least the classic widths, and wide enough for what the columns show.
  const QList<int> classic{100, 80, 80, 40, 80};
  for (int column = kName; column <= kTime; ++column) EXPECT_GE(widths[column], classic[column]);
  const QFontMetrics metrics(window->ListView->font());
  EXPECT_GT(widths[kProgress], metrics.horizontalAdvance(QStringLiteral("100%")));
  EXPECT_GT(widths[kTime], metrics.horizontalAdvance(QStringLiteral("26-12-13 06:14")));
  window->show();
  EXPECT_GE(window->AutoUpdateCheck->width(), window->AutoUpdateCheck->sizeHint().width());
  EXPECT_EQ(window->StatusPanel0->text(), QStringLiteral("未连接"));
  EXPECT_EQ(window->StatusPanel1->text(), QString());
  EXPECT_EQ(window->DoUpdateBtn->text(), QStringLiteral("下载"));
  EXPECT_EQ(window->InstallUpdateBtn->text(), QStringLiteral("安装"));
  EXPECT_EQ(window->CancelBtn->text(), QStringLiteral("隐藏"));
  EXPECT_TRUE(window->CancelBtn->isDefault());
  EXPECT_EQ(window->AutoConnectCheck->text(), QStringLiteral("自动重新连接"));
  EXPECT_EQ(window->AutoUpdateCheck->text(), QStringLiteral("自动检查更新"));
  EXPECT_TRUE(window->AutoConnectCheck->isChecked());  // the defaults without an options file
  EXPECT_TRUE(window->AutoUpdateCheck->isChecked());
  EXPECT_EQ(window->DeadDetectTimer->interval(), 10000);
  EXPECT_TRUE(window->DeadDetectTimer->isActive());
  EXPECT_EQ(window->AutoConnectTimer->interval(), 30000);
  EXPECT_FALSE(window->AutoConnectTimer->isActive());
  EXPECT_TRUE(window->SocketMsgOutTimer->isActive());
  EXPECT_TRUE(QFileInfo(QString::fromStdString(data + "Downloads/UpdateFiles")).isDir());

  // "隐藏" hides the window.
  Click(window->CancelBtn);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(UpdateWindowTest, DownloadsTheOfferThenInstallsWithBackupsAndAsksForARestart) {
  StartServer();
  window = MakeWindow();
  window->show();
  Click(window->DoUpdateBtn);
  EXPECT_EQ(window->StatusPanel0->text(), QStringLiteral("连接中"));
  EXPECT_EQ(window->DoUpdateBtn->text(), QStringLiteral("终止"));
  EXPECT_FALSE(window->InstallUpdateBtn->isEnabled());

  // The list as the first file comes in: the others wait at 0 %.
  // The list as the download starts: the file coming in carries the state image, the files
  // after it wait at 0 %.
  QStringList firstProgress;
  int current = -1;
  bool marked = false;
  ASSERT_TRUE(Run([&] {
    if (firstProgress.isEmpty() && statusItem.text() == QStringLiteral("下载中")) {
      firstProgress = Column(kProgress);
      QTreeWidget* list = window->ListView;
      current = list->indexOfTopLevelItem(list->currentItem());
      marked = current >= 0;
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const bool same = list->topLevelItem(i)->icon(kName).cacheKey() ==
                          list->topLevelItem(current)->icon(kName).cacheKey();
        if (i != current && same) marked = false;
      }
    }
    return window->StatusPanel1->text() == kReady;
  })) << server.Log();
  ASSERT_EQ(firstProgress.size(), 4);
  ASSERT_GE(current, 0);
  EXPECT_TRUE(marked);
  for (int i = current + 1; i < 4; ++i) EXPECT_EQ(firstProgress[i], QStringLiteral("0%")) << i;

  EXPECT_EQ(statusSeen, (QStringList{QStringLiteral("连接中"), QStringLiteral("已连接"),
                                     QStringLiteral("下载中"), QStringLiteral("就绪!")}));
  EXPECT_EQ(Column(kName), (QStringList{QStringLiteral("tool"), QStringLiteral("readme.txt"),
                                        QStringLiteral("m.dat"), QStringLiteral("Samples.zid")}));
  // A file's server folder and its path; a package's server folder.
  EXPECT_EQ(Column(kDir),
            (QStringList{QStringLiteral("VQTTS\\"), QStringLiteral("VQTTS\\Doc"),
                         QStringLiteral("VQTTS\\[APPDATA]\\SysRes"), QStringLiteral("VQTTS")}));
  const QStringList sizes = Column(kSize);
  EXPECT_EQ(sizes.mid(0, 3), (QStringList{QStringLiteral("293.0k"), QStringLiteral("0.0k"),
                                          QStringLiteral("68.4k")}));
  EXPECT_TRUE(sizes[3].endsWith(QLatin1Char('k')));
  EXPECT_EQ(Column(kProgress), QStringList(4, QStringLiteral("100%")));
  const std::regex time(R"(\d\d-\d\d-\d\d \d\d:\d\d)");
  for (const QString& text : Column(kTime))
    EXPECT_TRUE(std::regex_match(text.toStdString(), time)) << text.toStdString();
  EXPECT_TRUE(window->InstallUpdateBtn->isEnabled());
  // The client closes the connection once everything is there.
  ASSERT_TRUE(Run([&] { return window->StatusPanel0->text() == QStringLiteral("已断开"); }));
  EXPECT_EQ(window->DoUpdateBtn->text(), QStringLiteral("下载"));
  EXPECT_EQ(statusItem.text(), QStringLiteral("就绪!"));  // the waiting update keeps it
  EXPECT_EQ(Installed(program + "tool"), "old tool");     // nothing installed yet

  Click(window->InstallUpdateBtn);
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("升级成功,请重启软件!")});
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(window->StatusPanel1->text(), QStringLiteral("升级成功!"));
  EXPECT_EQ(window->FileProgress->value(), 100);
  EXPECT_EQ(window->CompressProgress->value(), 100);
  EXPECT_EQ(Installed(program + "tool"), Installed(release + "/VQTTS/tool"));
  EXPECT_EQ(Installed(program + "tool.bak"), "old tool");
  EXPECT_EQ(Installed(program + "Doc/readme.txt"), "read me");
  EXPECT_EQ(Installed(data + "SysRes/m.dat"), Installed(release + "/VQTTS/m.dat"));
  EXPECT_FALSE(FileExists(program + "optional.dat"));
  EXPECT_EQ(Installed(data + "Demo/one.vqtts"), Installed(temp.Path("samples/one.vqtts")));
  EXPECT_EQ(Installed(data + "Demo/two.vqtts"), "second sample");
  EXPECT_FALSE(FileExists(data + "UpdateProg.upf"));
  std::vector<std::string> left;
  EXPECT_EQ(FindFiles(data + "Downloads/UpdateFiles/*", left, true), 0);
}

TEST_F(UpdateWindowTest, TamperedFileIsRefusedAndNothingInstalled) {
  StartServer();
  // The server hashed the file when it started; what it serves now is another.
  ASSERT_TRUE(test::PutFile(release, "VQTTS/Doc/readme.txt", "evil me"));
  window = MakeWindow();
  window->show();
  Download();
  QString shownWithTheBox;
  bool visibleWithTheBox = true;
  dialogs.whileShown = [&] {
    shownWithTheBox = window->StatusPanel1->text();
    visibleWithTheBox = window->isVisible();
  };
  Click(window->InstallUpdateBtn);
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("升级文件校验失败:readme.txt\r\n")});
  EXPECT_EQ(shownWithTheBox, QStringLiteral("升级失败!"));
  EXPECT_FALSE(visibleWithTheBox);
  // Then it looks again, as AutoUpdate is on.
  EXPECT_EQ(window->StatusPanel0->text(), QStringLiteral("连接中"));
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(Installed(program + "tool"), "old tool");
  EXPECT_FALSE(FileExists(program + "tool.bak"));
  EXPECT_FALSE(FileExists(program + "Doc/readme.txt"));
  EXPECT_FALSE(FileExists(data + "Demo/one.vqtts"));
  EXPECT_FALSE(FileExists(data + "UpdateProg.upf"));
}

// The server goes away right after its offer, so the first file is wanted and nothing comes.
class ServerGoesAwayTest : public UpdateWindowTest,
                           public ::testing::WithParamInterface<bool /*AutoConnect*/> {};

TEST_P(ServerGoesAwayTest, ReconnectsByItselfOnlyWhenAskedTo) {
  const bool autoConnect = GetParam();
  StartServer();
  const int port = server.Port();
  window = MakeWindow();
  window->show();
  if (!autoConnect) Click(window->AutoConnectCheck);
  EXPECT_EQ(window->AutoConnectCheck->isChecked(), autoConnect);
  window->DeadDetectTimer->setInterval(20);
  window->AutoConnectTimer->setInterval(20);
  Click(window->DoUpdateBtn);
  ASSERT_TRUE(Run([&] { return window->StatusPanel0->text() == QStringLiteral("已连接"); }));
  // Hold the notifications while the offer comes and the server ends.
  window->SocketMsgOutTimer->stop();
  TUpdateController& controller = window->Controller();
  ASSERT_TRUE(WaitFor([&] { return controller.WaitingNotifications() >= 1; }));
  server.Stop();
  ASSERT_TRUE(WaitFor([&] { return controller.WaitingNotifications() >= 2; }));
  window->SocketMsgOutTimer->start();
  ASSERT_TRUE(Run([&] {
    return window->ListView->topLevelItemCount() == 4 &&
           window->StatusPanel0->text() == QStringLiteral("已断开");
  }));
  EXPECT_EQ(statusItem.text(), QStringLiteral("空闲"));
  EXPECT_EQ(window->DoUpdateBtn->text(), QStringLiteral("下载"));
  EXPECT_EQ(Column(kProgress), QStringList(4, QStringLiteral("0%")));

  // A minute passes without a stored piece.
  controller.Clock = [] { return NowDateTime() + 61.0 / 86400.0; };
  if (!autoConnect) {
    Run([] { return false; }, 400);
    EXPECT_EQ(connectionSeen.last(), QStringLiteral("已断开"));
    EXPECT_FALSE(connectionSeen.contains(QStringLiteral("连接出错")));
    return;
  }
  // The window tries again by itself; nobody answers yet.
  ASSERT_TRUE(Run([&] { return window->StatusPanel0->text() == QStringLiteral("连接出错"); }));
  controller.Clock = NowDateTime;
  StartServer(port);
  ASSERT_TRUE(Run([&] { return window->StatusPanel1->text() == kReady; })) << server.Log();
  EXPECT_EQ(Column(kProgress), QStringList(4, QStringLiteral("100%")));
  EXPECT_EQ(statusItem.text(), QStringLiteral("就绪!"));
}

INSTANTIATE_TEST_SUITE_P(AutoConnect, ServerGoesAwayTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "On" : "Off");
                         });

TEST_F(UpdateWindowTest, OptionsSurviveARestartAndAutoUpdateOffWaits) {
  window = MakeWindow();
  window->show();
  Click(window->AutoConnectCheck);
  Click(window->AutoUpdateCheck);
  window.reset();
  const std::string options = test::ReadFile(data + "UpdateOptions.ini");
  EXPECT_NE(options.find("AutoConnect=0"), std::string::npos) << options;
  EXPECT_NE(options.find("AutoUpdate=0"), std::string::npos) << options;

  window = MakeWindow();
  EXPECT_FALSE(window->AutoConnectCheck->isChecked());
  EXPECT_FALSE(window->AutoUpdateCheck->isChecked());
  // At start-up, with nothing waiting to be installed: no connection.
  window->TryInstall(false);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->StatusPanel0->text(), QStringLiteral("未连接"));
  EXPECT_FALSE(window->Controller().HasThread());
  // Asked to show, it connects all the same (to a port where nobody listens).
  NetworkSettings().ServerHost = "127.0.0.1";
  NetworkSettings().ServerPort = test::FreePort();
  window->TryInstall(true);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->StatusPanel0->text(), QStringLiteral("连接中"));
  EXPECT_EQ(statusItem.text(), QStringLiteral("连接中"));
  ASSERT_TRUE(Run([&] { return window->StatusPanel0->text() == QStringLiteral("连接出错"); }));
  EXPECT_EQ(statusItem.text(), QStringLiteral("空闲"));
  EXPECT_TRUE(window->AutoConnectTimer->isActive());  // a socket error tries again later
}

}  // namespace
}  // namespace vqtts
