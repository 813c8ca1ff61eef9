/*
 * Builds the update window's controls and implements the view interface that the update controller
 * drives. The constructor gives the controller a config and this object as its view, and loads the
 * saved options into the check boxes. It routes every button click and timer tick through Drive,
 * which puts this window's reporter in place and mirrors the main window's install-at-once flag
 * around each controller call. The controller answers by calling the view methods below to set
 * texts, list rows, row marks and gauges. PostProgress is the one entry meant for the client
 * thread; it queues a single refresh to the GUI thread.
 */
#include "update/ui/update_client_form.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "Common/settings.h"

namespace vqtts {

namespace {

// Builds the QString from the view's explicit length, so the text needs no terminating zero.
QString Q8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Side of the state pixmaps in pixels; it is also the list's icon size and part of the name
// column's padding.
constexpr int kStateImageSize = 12;

// State image 0: the file being downloaded or installed, a white arrow on a green disc.
QIcon ActiveStateImage() {
  QPixmap picture(kStateImageSize, kStateImageSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x2E, 0x9E, 0x44));
  painter.drawEllipse(0, 0, kStateImageSize, kStateImageSize);
  // A triangle from (3,4) to (9,4) with its tip at (6,9), drawn inside the 12-pixel disc.
  QPainterPath arrow;
  arrow.moveTo(3, 4);
  arrow.lineTo(9, 4);
  arrow.lineTo(6, 9);
  arrow.closeSubpath();
  painter.setBrush(Qt::white);
  painter.drawPath(arrow);
  return QIcon(picture);
}

// No state image, taking the same room so that the names stay in one column.
QIcon NoStateImage() {
  QPixmap picture(kStateImageSize, kStateImageSize);
  picture.fill(Qt::transparent);
  return QIcon(picture);
}

// A 0–100 percent gauge; the style sheet fixes its colours so it looks the same under any desktop
// style.
QProgressBar* Gauge(QWidget* parent) {
  auto* gauge = new QProgressBar(parent);
  gauge->setRange(0, 100);
  gauge->setValue(0);
  gauge->setAlignment(Qt::AlignCenter);
  gauge->setFixedHeight(18);
  gauge->setStyleSheet(
      QStringLiteral("QProgressBar { background: white; border: 1px solid #7A7A7A; color: black; }"
                     "QProgressBar::chunk { background: #1E50C8; }"));
  return gauge;
}

// The list's column order; FillRow and BuildControls index their five-element arrays with these
// values, so the header labels must follow the same order.
enum TColumn { kNameColumn, kDirColumn, kSizeColumn, kProgressColumn, kTimeColumn };

// Sets a cell only when its text differs, so refreshing an unchanged row changes no item. The path
// column also gets a tooltip with the full path, since that column is narrow.
void FillRow(QTreeWidgetItem& item, const UpdateRow_Struct& row) {
  const QString texts[] = {Q8(row.Name), Q8(row.ServerDir), Q8(row.Size), Q8(row.Progress),
                           Q8(row.Time)};
  for (int column = kNameColumn; column <= kTimeColumn; ++column) {
    if (item.text(column) != texts[column]) item.setText(column, texts[column]);
  }
  item.setToolTip(kDirColumn, texts[kDirColumn]);
}

}  // namespace

