// The main window's part in updates: the first running copy looks for them at start-up, the
// status item follows and opens the update window, and the next start installs what was
// downloaded. Against the real update server on loopback.

#include <memory>

#include <gtest/gtest.h>
#include <QTest>

#include "Common/file_utils.h"
#include "shell/ui/main_window.h"
#include "shell/ui/tests/shell_test_support.h"
#include "shell/ui/tts_frame.h"
#include "update/network_settings.h"
#include "update/tests/test_support.h"
#include "update/ui/update_client_form.h"

namespace vqtts {
namespace {

using test::Q;
using test::WaitFor;

class MainWindowUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programFolder = Q(program.Path());
    test::CopyProgramSeed(programFolder);
    ASSERT_TRUE(test::PutFile(program.Path(), "tool", "old tool"));
    keys = test::MakeSigningKeys(temp.Path(""));
    release = temp.Path("release");
    // Files without a version are told apart by their size.
    ASSERT_TRUE(test::PutFile(release, "VQTTS/tool", "the new tool"));
    ASSERT_TRUE(test::PutFile(release, "manifest.json", R"({
      "application": "VQTTS", "version": 2.05, "serverDir": "VQTTS",
      "files": [{"name": "tool", "restart": 1}]})"));
    ASSERT_TRUE(server.Start(release, keys.SecretFile, temp.Path("server.log"))) << server.Log();
    // The program folder's settings name the server and its key.
    ASSERT_TRUE(test::PutFile(program.Path(), "vqtts.ini",
                              "[Update]\nHost=127.0.0.1\nPort=" + std::to_string(server.Port()) +
                                  "\nPublicKey=" + keys.PublicKey + "\n"));
  }

  std::unique_ptr<TVQTTSfrm> Start() {
    ShellSetup_Struct setup;
    setup.ProgramPath = QStringLiteral(VQTTS_PROGRAM_DIR "/VQTTS");
    setup.ProgramFolder = programFolder;
    setup.DataHome = Q(home.Path());
    setup.LockFolder = Q(runtime.Path());
    setup.RefreshFileTypeCaches = false;
    setup.CodecReady = [] { return true; };
    setup.Terminate = [this] { ++terminated; };
    auto window = std::make_unique<TVQTTSfrm>(setup);
    window->show();
    window->FirstActivation();
    return window;
  }

  test::TTempFolder program, home, runtime, temp;
  QString programFolder;
  test::TSigningKeys keys;
  std::string release;
  test::TUpdateServerProcess server;
  test::TDialogAnswers dialogs;
  int terminated = 0;
};

TEST_F(MainWindowUpdateTest, FirstCopyDownloadsAndTheNextStartInstallsAndAsksForARestart) {
  {
    auto first = Start();
    TUpdateClientfrm* update = first->UpdateClientfrm();
    ASSERT_NE(update, nullptr);
    EXPECT_NE(first->UpdateStatusStatic->text(), QStringLiteral("空闲"));  // on its way
    EXPECT_FALSE(update->isVisible());
    update->SocketMsgOutTimer->setInterval(50);
    ASSERT_TRUE(WaitFor(
        [&] { return first->UpdateStatusStatic->text() == QStringLiteral("就绪!"); }, 20000))
        << first->UpdateStatusStatic->text().toStdString() << "\n"
        << server.Log() << "\n"
        << update->StatusPanel0->text().toStdString() << " / "
        << update->StatusPanel1->text().toStdString() << "\n"
        << first->Frame()->DebugMemo->toPlainText().toStdString();

    // Another copy while this one runs leaves updates alone.
    {
      auto second = Start();
      EXPECT_FALSE(second->FirstInstance());
      ASSERT_NE(second->UpdateClientfrm(), nullptr);
      EXPECT_EQ(second->UpdateStatusStatic->text(), QStringLiteral("空闲"));
      EXPECT_FALSE(second->UpdateClientfrm()->Controller().HasThread());
    }

    // The status item opens the update window modally.
    QWidget* modal = nullptr;
    int rows = 0;
    test::WhenModal([&](QWidget* shown) {
      modal = shown;
      rows = update->ListView->topLevelItemCount();
      QTest::mouseClick(update->CancelBtn, Qt::LeftButton);
    });
    QTest::mouseClick(first->UpdateStatusStatic, Qt::LeftButton);
    EXPECT_EQ(modal, update);
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(update->isVisible());
    EXPECT_EQ(test::ReadFile(program.Path("tool")), "old tool");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(' ').toStdString();
  }

  // The next start installs the download, keeps the old file and ends for the restart.
  auto next = Start();
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("升级成功,请重启软件!")});
  EXPECT_EQ(terminated, 1);
  EXPECT_FALSE(next->isVisible());
  EXPECT_EQ(test::ReadFile(program.Path("tool")), "the new tool");
  EXPECT_EQ(test::ReadFile(program.Path("tool.bak")), "old tool");
}

}  // namespace
}  // namespace vqtts
