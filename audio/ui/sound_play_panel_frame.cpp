/*
 * A playback bar for one clip at a time, with play/pause, stop, a seek slider, a check that shows
 * or hides progress, five volume bars and MP3 export. Each user action and each 20 ms tick goes to
 * the model first, and then ShowState redraws every control from the model, starting or stopping
 * the timer as the model asks. The engine's end of data is queued to the GUI thread. A weak
 * pointer to m_alive decides whether the panel still exists to receive it.
 */
#include "audio/ui/sound_play_panel_frame.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>

#include "support/ui/message_box.h"

namespace vqtts {
namespace {

constexpr int kBarWidth = 5;
constexpr int kBarsHeight = 16;

// A volume bar's picture: bar k of five is k fifths of the full height, at the bottom.
QPixmap BarPicture(int level, const QColor& colour, qreal ratio) {
  // The pixmap is sized in device pixels and tagged with the ratio, so it paints as 5×16 logical
  // pixels and stays sharp on high-DPI screens.
  QPixmap picture(QSize(kBarWidth, kBarsHeight) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  // Integer arithmetic: level 5 gives 3+13*5/5 = 16 (full height) and level 1 gives 3+13/5 = 5.
  // Both images are built at level 5.
  const int height = 3 + (kBarsHeight - 3) * level / 5;
  // The width is one less than kBarWidth, which leaves a one-pixel transparent gap on the right.
  painter.fillRect(QRect(0, kBarsHeight - height, kBarWidth - 1, height), colour);
  return picture;
}

}  // namespace

TSoundPlayPanelFrame::TSoundPlayPanelFrame(TSound& sound, QWidget* parent)
    : QWidget(parent), m_model(sound, [this, alive = std::weak_ptr<bool>(m_alive)] {
        // On the engine's worker: the news goes to the GUI thread, where the panel may be gone.
        QMetaObject::invokeMethod(
            qApp,
            [this, alive] {
              // The destructor resets m_alive, so a callback queued before destruction but run
              // after it finds the pointer expired and does nothing.
              if (!alive.expired()) EndOfData();
            },
            Qt::QueuedConnection);
      }) {
  setObjectName(QStringLiteral("SoundPlayPanelFrame"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(4);

  auto button = [this, row](const QString& name, QStyle::StandardPixmap glyph, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setIcon(style()->standardIcon(glyph));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    row->addWidget(b);
    return b;
  };
  PlayPauseBtn =
      button(QStringLiteral("PlayPauseBtn"), QStyle::SP_MediaPlay, QStringLiteral("播放/暂停"));
  StopBtn = button(QStringLiteral("StopBtn"), QStyle::SP_MediaStop, QStringLiteral("停止"));
  connect(PlayPauseBtn, &QToolButton::clicked, this, [this] { PlayPauseClick(true); });
  connect(StopBtn, &QToolButton::clicked, this, &TSoundPlayPanelFrame::StopBtnClick);

  TrackBar = new QSlider(Qt::Horizontal, this);
  TrackBar->setObjectName(QStringLiteral("TrackBar"));
  // Slider values 0..100 are the units TrackChanged receives and TrackPosition returns.
  TrackBar->setRange(0, 100);
  TrackBar->setTickPosition(QSlider::NoTicks);
  TrackBar->setMinimumWidth(70);
  row->addWidget(TrackBar, 1);
  // A drag takes effect when the button is released.
  connect(TrackBar, &QSlider::sliderPressed, this, [this] { m_model.SetMouseDown(true); });
  // During a drag there is no seeking; the single seek happens here, after SetMouseDown(false).
  connect(TrackBar, &QSlider::sliderReleased, this, [this] {
    m_model.SetMouseDown(false);
    TrackBarChanged();
  });
  // Changes made without a drag, such as a click on the groove or a key, seek at once. Values set
  // during a drag wait for the release.
  connect(TrackBar, &QSlider::valueChanged, this, [this] {
    if (!TrackBar->isSliderDown()) TrackBarChanged();
  });

  TrackShowCheck = new QCheckBox(this);
  TrackShowCheck->setObjectName(QStringLiteral("TrackShowCheck"));
  TrackShowCheck->setChecked(true);
  TrackShowCheck->setToolTip(QStringLiteral("显示播放进度"));
  connect(TrackShowCheck, &QCheckBox::toggled, this,
          [this](bool checked) { m_model.SetTrackShow(checked); });
  row->addWidget(TrackShowCheck);

  ProgressLabel = new QLabel(QStringLiteral("0:00/0:00"), this);
  ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
  row->addWidget(ProgressLabel);

  const qreal ratio = devicePixelRatioF();
  m_onImg = BarPicture(5, QColor(0x2E, 0x7D, 0x32), ratio);
  m_offImg = BarPicture(5, QColor(0xBD, 0xBD, 0xBD), ratio);
  auto* bars = new QHBoxLayout;
  bars->setSpacing(1);
  for (int k = 1; k <= 5; ++k) {
    auto* bar = new QLabel(this);
    bar->setObjectName(QStringLiteral("V%1Img").arg(k));
    // eventFilter reads this property to tell a bar apart and to get its level from 1 to 5.
    bar->setProperty("tag", k);
    bar->setToolTip(QStringLiteral("音量 %1/5").arg(k));
    bar->setCursor(Qt::PointingHandCursor);
    bar->setAlignment(Qt::AlignBottom);
    bar->installEventFilter(this);
    bars->addWidget(bar, 0, Qt::AlignBottom);
    VolumeImgs[k - 1] = bar;
  }
  row->addLayout(bars);

  ExportBtn =
      button(QStringLiteral("ExportBtn"), QStyle::SP_DialogSaveButton, QStringLiteral("音频导出"));
  connect(ExportBtn, &QToolButton::clicked, this, &TSoundPlayPanelFrame::ExportBtnClick);

  PosTimer.setInterval(20);
  connect(&PosTimer, &QTimer::timeout, this, &TSoundPlayPanelFrame::PosTimerTick);
  ShowState();
}

// Clearing and resetting m_alive expires the callback's weak pointer, so any EndOfData still
// queued is skipped.
TSoundPlayPanelFrame::~TSoundPlayPanelFrame() {
  *m_alive = false;
  m_alive.reset();
  PosTimer.stop();
}

// Playback always restarts from a one-entry list, so the clip is index 0. The return value is
// PlayClip's result.
bool TSoundPlayPanelFrame::PlayResource(const ResLink_Struct& clip) {
  m_model.Stop();
  m_model.ClearClips();
  m_model.AddClip(clip);
  const bool playing = m_model.PlayClip(0);
  ShowState();
  return playing;
}

void TSoundPlayPanelFrame::PlayPauseClick(bool byUser) {
  m_model.PlayPause(byUser);
  ShowState();
}

void TSoundPlayPanelFrame::StopBtnClick() {
  m_model.Stop();
  ShowState();
}

void TSoundPlayPanelFrame::VolumeBarClick(int level) {
  m_model.SetVolumeLevel(level);
  ShowState();
}

void TSoundPlayPanelFrame::ResetPanel() {
  m_model.ResetPanel();
  ShowState();
}

void TSoundPlayPanelFrame::ExportBtnClick() {
  const int index = m_model.Index();
  // Nothing is exported when there is no current clip or the current clip has no data.
  if (index < 0 || index >= m_model.ClipCount() || m_model.Clips().Item(index)->Data.empty())
    return;
  const QString path =
      AskSaveFileName(window(), QStringLiteral("音频导出"), QString(),
                      QtFileFilter(QStringLiteral("*.mp3|*.mp3")), QStringLiteral("mp3"));
  if (!path.isEmpty()) m_model.Export(path.toStdString());
}

void TSoundPlayPanelFrame::PosTimerTick() {
  m_model.Tick();
  ShowState();
}

void TSoundPlayPanelFrame::TrackBarChanged() { m_model.TrackChanged(TrackBar->value()); }

// The model is updated before ShowState and the finished callback run, so both see the stopped
// state.
void TSoundPlayPanelFrame::EndOfData() {
  m_model.PlayFinished();
  ShowState();
  if (m_onPlayFinished) m_onPlayFinished();
}

void TSoundPlayPanelFrame::ShowState() {
  PlayPauseBtn->setIcon(style()->standardIcon(m_model.ShowsPauseGlyph() ? QStyle::SP_MediaPause
                                                                        : QStyle::SP_MediaPlay));
  // The timer is touched only when its state differs, because start() on a running QTimer would
  // restart its interval.
  if (m_model.TimerOn() != PosTimer.isActive()) {
    if (m_model.TimerOn())
      PosTimer.start();
    else
      PosTimer.stop();
  }
  // While the user holds the slider it is left alone, so the timer does not pull it out from under
  // the drag.
  if (!TrackBar->isSliderDown() && TrackBar->value() != m_model.TrackPosition()) {
    // The timer's moves are not the user's: they must not seek.
    const QSignalBlocker quiet(TrackBar);
    TrackBar->setValue(m_model.TrackPosition());
  }
  ProgressLabel->setText(QString::fromStdString(m_model.ProgressText()));
  for (int k = 1; k <= 5; ++k) VolumeImgs[k - 1]->setPixmap(m_model.BarLit(k) ? m_onImg : m_offImg);
}

bool TSoundPlayPanelFrame::eventFilter(QObject* watched, QEvent* event) {
  // A press on any widget carrying a "tag" property sets the volume and is consumed. All other
  // events go to the base class.
  if (event->type() == QEvent::MouseButtonPress) {
    const QVariant tag = watched->property("tag");
    if (tag.isValid()) {
      VolumeBarClick(tag.toInt());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vqtts