// With CustomizeWindowHint, only the listed hints apply, so the title bar shows the title and no
// other system buttons. The window also stays above other windows.
TUpdateClientfrm::TUpdateClientfrm(QWidget* owner, const QString& dataFolder,
                                   const QString& programFolder, const std::string& publicKey)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint) {
  setWindowTitle(kUpdateCaption);
  BuildControls();
  // The default quits the application; a caller can assign another OnEndApplication after
  // construction.
  OnEndApplication = [] { QCoreApplication::exit(0); };

  UpdateControllerConfig_Struct config;
  config.DataFolder = dataFolder.toStdString();
  config.ProgramFolder = programFolder.toStdString();
  // Files are served from the same folder that they are installed to.
  config.ServeFolder = config.ProgramFolder;
  config.PublicKey = publicKey;
  config.PassPhrase = ProgramPassPhrases().Update;
  // The view base is private, so the reference is taken here inside the class, where that
  // conversion is allowed.
  TUpdateView& view = *this;
  m_controller = std::make_unique<TUpdateController>(std::move(config), view);
  // Options must be loaded before the check boxes copy them below.
  m_controller->LoadOptions();
  AutoConnectCheck->setChecked(m_controller->Options.AutoConnect);
  AutoUpdateCheck->setChecked(m_controller->Options.AutoUpdate);
  // clicked fires only on user action, so the setChecked calls above write nothing back. The
  // destructor saves the options.
  connect(AutoConnectCheck, &QCheckBox::clicked, this,
          [this](bool checked) { m_controller->Options.AutoConnect = checked; });
  connect(AutoUpdateCheck, &QCheckBox::clicked, this,
          [this](bool checked) { m_controller->Options.AutoUpdate = checked; });

  connect(DoUpdateBtn, &QPushButton::clicked, this,
          [this] { Drive([this] { m_controller->DoUpdateClick(); }); });
  connect(InstallUpdateBtn, &QPushButton::clicked, this,
          [this] { Drive([this] { m_controller->InstallClick(); }); });
  connect(CancelBtn, &QPushButton::clicked, this,
          [this] { Drive([this] { m_controller->CancelClick(); }); });

  // This timer and the dead-detect timer run for the window's whole life. Each tick goes through
  // Drive, so a tick does nothing while an installation runs.
  SocketMsgOutTimer = new QTimer(this);
  SocketMsgOutTimer->setInterval(TUpdateController::kMessageIntervalMs);
  connect(SocketMsgOutTimer, &QTimer::timeout, this,
          [this] { Drive([this] { m_controller->MessageTick(); }); });
  SocketMsgOutTimer->start();
  DeadDetectTimer = new QTimer(this);
  DeadDetectTimer->setInterval(TUpdateController::kDeadDetectIntervalMs);
  connect(DeadDetectTimer, &QTimer::timeout, this,
          [this] { Drive([this] { m_controller->DeadDetectTick(); }); });
  DeadDetectTimer->start();
  // Not started here: StartAutoConnectTimer starts it, and the handler stops it first, so each
  // start gives exactly one reconnect attempt.
  AutoConnectTimer = new QTimer(this);
  AutoConnectTimer->setInterval(TUpdateController::kAutoConnectDelayMs);
  connect(AutoConnectTimer, &QTimer::timeout, this, [this] {
    AutoConnectTimer->stop();
    Drive([this] { m_controller->AutoConnectTick(); });
  });

  // adjustSize runs first so that width() and height() hold the fixed layout size when the window
  // is centred on the primary screen's free area.
  adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

// The timers stop first so that no tick reaches the controller while its options are saved and it
// is destroyed.
TUpdateClientfrm::~TUpdateClientfrm() {
  SocketMsgOutTimer->stop();
  DeadDetectTimer->stop();
  AutoConnectTimer->stop();
  m_controller->SaveOptions();
  // The thread ends here, while this window can still take its last progress request.
  m_controller.reset();
}

void TUpdateClientfrm::BuildControls() {
  FileLabel = new QLabel(QStringLiteral("总进度"), this);
  FileProgress = Gauge(this);
  CompressLabel = new QLabel(QStringLiteral("分进度"), this);
  CompressProgress = Gauge(this);
  auto* gauges = new QGridLayout;
  gauges->addWidget(FileLabel, 0, 0);
  gauges->addWidget(FileProgress, 0, 1);
  gauges->addWidget(CompressLabel, 1, 0);
  gauges->addWidget(CompressProgress, 1, 1);
  gauges->setColumnStretch(1, 1);

  ListView = new QTreeWidget(this);
  ListView->setObjectName(QStringLiteral("ListView"));
  ListView->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("相对路径"),
                             QStringLiteral("大小"), QStringLiteral("进度"),
                             QStringLiteral("更新时间")});
  // The classic widths, widened where the desktop's font needs more for a usual text.
  const int widths[] = {100, 80, 80, 40, 80};
  // Each column gets the larger of its classic width and the sample text's width plus padding. For
  // example, if "DemoPack.zid" measures 75 px, the name column is max(100, 75+12+20) = 107.
  const QString samples[] = {QStringLiteral("DemoPack.zid"), QStringLiteral("VQTTS\\[APPDATA]"),
                             QStringLiteral("38209.0k"), QStringLiteral("100%"),
                             QStringLiteral("26-12-31 23:59")};
  const QFontMetrics metrics(ListView->font());
  // The minimum list width covers both frames, a vertical scroll bar and the sum of the columns.
  int listWidth = 2 * ListView->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (int column = kNameColumn; column <= kTimeColumn; ++column) {
    const int padding = column == kNameColumn ? kStateImageSize + 20 : 14;
    const int width =
        std::max(widths[column], metrics.horizontalAdvance(samples[column]) + padding);
    ListView->setColumnWidth(column, width);
    listWidth += width;
  }
  ListView->setMinimumSize(listWidth, 150);
  ListView->header()->setStretchLastSection(true);
  ListView->setRootIsDecorated(false);
  ListView->setUniformRowHeights(true);
  ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView->setIconSize(QSize(kStateImageSize, kStateImageSize));

  AutoConnectCheck = new QCheckBox(QStringLiteral("自动重新连接"), this);
  AutoUpdateCheck = new QCheckBox(QStringLiteral("自动检查更新"), this);
  DoUpdateBtn = new QPushButton(QStringLiteral("下载"), this);
  InstallUpdateBtn = new QPushButton(QStringLiteral("安装"), this);
  CancelBtn = new QPushButton(QStringLiteral("隐藏"), this);
  // Hide is the default button, so pressing Enter hides the window instead of starting a download.
  CancelBtn->setDefault(true);
  auto* controls = new QHBoxLayout;
  controls->addWidget(AutoConnectCheck);
  controls->addWidget(AutoUpdateCheck);
  controls->addStretch(1);
  controls->addWidget(DoUpdateBtn);
  controls->addWidget(InstallUpdateBtn);
  controls->addWidget(CancelBtn);

  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  // Panel 0 shows the connection state; panel 1 shows messages and takes the spare width.
  StatusPanel0 = new QLabel(QStringLiteral("未连接"), StatusBar);
  StatusPanel0->setMinimumWidth(50);
  StatusPanel1 = new QLabel(StatusBar);
  StatusPanel1->setMinimumWidth(150);
  StatusBar->addWidget(StatusPanel0);
  StatusBar->addWidget(StatusPanel1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 0);
  layout->addLayout(gauges);
  layout->addWidget(ListView, 1);
  layout->addLayout(controls);
  layout->addWidget(StatusBar);
  // A single border: the window keeps the size its controls need.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TUpdateClientfrm::SetAppId(const QString& appId) {
  m_controller->SetAppId(appId.toStdString());
}

