/*
 * Tests each small dialog. It covers the count-down overlay's timing, captions and single
 * completion call, and the busy panel shown without blocking and modally. It also covers the
 * number input with its rejection of bad text, the parse table, the repeat and voice-library
 * prompt dialogs, and the shared instances with their owner. Modal dialogs are driven through
 * WhenModal, which acts once the dialog's own event loop is running.
 */
#include "support/ui/small_dialogs.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTest>

#include "support/ui/message_box.h"
#include "support/ui/tests/ui_test_support.h"

namespace vqtts {
namespace {

using test::WaitFor;
using test::WhenModal;

TEST(FadeShow, CountsDownHidesAndCallsBackOnce) {
  TFadeShowfrm form;
  int calls = 0;
  form.SetCompletion([&] { ++calls; });
  QStringList captions;
  // On each tick the caption is recorded if it differs from the last one, so the test can see the
  // count pass through 2, 1 and 0.
  QObject::connect(&form.Timer, &QTimer::timeout, [&] {
    if (captions.isEmpty() || captions.last() != form.Caption()) captions << form.Caption();
  });
  QElapsedTimer clock;
  clock.start();
  // The first argument acts as a percentage of opacity, since 80 percent of 255 is the 204
  // expected below. The caption starts at the whole seconds, 2.
  form.ShowCountDown(80, 2);
  EXPECT_EQ(form.Mode(), QStringLiteral("CountDown"));
  EXPECT_EQ(form.AlphaBlendValue(), 204);
  EXPECT_EQ(form.Caption(), QStringLiteral("2"));
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.CloseBtn->isVisible());
  ASSERT_TRUE(WaitFor([&] { return calls > 0; }, 5000));
  const qint64 took = clock.elapsed();
  // At least the two seconds of the count must pass before the callback. The upper bound leaves
  // room for a slow machine.
  EXPECT_GE(took, 2000);
  EXPECT_LT(took, 3500);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Caption(), QStringLiteral("0"));
  EXPECT_TRUE(captions.contains(QStringLiteral("2")));
  EXPECT_TRUE(captions.contains(QStringLiteral("1")));
  EXPECT_TRUE(captions.contains(QStringLiteral("0")));
  // A further 300 ms of events shows that no second completion call follows.
  test::WaitFor([] { return false; }, 300);
  EXPECT_EQ(calls, 1);
}

TEST(FadeShow, HideDoesNotCallBackAndCloseEndsEarly) {
  TFadeShowfrm form;
  int calls = 0;
  form.SetCompletion([&] { ++calls; });
  // Hiding by code ends the count-down without a callback, even though 0.3 s would run out during
  // the wait below.
  form.ShowCountDown(50, 0.3);
  form.HideCountDown();
  EXPECT_FALSE(form.isVisible());
  test::WaitFor([] { return false; }, 600);
  EXPECT_EQ(calls, 0);

  form.ShowCountDown(50, 10);
  // Clicking close ends a ten-second count early, and that counts as completion.
  QTest::mouseClick(form.CloseBtn, Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Timer.isActive());
  // Closing is refused: the form stays usable for the next pause.
  form.ShowCountDown(50, 0.1);
  ASSERT_TRUE(WaitFor([&] { return calls == 2; }));
}

TEST(FadeShow, ClosingDuringTheLastMomentCallsBackOnce) {
  TFadeShowfrm form;
  int calls = 0;
  form.SetCompletion([&] { ++calls; });
  form.ShowCountDown(100, 0.05);
  ASSERT_TRUE(WaitFor([&] { return form.Caption() == QLatin1String("0"); }));
  form.close();  // while the 0 is still shown
  // Both the close and the count reaching its end could call back, yet only one call may arrive.
  test::WaitFor([] { return false; }, 300);
  EXPECT_EQ(calls, 1);
}

TEST(MessageForm, ShowsWithoutBlockingAndHides) {
  TMessagefrm form;
  EXPECT_EQ(form.size(), QSize(456, 46));
  // Without the modal flag the call returns 0 at once instead of waiting for the panel to close.
  EXPECT_EQ(form.ShowBusy(QStringLiteral("正在打开文件，请稍候......")), 0);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Panel->text(), QStringLiteral("正在打开文件，请稍候......"));
  // Showing again while the panel is visible only changes its text.
  form.ShowBusy(QStringLiteral("正在处理数据：50%"));
  EXPECT_EQ(form.Panel->text(), QStringLiteral("正在处理数据：50%"));
  form.HideBusy();
  EXPECT_FALSE(form.isVisible());
  form.HideBusy();  // hiding a hidden panel is harmless
}

TEST(MessageForm, ModalReturnsWhenClosed) {
  TMessagefrm form;
  // Clicking close inside the modal loop rejects the dialog.
  WhenModal([&](QWidget*) { QTest::mouseClick(form.CloseBtn, Qt::LeftButton); });
  EXPECT_EQ(form.ShowBusy(QStringLiteral("请稍候"), true), QDialog::Rejected);
  EXPECT_FALSE(form.isVisible());
}

class SingleInputTest : public ::testing::Test {
 protected:
  void TearDown() override { SetMessageBoxHook(nullptr); }
};

