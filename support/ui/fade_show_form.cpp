/*
 * Shows a pause countdown as a floating number that does not take the focus. ShowCountDown sizes
 * the form to the digits, sets its opacity and starts a 10 ms timer. Each tick redraws only when
 * the shown second changes; past the end the form shows 0, waits 100 ms, then hides and calls the
 * completion. A generation counter, bumped by each new count, hide and finish, lets a pending end
 * see that it is stale.
 */
#include "support/ui/fade_show_form.h"

#include <cmath>

#include <QBitmap>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>

#include "support/ui/centre_on_owner.h"

namespace vqtts {

namespace {

constexpr int kCloseSize = 16;

// Rounds to a whole number with no decimals and shows negatives as 0, so a late tick never prints
// a minus sign.
QString Whole(double value) { return QString::number(std::max(0.0, value), 'f', 0); }

}  // namespace

TFadeShowfrm::TFadeShowfrm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(96, 49);
  Panel = new QLabel(this);
  Panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Panel->setAutoFillBackground(true);
  QPalette palette = Panel->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, QColor(0x00, 0xFF, 0x00));  // lime
  Panel->setPalette(palette);
  QFont font = Panel->font();
  font.setBold(true);
  Panel->setFont(font);
  Panel->setGeometry(rect());
  CloseBtn = new QToolButton(this);
  CloseBtn->setText(QStringLiteral("×"));
  CloseBtn->setAutoRaise(true);
  CloseBtn->setCursor(Qt::PointingHandCursor);
  CloseBtn->setToolTip(QStringLiteral("结束停顿"));
  CloseBtn->setFixedSize(kCloseSize, kCloseSize);
  CloseBtn->hide();
  connect(CloseBtn, &QToolButton::clicked, this, &QWidget::close);
  Timer.setTimerType(Qt::PreciseTimer);
  connect(&Timer, &QTimer::timeout, this, &TFadeShowfrm::TimerTick);
}

void TFadeShowfrm::SetCaption(const QString& text) {
  Panel->setText(text);
  // Only the digits and the close button are solid; the rest of the white form is see-through.
  QBitmap mask(size());
  // The mask is rebuilt each time: everything starts cleared (see-through), and only what is
  // painted in color1 stays.
  mask.fill(Qt::color0);
  QPainter painter(&mask);
  painter.setPen(Qt::color1);
  painter.setFont(Panel->font());
  const QRect textRect = Panel->geometry().adjusted(Panel->margin(), 0, 0, 0);
  painter.drawText(textRect, static_cast<int>(Panel->alignment()), text);
  // Thicken by a pixel so the anti-aliased edge stays inside.
  painter.drawText(textRect.translated(1, 0), static_cast<int>(Panel->alignment()), text);
  painter.drawText(textRect.translated(0, 1), static_cast<int>(Panel->alignment()), text);
  // The button's rectangle stays solid so it shows. isVisibleTo also covers the form still being
  // hidden, as on the call from ShowCountDown, which shows the button before the form.
  if (CloseBtn->isVisible() || CloseBtn->isVisibleTo(this))
    painter.fillRect(CloseBtn->geometry(), Qt::color1);
  painter.end();
  setMask(mask);
}

void TFadeShowfrm::ShowCountDown(float opacity, double seconds) {
  ++m_generation;
  m_mode = QStringLiteral("CountDown");
  QFont font = Panel->font();
  font.setPointSize(40);
  Panel->setFont(font);
  const QString text = Whole(seconds);
  const QFontMetrics metrics(font);
  const int textWidth = metrics.horizontalAdvance(text);
  const int textHeight = metrics.height();
  // Width is the text plus 16 px of padding plus the 16 px button. Digits 60 px wide and 60 high
  // give a 92 by 92 form, with the button at x 76 in the top-right corner.
  resize(textWidth + kCloseSize + 16, textHeight + kCloseSize + 16);
  Panel->setGeometry(0, 0, width(), height());
  CloseBtn->move(textWidth + 16, 0);
  CloseBtn->show();
  CloseBtn->raise();
  // opacity is a percent: 80 gives floor(80 * 255 / 100) = 204, a window opacity of 0.8. Results
  // outside 0..255 are clamped.
  m_alpha = static_cast<int>(std::floor(static_cast<double>(opacity) * 255.0 / 100.0));
  m_alpha = std::clamp(m_alpha, 0, 255);
  setWindowOpacity(m_alpha / 255.0);

  CentreOnOwner(*this, parentWidget());
  SetCaption(text);
  show();
  raise();

  m_start.start();
  m_duration = seconds;
  Timer.start(10);
}

void TFadeShowfrm::TimerTick() {
  const double elapsed = static_cast<double>(m_start.nsecsElapsed()) / 1e9;
  if (elapsed <= m_duration) {
    // Adding 0.5 makes the digit change about when the time left crosses a whole second. With 5 s,
    // 0.6 s in gives 4.9 and shows 5; 1.6 s in gives 3.9 and shows 4.
    const QString text = Whole(m_duration - elapsed + 0.5);
    if (text != Panel->text()) SetCaption(text);
    return;
  }
  Timer.stop();
  SetCaption(QStringLiteral("0"));
  // The 0 stays a moment before the form goes.
  const int generation = m_generation;
  QPointer<TFadeShowfrm> self(this);
  QTimer::singleShot(100, this, [self, generation] {
    if (self && self->m_generation == generation) self->Finish();
  });
}

void TFadeShowfrm::Finish() {
  ++m_generation;
  Timer.stop();
  hide();
  if (m_completion) m_completion();
}

void TFadeShowfrm::HideCountDown() {
  ++m_generation;
  Timer.stop();
  hide();
}

void TFadeShowfrm::closeEvent(QCloseEvent* event) {
  if (m_mode == QLatin1String("CountDown")) {
    // Closing ends the pause early: the reading goes on.
    event->ignore();
    Finish();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace vqtts