void TUpdateClientfrm::SetClientVersion(float version) { m_controller->SetClientVersion(version); }

// Goes through Drive so that the main window's flag and this window's reporter apply to the
// installation.
void TUpdateClientfrm::TryInstall(bool showWindow) {
  Drive([this, showWindow] { m_controller->TryInstall(showWindow); });
}

// The early return drops any call during an installation: KeepResponsive processes events then, so
// timer ticks and queued refreshes would otherwise re-enter the controller. A non-null
// *InstallAtOnce of 1 makes the controller's flag true; if the call clears it, the main window's
// int becomes 0. The previous reporter is restored afterwards.
void TUpdateClientfrm::Drive(const std::function<void()>& call) {
  if (m_installing) return;
  // Message boxes come up over this window, which stays on top of the others.
  TReporter& previous = Reporter();
  SetReporter(&m_reporter);
  m_controller->InstallAtOnce = InstallAtOnce != nullptr && *InstallAtOnce != 0;
  call();
  if (InstallAtOnce != nullptr && !m_controller->InstallAtOnce) *InstallAtOnce = 0;
  SetReporter(&previous);
}

// ---- TUpdateView ----

void TUpdateClientfrm::SetConnectionText(std::string_view text) { StatusPanel0->setText(Q8(text)); }