TEST_F(SingleInputTest, RejectsTextThatIsNotANumberAndAcceptsTheNext) {
  TSingleInputfrm form;
  QStringList messages;
  SetMessageBoxHook([&](const MessageRequest_Struct& r) {
    messages << r.Text;
    return TMessageAnswer::Ok;
  });
  bool stayedOpen = false;
  // Inside the dialog's loop, bad text is entered first and must keep the dialog open with one
  // message. A valid number is entered next and accepts the dialog.
  WhenModal([&](QWidget*) {
    // The start value 110 appears with the two decimals asked for.
    EXPECT_EQ(form.InputEdit->text(), QStringLiteral("110.00"));
    form.InputEdit->setText(QStringLiteral("abc"));
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
    stayedOpen = form.isVisible();
    form.InputEdit->setText(QStringLiteral("2.50"));
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
  });
  float value = 110;
  EXPECT_EQ(form.InputFloat(QStringLiteral("声音增幅"), QStringLiteral("百分比(%)"), 100, 2, value),
            1);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(messages, QStringList{kFloatInputError});
  EXPECT_FLOAT_EQ(value, 2.5f);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("声音增幅"));
  EXPECT_EQ(form.InputLabel->text(), QStringLiteral("百分比(%)"));
  EXPECT_EQ(form.InputEdit->width(), 100);
  // With an edit 100 wide, the button starts at 116 and the form is 174 wide, so both positions
  // follow the edit width.
  EXPECT_EQ(form.OkBtn->x(), 116);
  EXPECT_EQ(form.width(), 100 + 50 + 24);
}

TEST_F(SingleInputTest, ClosingLeavesTheValueAndDefaultWidthIs95) {
  TSingleInputfrm form;
  WhenModal([&](QWidget* modal) {
    form.InputEdit->setText(QStringLiteral("7"));
    // Closing the window instead of pressing the button leaves the typed 7 unused.
    modal->close();
  });
  float value = 1;
  EXPECT_EQ(
      form.InputFloat(QStringLiteral("留白输入"), QStringLiteral("留白秒数(秒)"), 0, 2, value), 2);
  EXPECT_FLOAT_EQ(value, 1.0f);
  EXPECT_EQ(form.InputEdit->width(), 95);
}

TEST(ParseFloatText, Table) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"2.50", true, 2.5}, {" 3 ", true, 3},  {"-0.5", true, -0.5}, {"1e2", true, 100},
               {"", false, 0},      {"abc", false, 0}, {"1,5", false, 0},    {"inf", false, 0},
               {"nan", false, 0},   {"2.5x", false, 0}};
  for (const Case& c : cases) {
    // The value starts at -1 and is checked only for accepted cases, so the refused cases make no
    // claim about it.
    double value = -1;
    EXPECT_EQ(ParseFloatText(QString::fromUtf8(c.text), value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

TEST(RepeatForm, KeepsTheLastEntries) {
  // The test goes through the shared accessor, so it can check that the same instance comes back
  // and keeps the entered text. The instance is destroyed at the end so later tests start fresh.
  TVQTTSRepeatfrm* form = VQTTSRepeatfrm();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("重复设置"));
  EXPECT_EQ(form->size(), QSize(279, 87));
  EXPECT_EQ(form->TimesEdit->text(), QStringLiteral("1"));
  EXPECT_EQ(form->TimesEdit->width(), 25);
  EXPECT_EQ(form->PromptEdit->width(), 230);
  WhenModal([&](QWidget*) {
    form->TimesEdit->setText(QStringLiteral("3"));
    form->PromptEdit->setText(QStringLiteral("Listen again."));
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
  });
  EXPECT_EQ(form->exec(), QDialog::Accepted);
  EXPECT_EQ(VQTTSRepeatfrm(), form);
  EXPECT_EQ(VQTTSRepeatfrm()->TimesEdit->text(), QStringLiteral("3"));
  EXPECT_EQ(VQTTSRepeatfrm()->PromptEdit->text(), QStringLiteral("Listen again."));
  DestroySmallDialogs();
}

TEST(ErrorPrompt, ShowsTheVoiceTextsAndOnlyOk) {
  TTTSErrorPromptfrm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("提示"));
  EXPECT_EQ(form.size(), QSize(328, 163));
  EXPECT_EQ(form.Label1->text(), QStringLiteral("语音库缺失"));
  EXPECT_EQ(form.Lines[0]->text(), QStringLiteral("本软件需要安装NEOSpeech所提供的真"));
  EXPECT_EQ(form.Lines[2]->text(), QStringLiteral("女声Kate,中文男声Liang,中文女声Lily。"));
  // The window has no close button, so OK is the only way to leave it.
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  WhenModal([&](QWidget*) { QTest::mouseClick(form.OkBtn, Qt::LeftButton); });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
}

TEST(SmallDialogs, CreatedOnceWithTheirOwner) {
  QWidget owner;
  // Creating all the dialogs with an owner parents them to it, and each accessor then returns the
  // same instance.
  CreateSmallDialogs(&owner);
  EXPECT_EQ(Messagefrm()->parentWidget(), &owner);
  TMessagefrm* busy = Messagefrm();
  EXPECT_EQ(Messagefrm(), busy);
  DestroySmallDialogs();
  // After destruction the stored owner is cleared, so the instance made again here has no parent.
  EXPECT_NE(FadeShowfrm(), nullptr);  // made again on demand, without owner
  EXPECT_EQ(FadeShowfrm()->parentWidget(), nullptr);
  // This removes the instance made again above.
  DestroySmallDialogs();
}

}  // namespace
}  // namespace vqtts
