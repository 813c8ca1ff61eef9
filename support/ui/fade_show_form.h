#pragma once
// TFadeShowfrm: the countdown shown during a pause of the read-aloud. A borderless, always-on-top
// number that counts the seconds down, then hides and calls its completion callback. Only the
// number and the close button are drawn: the white of the form is see-through, and the form is
// as opaque as the caller asks (where the desktop composites windows).

#include <functional>

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace vqtts {

class TFadeShowfrm : public QWidget {
  Q_OBJECT

 public:
  explicit TFadeShowfrm(QWidget* owner = nullptr);

  // Called once when a countdown ends or is closed early; not by HideCountDown.
  void SetCompletion(std::function<void()> callback) { m_completion = std::move(callback); }
  // opacity in percent, seconds the length of the count.
  void ShowCountDown(float opacity, double seconds);
  // Stops and hides without calling back.
  void HideCountDown();

  QString Mode() const { return m_mode; }
  QString Caption() const { return Panel->text(); }
  // 0..255, from the opacity given to ShowCountDown.
  int AlphaBlendValue() const { return m_alpha; }

  QLabel* Panel;
  QToolButton* CloseBtn;
  QTimer Timer;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void TimerTick();
  void SetCaption(const QString& text);
  void Finish();

  QString m_mode;
  QElapsedTimer m_start;
  double m_duration = 0;
  int m_alpha = 255;
  int m_generation = 0;  // a new count or a hide cancels a pending end
  std::function<void()> m_completion;
};

}  // namespace vqtts