// The tooltip holds the full message in case the panel is too narrow for it.
void TUpdateClientfrm::SetMessageText(std::string_view text) {
  StatusPanel1->setText(Q8(text));
  StatusPanel1->setToolTip(Q8(text));
}

void TUpdateClientfrm::SetStatusItem(std::string_view text) {
  // StatusItem is a QPointer, so it reads null once the main window's label is destroyed, and the
  // text is then dropped.
  if (StatusItem) StatusItem->setText(Q8(text));
}

void TUpdateClientfrm::SetDownloadCaption(std::string_view text) { DoUpdateBtn->setText(Q8(text)); }

void TUpdateClientfrm::SetInstallEnabled(bool enabled) { InstallUpdateBtn->setEnabled(enabled); }

void TUpdateClientfrm::SetButtonsEnabled(bool enabled) {
  // Disabled exactly for the length of an installation.
  m_installing = !enabled;
  for (QPushButton* button : {DoUpdateBtn, InstallUpdateBtn, CancelBtn})
    button->setEnabled(enabled);
}

void TUpdateClientfrm::ShowRows(const std::vector<UpdateRow_Struct>& rows) {
  // The whole list is rebuilt. Each row gets the blank icon so the names line up, and MarkRow
  // later swaps in the arrow.
  ListView->clear();
  // Created on the first call and shared by every later row.
  static const QIcon none = NoStateImage();
  for (const UpdateRow_Struct& row : rows) {
    auto* item = new QTreeWidgetItem(ListView);
    FillRow(*item, row);
    item->setIcon(kNameColumn, none);
  }
}

void TUpdateClientfrm::UpdateRow(int index, const UpdateRow_Struct& row) {
  // An index with no item is ignored.
  if (QTreeWidgetItem* item = ListView->topLevelItem(index)) FillRow(*item, row);
}

// Every row's icon is reset, so at most one row shows the arrow. An index of -1 or one past the
// end clears all marks and returns after the loop.
void TUpdateClientfrm::MarkRow(int index) {
  static const QIcon active = ActiveStateImage();
  static const QIcon none = NoStateImage();
  for (int i = 0; i < ListView->topLevelItemCount(); ++i)
    ListView->topLevelItem(i)->setIcon(kNameColumn, i == index ? active : none);
  QTreeWidgetItem* item = ListView->topLevelItem(index);
  if (item == nullptr) return;
  ListView->setCurrentItem(item);
  ListView->scrollToItem(item);
  // Focus is taken only when the list can hold it, so a hidden window does not grab it.
  if (isVisible() && ListView->isEnabled()) ListView->setFocus();
}

void TUpdateClientfrm::SetGauges(int filePercent, int partPercent) {
  FileProgress->setValue(filePercent);
  CompressProgress->setValue(partPercent);
}

void TUpdateClientfrm::ShowWindow() {
  show();
  raise();
  activateWindow();
}

// reject only hides the dialog; this object, its timers and the controller keep running.
void TUpdateClientfrm::CloseWindow() { reject(); }

bool TUpdateClientfrm::WindowVisible() const { return isVisible(); }

void TUpdateClientfrm::StartAutoConnectTimer() { AutoConnectTimer->start(); }

void TUpdateClientfrm::PostProgress() {
  // The client thread stores many pieces a second: one refresh waits at a time.
  if (m_progressPosted.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The flag is cleared before Drive, so a piece stored while OnProgress runs posts a new
        // refresh instead of being missed.
        m_progressPosted = false;
        Drive([this] { m_controller->OnProgress(); });
      },
      Qt::QueuedConnection);
}

void TUpdateClientfrm::KeepResponsive() {
  // User input is excluded so that clicks cannot start another action mid-installation, while
  // paint and timer events still run.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TUpdateClientfrm::EndApplication() {
  // Checked because a caller may assign an empty function.
  if (OnEndApplication) OnEndApplication();
}

}  // namespace vqtts
