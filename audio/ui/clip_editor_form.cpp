/*
 * A modal dialog for recording, importing, playing and editing one sound clip, in three modes:
 * music, a text mode with an HTML transcript pane, and an insert mode used to pick a piece for
 * another such dialog. m_model holds the clip's bytes, the cursor and the selection. m_columns
 * holds the waveform columns drawn by the TWaveView and is patched in place after each edit. The
 * shared TSound engine plays one window's data at a time, and EngineOwner records which window
 * that is. Edits first clear the engine's data, then change the model and the columns, and finally
 * hand the new data back. The engine's end-of-data callback comes from a worker thread and is
 * posted back with an epoch, so a callback from an older opening is ignored.
 */
#include "audio/ui/clip_editor_form.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include "audio/sound_engine.h"
#include "editor/ui/editor_view.h"
#include "editor/ui/ie_common.h"
#include "support/ui/centre_on_owner.h"
#include "support/ui/message_box.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {

namespace {

const QString kRecordCaption = QStringLiteral("录音");
const QString kStopCaption = QStringLiteral("停止");
const QString kPlayCaption = QStringLiteral("播放");
const QString kPauseCaption = QStringLiteral("暂停");
const QString kBusyText = QStringLiteral("正在处理数据：");
// A longer clip shows its redraw on the busy panel; a shorter one is drawn before it would show.
constexpr std::int64_t kBusyPanelBytes = 30LL * TClipModel::kRate * TClipModel::kBlockAlign;
// One silence at most as long as the engine records in one go.
constexpr double kMaxSilenceSeconds = 300.0;
const QString kSilenceTooLong = QStringLiteral("留白秒数不能超过300秒！");
// Library folders nested deeper than this are not listed (a link loop ends there too).
constexpr int kMusicTreeDepth = 8;
// Marks tree items that are wav files rather than folders; the folder-icon handler and the
// double-click handler both test it.
constexpr int kMusicFileRole = Qt::UserRole + 1;
// Pixels scrolled per step when a drag or a nudge runs past an edge of the waveform.
constexpr int kScrollStep = 5;
// The delay in milliseconds before the text selection is read after the page reports a copy or a
// cut.
constexpr int kAfterPageCallMs = 50;

// The window whose clip the engine plays: only it may answer the engine's end of data.
QPointer<TVQTTSAudiofrm>& EngineOwner() {
  // A QPointer, so the owner reads as null once its window is destroyed.
  static QPointer<TVQTTSAudiofrm> owner;
  return owner;
}

// Drawn at run time as a red disc; it is set again every time a recording ends.
QIcon RecordIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(0x8B, 0, 0));
  painter.setBrush(QColor(0xD3, 0x2F, 0x2F));
  painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  return QIcon(pixmap);
}

QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// A view over the byte array's own storage, with no copy; it stays valid only while data lives and
// is not changed.
std::span<const std::uint8_t> Bytes(const QByteArray& data) {
  return {reinterpret_cast<const std::uint8_t*>(data.constData()),
          static_cast<std::size_t>(data.size())};
}

}  // namespace

// The text panel sits above the wave panel in a left column, and the music tree panel sits to its
// right. The wave and tree panels must exist before SetMode, at the end, shows or hides them and
// sizes the window.
TVQTTSAudiofrm::TVQTTSAudiofrm(TSound& sound, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_sound(sound) {
  setModal(true);
  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  TextPanel = new QWidget(this);
  TextPanel->setObjectName(QStringLiteral("TextPanel"));
  auto* textLayout = new QVBoxLayout(TextPanel);
  textLayout->setContentsMargins(6, 6, 6, 0);
  column->addWidget(TextPanel, 1);
  BuildWavePanel();
  column->addWidget(WavePanel, 0);
  root->addLayout(column, 1);
  BuildTreePanel();
  root->addWidget(TreePanel, 0);
  // Hidden at first; SetSideOpen shows it and widens the window by the tree's width.
  TreePanel->hide();

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  PopupMenu->addAction(QStringLiteral("剪切(&T)"), this, [this] {
    if (IE) IE->page()->triggerAction(QWebEnginePage::Cut);
  });
  PopupMenu->addAction(QStringLiteral("复制(&C)"), this, [this] {
    if (IE) IE->page()->triggerAction(QWebEnginePage::Copy);
  });
  PopupMenu->addAction(QStringLiteral("粘贴(&P)"), this, [this] {
    if (!IE) return;
    IE->page()->triggerAction(QWebEnginePage::Paste);
    // A paste through the page changes the document, so the clip is marked modified.
    m_model.SetModified();
  });
  PopupMenu->addSeparator();
  PopupMenu->addAction(QStringLiteral("去除样式"), this,
                       [this] { TextCommand(QStringLiteral("RemoveFormat")); });
  PopupMenu->addAction(QStringLiteral("背景颜色"), this, [this] {
    TextColor(QStringLiteral("BackColor"), QStringLiteral("背景颜色"), Qt::white);
  });
  PopupMenu->addAction(QStringLiteral("字体颜色"), this, [this] {
    TextColor(QStringLiteral("ForeColor"), QStringLiteral("字体颜色"), Qt::black);
  });
  QMenu* sizes = PopupMenu->addMenu(QStringLiteral("字体大小"));
  // Offers font sizes 1 to 5, each passed as the FontSize command's value.
  for (int i = 1; i <= 5; ++i) {
    const QString value = QString::number(i);
    sizes->addAction(value, this,
                     [this, value] { TextCommand(QStringLiteral("FontSize"), value); });
  }
  PopupMenu->addAction(QStringLiteral("加粗"), this,
                       [this] { TextCommand(QStringLiteral("Bold")); });
  PopupMenu->addAction(QStringLiteral("斜体"), this,
                       [this] { TextCommand(QStringLiteral("Italic")); });
  PopupMenu->addAction(QStringLiteral("下划线"), this,
                       [this] { TextCommand(QStringLiteral("Underline")); });

  // The play line is refreshed from the engine's position every 20 ms while playing.
  PositionTimer.setInterval(20);
  connect(&PositionTimer, &QTimer::timeout, this, &TVQTTSAudiofrm::PositionTimerTick);
  LiveTimer.setInterval(20);
  // Every 20 ms while recording, this copies at most the last second of samples (the buffer holds
  // kRate samples and is shrunk to the count returned) and shows the recorded length, found by
  // dividing the clip's byte length by the bytes per second.
  connect(&LiveTimer, &QTimer::timeout, this, [this] {
    std::vector<std::int16_t> samples(TClipModel::kRate);
    samples.resize(m_sound.CopyLastSecond(samples));
    Image->SetLiveSamples(samples);
    ProgressLabel->setText(QStringLiteral("录音:") +
                           QString::fromStdString(TClipModel::TimeText(
                               m_sound.ClipLength() / double(TSound::kBytesPerSecond))));
  });

  // Starts from empty columns, so the view has something to draw before any clip is loaded.
  m_columns.Rebuild({});
  resize(780, 0);
  SetMode(kMusicAudioMode);
}

TVQTTSAudiofrm::~TVQTTSAudiofrm() {
  // Only the owning window closes playback and clears the engine's data; a window that does not
  // own the engine leaves another window's playback alone.
  if (EngineOwner() == this) {
    m_sound.ClosePlayback();
    m_sound.ClearPlayData();
  }
  // Detaches the editor view, so later page calls no longer reach this dialog.
  if (IE) IE->SetCallHandler(nullptr);
}

// ---- Building ----

QToolButton* TVQTTSAudiofrm::AddButton(QWidget* parent, const QString& name, const QString& caption,
                                       const QString& hint) {
  // The parent must already have a layout. The tooltip falls back to the caption, and the button
  // takes no focus, so the hidden key edit keeps it.
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(caption);
  button->setToolTip(hint.isEmpty() ? caption : hint);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setMinimumHeight(28);
  parent->layout()->addWidget(button);
  return button;
}

void TVQTTSAudiofrm::BuildWavePanel() {
  WavePanel = new QWidget(this);
  WavePanel->setObjectName(QStringLiteral("WavePanel"));
  auto* layout = new QVBoxLayout(WavePanel);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->setSpacing(3);

  auto* buttons = new QWidget(WavePanel);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  QStyle* style = this->style();
  RecSwitchBtn = AddButton(buttons, QStringLiteral("RecSwitchBtn"), kRecordCaption,
                           QStringLiteral("录音（替换整段音频）"));
  RecSwitchBtn->setIcon(RecordIcon());
  PlaySwitchBtn = AddButton(buttons, QStringLiteral("PlaySwitchBtn"), kPlayCaption,
                            QStringLiteral("播放/暂停"));
  PlaySwitchBtn->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
  StopBtn = AddButton(buttons, QStringLiteral("StopBtn"), QStringLiteral("停止"), QString());
  StopBtn->setIcon(style->standardIcon(QStyle::SP_MediaStop));
  row->addWidget(Separator(buttons));
  OpenBtn = AddButton(buttons, QStringLiteral("OpenBtn"), QStringLiteral("导入"),
                      QStringLiteral("导入wav文件（22k或16k，16位单声道）"));
  OpenBtn->setIcon(style->standardIcon(QStyle::SP_DialogOpenButton));
  NewBtn = AddButton(buttons, QStringLiteral("NewBtn"), QStringLiteral("清空"),
                     QStringLiteral("清空整段音频"));
  NewBtn->setIcon(style->standardIcon(QStyle::SP_DialogResetButton));

  // The edit buttons, hidden while picking a piece for another clip.
  auto* edits = new QWidget(buttons);
  edits->setObjectName(QStringLiteral("EditButtons"));
  auto* editRow = new QHBoxLayout(edits);
  editRow->setContentsMargins(0, 0, 0, 0);
  editRow->setSpacing(1);
  editRow->addWidget(Separator(edits));
  CopyBtn = AddButton(edits, QStringLiteral("CopyBtn"), QStringLiteral("复制"),
                      QStringLiteral("复制选中部分 (Ctrl+C)"));
  CutBtn = AddButton(edits, QStringLiteral("CutBtn"), QStringLiteral("剪切"),
                     QStringLiteral("剪切选中部分 (Ctrl+X)"));
  PasteBtn = AddButton(edits, QStringLiteral("PasteBtn"), QStringLiteral("粘贴"),
                       QStringLiteral("粘贴到光标处，替换选中部分 (Ctrl+V)"));
  DelBtn = AddButton(edits, QStringLiteral("DelBtn"), QStringLiteral("删除"),
                     QStringLiteral("删除选中部分 (Delete)"));
  editRow->addWidget(Separator(edits));
  InsertAudioBtn = AddButton(edits, QStringLiteral("InsertAudioBtn"), QStringLiteral("插入"),
                             QStringLiteral("从音乐库或其他音频插入一段"));
  VoiceBtn = AddButton(edits, QStringLiteral("VoiceBtn"), QStringLiteral("振幅"),
                       QStringLiteral("调整选中部分（无选择时整段）的音量"));
  AudioBlankBtn = AddButton(edits, QStringLiteral("AudioBlankBtn"), QStringLiteral("静音"),
                            QStringLiteral("在光标处插入静音"));
  row->addWidget(edits);
  row->addStretch(1);
  // Checkable: its checked state follows whether the music library is open.
  SideSplitter = AddButton(buttons, QStringLiteral("SideSplitter"), QStringLiteral("音乐库"),
                           QStringLiteral("打开/关闭音乐库"));
  SideSplitter->setCheckable(true);
  layout->addWidget(buttons);

  // The waveform with its markers above it, sharing its left edge.
  ScrollBox = new QWidget(WavePanel);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  auto* box = new QVBoxLayout(ScrollBox);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  MarkerBar = new QWidget(ScrollBox);
  MarkerBar->setObjectName(QStringLiteral("MarkerBar"));
  // The marker bar is exactly one marker high, so the markers sit right above the waveform with
  // the same left edge.
  MarkerBar->setFixedHeight(TClipMarker::kSize);
  box->addWidget(MarkerBar);
  Image = new TWaveView(m_model, m_columns, ScrollBox);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setFixedHeight(m_waveAreaHeight);
  box->addWidget(Image);
  layout->addWidget(ScrollBox);
  PosImg = new TClipMarker(ClipMarker::Cursor, MarkerBar);
  PosImg->setObjectName(QStringLiteral("PosImg"));
  SelStartImg = new TClipMarker(ClipMarker::SelStart, MarkerBar);
  SelStartImg->setObjectName(QStringLiteral("SelStartImg"));
  SelEndImg = new TClipMarker(ClipMarker::SelEnd, MarkerBar);
  SelEndImg->setObjectName(QStringLiteral("SelEndImg"));
  // All three markers share these handlers; the handlers tell them apart by marker->Which().
  for (TClipMarker* marker : {PosImg, SelStartImg, SelEndImg}) {
    marker->OnPress = [this](TClipMarker* m, QMouseEvent* e) { MarkerPress(m, e); };
    marker->OnMove = [this](TClipMarker* m, QMouseEvent* e) { MarkerMove(m, e); };
    marker->OnRelease = [this](TClipMarker* m, QMouseEvent* e) { MarkerRelease(m, e); };
  }
  Image->OnPress = [this](QMouseEvent* e) { WavePress(e); };
  Image->OnMove = [this](QMouseEvent* e) { WaveMove(e); };
  Image->OnRelease = [this](QMouseEvent* e) { WaveRelease(e); };

  HorzScrollBar = new QScrollBar(Qt::Horizontal, WavePanel);
  HorzScrollBar->setObjectName(QStringLiteral("HorzScrollBar"));
  HorzScrollBar->setFocusPolicy(Qt::NoFocus);
  HorzScrollBar->setSingleStep(10);
  layout->addWidget(HorzScrollBar);
  // The scroll bar's value is the waveform's pixel scroll, and the markers are placed relative to
  // it, so they move with every scroll.
  connect(HorzScrollBar, &QScrollBar::valueChanged, this, [this](int value) {
    Image->SetScroll(value);
    PlaceMarkers();
  });

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(16);
  SelLenLabel = new QLabel(QStringLiteral("选长:00:00.0"), WavePanel);
  SelLenLabel->setObjectName(QStringLiteral("SelLenLabel"));
  ProgressLabel = new QLabel(WavePanel);
  ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
  // A hidden edit in all but size: the waveform's keys work while it has the focus.
  PosKeyEdit = new QLineEdit(WavePanel);
  PosKeyEdit->setObjectName(QStringLiteral("PosKeyEdit"));
  PosKeyEdit->setFixedSize(1, 1);
  PosKeyEdit->setFrame(false);
  PosKeyEdit->setReadOnly(true);
  PosKeyEdit->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  // Its key presses go to HandleKey through eventFilter.
  PosKeyEdit->installEventFilter(this);
  OkBtn = new QPushButton(QStringLiteral("确定"), WavePanel);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setAutoDefault(false);
  bottom->addWidget(SelLenLabel);
  bottom->addWidget(ProgressLabel);
  bottom->addWidget(PosKeyEdit);
  bottom->addStretch(1);
  HintLabel = new QLabel(QStringLiteral("选中要插入的部分（不选则插入整段）后按“确定”"), WavePanel);
  HintLabel->setObjectName(QStringLiteral("HintLabel"));
  bottom->addWidget(HintLabel);
  bottom->addWidget(OkBtn);
  layout->addLayout(bottom);

  connect(RecSwitchBtn, &QToolButton::clicked, this, &TVQTTSAudiofrm::RecSwitchBtnClick);
  connect(PlaySwitchBtn, &QToolButton::clicked, this, &TVQTTSAudiofrm::PlaySwitchBtnClick);
  connect(StopBtn, &QToolButton::clicked, this, &TVQTTSAudiofrm::StopBtnClick);
  connect(OpenBtn, &QToolButton::clicked, this, &TVQTTSAudiofrm::OpenBtnClick);
  connect(NewBtn, &QToolButton::clicked, this, &TVQTTSAudiofrm::NewBtnClick);
  connect(CopyBtn, &QToolButton::clicked, this, &TVQTTSAudiofrm::CopyBtnClick);
  connect(CutBtn, &QToolButton::clicked, this, &TVQTTSAudiofrm::CutBtnClick);
  connect(PasteBtn, &QToolButton::clicked, this, &TVQTTSAudiofrm::PasteBtnClick);
  connect(DelBtn, &QToolButton::clicked, this, &TVQTTSAudiofrm::DelBtnClick);
  connect(InsertAudioBtn, &QToolButton::clicked, this, &TVQTTSAudiofrm::InsertAudioBtnClick);
  connect(VoiceBtn, &QToolButton::clicked, this, &TVQTTSAudiofrm::VoiceBtnClick);
  connect(AudioBlankBtn, &QToolButton::clicked, this, &TVQTTSAudiofrm::AudioBlankBtnClick);
  connect(SideSplitter, &QToolButton::clicked, this, [this](bool open) { SetSideOpen(open); });
  connect(OkBtn, &QPushButton::clicked, this, &TVQTTSAudiofrm::OkBtnClick);
}

// Folder items swap between the open and closed icon when expanded or collapsed; items marked with
// kMusicFileRole keep their file icon.
void TVQTTSAudiofrm::BuildTreePanel() {
  TreePanel = new QWidget(this);
  TreePanel->setObjectName(QStringLiteral("TreePanel"));
  TreePanel->setFixedWidth(m_treeWidth);
  auto* layout = new QVBoxLayout(TreePanel);
  layout->setContentsMargins(0, 6, 6, 6);
  TreeView = new QTreeWidget(TreePanel);
  TreeView->setObjectName(QStringLiteral("TreeView"));
  TreeView->setHeaderHidden(true);
  TreeView->setToolTip(QStringLiteral("双击音乐文件载入"));
  layout->addWidget(TreeView);
  connect(TreeView, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { TreeViewDblClick(item); });
  auto folderIcon = [this](QTreeWidgetItem* item, bool open) {
    if (!item->data(0, kMusicFileRole).toBool())
      item->setIcon(
          0, style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
  };
  connect(TreeView, &QTreeWidget::itemExpanded, this,
          [folderIcon](QTreeWidgetItem* item) { folderIcon(item, true); });
  connect(TreeView, &QTreeWidget::itemCollapsed, this,
          [folderIcon](QTreeWidgetItem* item) { folderIcon(item, false); });
}

void TVQTTSAudiofrm::BuildTextPane() {
  // The pane is built only once, on first entry to text mode; later calls return at once.
  if (IE) return;
  IE = new TEditorView(TextPanel);
  IE->setObjectName(QStringLiteral("IE"));
  IE->SetCallHandler(this);
  IE->SetPopupMenu(PopupMenu);
  TextPanel->layout()->addWidget(IE);
  // Not from inside the loader's wait: the transcript is set with a page call of its own.
  connect(IE, &TEditorView::DocumentComplete, this, &TVQTTSAudiofrm::ApplyPendingText,
          Qt::QueuedConnection);
}

// ---- Modes and the caller's side ----

void TVQTTSAudiofrm::SetMode(const QString& mode) {
  // The edit buttons are hidden and the hint shown only in insert mode, and the library opens in
  // every mode but text mode. Example: if the wave panel hints 200 px, text mode opens 200 +
  // m_waveAreaHeight high and can shrink to 260, while the other modes are fixed at 200.
  m_mode = mode;
  const bool text = mode == kTextAudioMode;
  if (text) BuildTextPane();
  TextPanel->setVisible(text);
  findChild<QWidget*>(QStringLiteral("EditButtons"))->setVisible(mode != kInsertAudioMode);
  HintLabel->setVisible(mode == kInsertAudioMode);
  if (text)
    setWindowTitle(QStringLiteral("原声音频"));
  else if (mode == kInsertAudioMode)
    setWindowTitle(QStringLiteral("音频插入"));
  else
    setWindowTitle(QStringLiteral("音乐音频"));
  SetSideOpen(!text);
  // The text pane above the waveform gets as much room as the waveform itself.
  const int wave = WavePanel->sizeHint().height();
  const int height = text ? wave + m_waveAreaHeight : wave;
  setMinimumHeight(text ? wave + 60 : wave);
  setMaximumHeight(text ? QWIDGETSIZE_MAX : wave);
  resize(width(), height);
  CentreOnOwner(*this, parentWidget());
  // Changing the mode resets the modified flag.
  m_model.ClearModified();
}

void TVQTTSAudiofrm::SetSideOpen(bool open) {
  // The button's check state is set even when nothing changes. The window is resized only on a
  // real change, so repeated calls do not keep widening it.
  SideSplitter->setChecked(open);
  if (open == m_sideOpen) return;
  m_sideOpen = open;
  TreePanel->setVisible(open);
  resize(width() + (open ? m_treeWidth : -m_treeWidth), height());
  if (open) TreeView->expandAll();
}

bool TVQTTSAudiofrm::LoadClip(const ResLink_Struct& record) {
  // Only the owning window drops the engine's data before the model replaces its bytes, and takes
  // the engine again afterwards; otherwise the engine is left untouched.
  if (EngineOwner() == this) ReleaseEngineData();
  const bool loaded = m_model.LoadClip(record);
  HorzScrollBar->setValue(0);
  RebuildView();
  if (EngineOwner() == this) HandToEngine();
  return loaded;
}

void TVQTTSAudiofrm::SetText(const QString& html) {
  // The HTML is kept as pending text until the page is loaded. m_textShown turns true only when
  // SetDocumentHtml returns 0, whether here or after DocumentComplete.
  m_pendingText = html;
  m_textShown = false;
  if (IE && IE->EditorPageLoaded()) ApplyPendingText();
}

void TVQTTSAudiofrm::ApplyPendingText() {
  if (IE && !m_textShown) m_textShown = IE->SetDocumentHtml(m_pendingText) == 0;
}

QString TVQTTSAudiofrm::GetText() {
  QString html = m_pendingText;
  // Until the pane shows the transcript, the pane's document is not it.
  if (IE && m_textShown && IE->GetDocumentHtml(html) < 0) return m_pendingText;
  return html;
}

bool TVQTTSAudiofrm::IsRecording() const { return m_sound.IsRecording(); }
bool TVQTTSAudiofrm::IsPlaying() const { return m_sound.IsPlaying(); }

void TVQTTSAudiofrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Each show takes the engine, and the music tree is reloaded from the folder each time, so files
  // added meanwhile appear.
  HandToEngine();
  if (!m_musicFolder.isEmpty()) LoadMusicTree();
  if (IE && m_mode == kTextAudioMode && !IE->EditorPageLoaded()) {
    // At once rather than after the loader's delay.
    QPointer<TEditorView> view(IE);
    QTimer::singleShot(0, this, [view] {
      if (view) view->LoadEditorPage();
    });
  }
  UpdateScrollRange();
  RedrawView();
  FocusKeys();
}

void TVQTTSAudiofrm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  UpdateScrollRange();
  RedrawView();
}

void TVQTTSAudiofrm::done(int result) {
  // OK keeps what was being recorded; closing otherwise drops it.
  if (result == QDialog::Accepted && IsRecording()) StopRecordingToClip();
  LiveTimer.stop();
  Image->SetLiveSamples({});
  if (m_sound.IsRecording()) m_sound.StopRecording();
  RecSwitchBtn->setText(kRecordCaption);
  RecSwitchBtn->setIcon(RecordIcon());
  if (EngineOwner() == this) {
    m_sound.ClosePlayback();
    // Nothing else plays this window's clip by mistake, and its copy's memory goes.
    m_sound.ClearPlayData();
    EngineOwner() = nullptr;
  }
  ResetPlayState();
  QDialog::done(result);
}

// ---- The engine ----

void TVQTTSAudiofrm::SyncTransport() {
  // The model's busy flag mirrors the engine. Edits call this just before testing TransportBusy,
  // so they see the engine's current state.
  m_model.SetTransportBusy(m_sound.IsPlaying() || m_sound.IsRecording());
}

void TVQTTSAudiofrm::HandToEngine() {
  // Ownership is claimed first, so the callback set up in OpenPlayback passes its owner check.
  EngineOwner() = this;
  m_sound.SetPlayData(m_model.Data());
  OpenPlayback();
}

void TVQTTSAudiofrm::OpenPlayback() {
  // Each opening gets a new epoch. If the engine is opened at epoch 3 and an edit reopens it at
  // epoch 4, a late callback carrying 3 is dropped. The callback is also dropped if the window is
  // gone or has lost the engine.
  const int epoch = ++m_playEpoch;
  QPointer<TVQTTSAudiofrm> self(this);
  // From the engine's worker: only a message to this thread.
  m_sound.OpenPlayback([self, epoch] {
    // Posting through qApp runs the lambda on the GUI thread instead of the engine's worker.
    QMetaObject::invokeMethod(
        qApp,
        [self, epoch] {
          if (self && self->m_playEpoch == epoch && EngineOwner() == self) self->PlayEndMessage();
        },
        Qt::QueuedConnection);
  });
  SyncTransport();
}

void TVQTTSAudiofrm::ReleaseEngineData() { m_sound.ClearPlayData(); }

void TVQTTSAudiofrm::ResetPlayState() {
  PositionTimer.stop();
  PlaySwitchBtn->setText(kPlayCaption);
  PlaySwitchBtn->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  SyncTransport();
}

// ---- The view ----

void TVQTTSAudiofrm::RebuildView() {
  // Large clips show the rebuild's percentage on the busy panel, and the panel is hidden once the
  // rebuild returns.
  if (m_model.Length() >= kBusyPanelBytes) {
    TMessagefrm* busy = Messagefrm();
    m_columns.Rebuild(m_model.Data(), [busy](int percent) {
      busy->ShowBusy(kBusyText + QString::number(percent) + QLatin1Char('%'));
    });
    busy->HideBusy();
  } else {
    m_columns.Rebuild(m_model.Data());
  }
  UpdateScrollRange();
  Image->ColumnsChanged();
  RedrawView();
}

void TVQTTSAudiofrm::UpdateScrollRange() {
  // The view width is at least 1 so the range is sane before the dialog is laid out. The range
  // never goes negative: 5000 px of columns in a 700 px view give 0..4300 with a page of 700.
  const int view = std::max(1, Image->width());
  HorzScrollBar->setRange(0, std::max(0, m_columns.Width() - view));
  HorzScrollBar->setPageStep(view);
}

void TVQTTSAudiofrm::RedrawView() {
  Image->update();
  // The play line goes back to the cursor only when idle; while playing, PositionTimerTick moves
  // it.
  if (!IsPlaying() && !IsRecording()) MovePlayLine(m_model.CurSec(), false);
  PlaceMarkers();
  UpdateLabels();
}

void TVQTTSAudiofrm::UpdateLabels() {
  SelLenLabel->setText(QString::fromStdString(m_model.SelectionLabel()));
}

void TVQTTSAudiofrm::PlaceMarkers() {
  const int scroll = Image->Scroll();
  const int width = Image->width();
  const bool selection = m_model.HasSelection();
  const struct {
    TClipMarker* marker;
    double seconds;
    bool shown;
  } markers[] = {{PosImg, m_model.CurSec(), true},
                 {SelStartImg, m_model.SelStartSec(), selection},
                 {SelEndImg, m_model.SelEndSec(), selection}};
  for (const auto& [marker, seconds, shown] : markers) {
    const bool visible = shown && TClipModel::IsTimeVisible(seconds, scroll, width);
    marker->setVisible(visible);
    if (!visible) continue;
    // The tip, between the triangle's two middle pixels, at the time's pixel.
    marker->move(TClipModel::PixelOfTime(seconds, scroll) - TClipMarker::kSize / 2 + 1, 0);
    marker->setToolTip(QString::fromStdString(TClipModel::TimeText(seconds)));
    marker->SetActive(m_model.ActiveMarker() == marker->Which());
  }
  // The active one lies on top.
  for (TClipMarker* marker : {PosImg, SelStartImg, SelEndImg})
    if (marker->Active()) marker->raise();
}

void TVQTTSAudiofrm::MovePlayLine(double seconds, bool follow) {
  const int width = Image->width();
  if (follow && !TClipModel::IsTimeVisible(seconds, Image->Scroll(), width))
    HorzScrollBar->setValue(static_cast<int>(seconds * TClipModel::kZoom) - width / 2);
  Image->SetPlayLine(seconds);
  ProgressLabel->setText(QString::fromStdString(m_model.ProgressLabel(seconds)));
}

void TVQTTSAudiofrm::ScrollBy(int pixels) {
  HorzScrollBar->setValue(HorzScrollBar->value() + pixels);
}

void TVQTTSAudiofrm::FocusKeys() { PosKeyEdit->setFocus(Qt::OtherFocusReason); }

// ---- Edits ----

void TVQTTSAudiofrm::AfterEdit() {
  ResetPlayState();
  HandToEngine();
  UpdateScrollRange();
  Image->ColumnsChanged();
  RedrawView();
  FocusKeys();
}

bool TVQTTSAudiofrm::DeleteSelection(std::vector<std::uint8_t>* clipboard) {
  SyncTransport();
  // Nothing is changed while playing or recording, without a selection, or on an empty clip. A
  // non-null clipboard makes this a cut.
  if (m_model.TransportBusy() || !m_model.HasSelection() || m_model.Data().empty()) return false;
  ReleaseEngineData();
  ByteRange_Struct removed;
  const bool done = clipboard ? m_model.Cut(*clipboard, &removed) : m_model.Delete(&removed);
  // The columns are patched only when the model really removed something, but AfterEdit still runs
  // because the engine's data was already cleared.
  if (done) m_columns.Removed(m_model.Data(), removed.Start, removed.End);
  AfterEdit();
  return done;
}

void TVQTTSAudiofrm::AfterInsert(bool inserted, ByteRange_Struct range) {
  if (inserted) m_columns.Inserted(m_model.Data(), range.Start, range.End - range.Start);
  AfterEdit();
}

void TVQTTSAudiofrm::DelBtnClick() {
  DeleteSelection(nullptr);
  FocusKeys();
}

void TVQTTSAudiofrm::CutBtnClick() {
  std::vector<std::uint8_t> bytes;
  if (DeleteSelection(&bytes)) PutOnClipboard(bytes);
  FocusKeys();
}

void TVQTTSAudiofrm::CopyBtnClick() {
  SyncTransport();
  std::vector<std::uint8_t> bytes;
  if (m_model.Copy(bytes)) PutOnClipboard(bytes);
  FocusKeys();
}

void TVQTTSAudiofrm::PutOnClipboard(const std::vector<std::uint8_t>& bytes) {
  // An empty piece leaves the clipboard unchanged. The clipboard takes ownership of the QMimeData.
  if (bytes.empty()) return;
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kClipMimeType),
                QByteArray(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(data);
}

// Inserting while recording would be undone when the recording replaces the clip: the
// recording is finished first and the piece goes into it.
void TVQTTSAudiofrm::PasteBtnClick() {
  if (IsRecording()) StopRecordingToClip();
  SyncTransport();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  // A clipboard without the clip format gives an empty array, and nothing is inserted.
  const QByteArray bytes = mime ? mime->data(QString::fromLatin1(kClipMimeType)) : QByteArray();
  ReleaseEngineData();
  ByteRange_Struct removed;
  // The selection is removed first, so the paste replaces it.
  if (m_model.Delete(&removed)) m_columns.Removed(m_model.Data(), removed.Start, removed.End);
  ByteRange_Struct inserted;
  m_model.Paste(Bytes(bytes), &inserted);
  // The columns are told about an insertion only if the clipboard held at least one whole sample
  // frame.
  AfterInsert(bytes.size() >= static_cast<qsizetype>(TClipModel::kBlockAlign), inserted);
}

void TVQTTSAudiofrm::VoiceBtnClick() {
  // Starts from 110 percent and goes on only when the input dialog returns 1. A negative
  // percentage, or playback or recording in progress, is refused after the dialog closes.
  float percent = 110;
  if (SingleInputfrm()->InputFloat(QStringLiteral("声音增幅"), QStringLiteral("百分比(%)"), 100, 2,
                                   percent) != 1)
    return;
  SyncTransport();
  if (percent < 0 || m_model.TransportBusy()) return;
  ReleaseEngineData();
  ByteRange_Struct changed;
  if (m_model.Amplify(percent, &changed))
    m_columns.Changed(m_model.Data(), changed.Start, changed.End);
  AfterEdit();
}

void TVQTTSAudiofrm::AudioBlankBtnClick() {
  float seconds = 1;
  // !(seconds > 0) rejects zero, negative values and NaN.
  if (SingleInputfrm()->InputFloat(QStringLiteral("留白输入"), QStringLiteral("留白秒数(秒)"), 100,
                                   2, seconds) != 1 ||
      !(seconds > 0))
    return;
  // A mistyped length must not take all memory with it.
  if (seconds > kMaxSilenceSeconds) {
    ShowMessageBox(this, kSilenceTooLong);
    return;
  }
  // A running recording is stopped into the clip before the silence is inserted.
  if (IsRecording()) StopRecordingToClip();
  SyncTransport();
  ReleaseEngineData();
  ByteRange_Struct removed;
  if (m_model.Delete(&removed)) m_columns.Removed(m_model.Data(), removed.Start, removed.End);
  ByteRange_Struct inserted;
  AfterInsert(m_model.InsertSilence(seconds, &inserted), inserted);
}

void TVQTTSAudiofrm::InsertAudioBtnClick() {
  SyncTransport();
  // Nothing happens while playing or recording, or when no picker dialog is set.
  if (m_model.TransportBusy() || !m_picker) return;
  m_picker->SetMode(kInsertAudioMode);
  const int result = m_picker->exec();
  const ByteRange_Struct piece = m_picker->Model().WholeSampleRange();
  // Only an accepted, non-empty piece is inserted; any selection is removed first, so the piece
  // replaces it.
  if (result == QDialog::Accepted && piece.End > piece.Start) {
    ReleaseEngineData();
    ByteRange_Struct removed;
    if (m_model.Delete(&removed)) m_columns.Removed(m_model.Data(), removed.Start, removed.End);
    ByteRange_Struct inserted;
    AfterInsert(m_model.InsertFrom(m_picker->Model(), &inserted), inserted);
    return;
  }
  // The picker had the engine: it is this window's again.
  HandToEngine();
  RedrawView();
  FocusKeys();
}

void TVQTTSAudiofrm::NewBtnClick() {
  SyncTransport();
  if (m_model.TransportBusy()) return;
  ReleaseEngineData();
  // The length is read before Clear, so the columns can be told that bytes 0 to length were
  // removed.
  const std::int64_t length = m_model.Length();
  if (m_model.Clear()) m_columns.Removed(m_model.Data(), 0, length);
  AfterEdit();
}

void TVQTTSAudiofrm::OpenBtnClick() {
  // Playback and recording end before the file dialog opens.
  StopBtnClick();
  const QString path =
      AskOpenFileName(this, QStringLiteral("导入"), QString(), QtFileFilter(kImportFilter));
  if (!path.isEmpty()) Import(path, ClipImport::File);
}

void TVQTTSAudiofrm::Import(const QString& path, ClipImport source) {
  ReleaseEngineData();
  const bool imported = m_model.ImportWavFile(path.toStdString(), source);
  // The engine gets the model's data back even when the import fails; the view is rebuilt and
  // scrolled to the start only on success.
  HandToEngine();
  if (imported) {
    HorzScrollBar->setValue(0);
    RebuildView();
  }
  FocusKeys();
}

void TVQTTSAudiofrm::LoadMusicTree() {
  TreeView->clear();
  auto* root = new QTreeWidgetItem(TreeView, {QStringLiteral("音乐库")});
  root->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
  // The std::function captures itself by reference, which lets the lambda recurse. Folders are
  // listed before wav files, each sorted by name. Recursion stops once depth passes
  // kMusicTreeDepth, so the deepest folders listed show no contents.
  std::function<void(QTreeWidgetItem*, const QString&, int)> fill = [&](QTreeWidgetItem* parent,
                                                                        const QString& folder,
                                                                        int depth) {
    if (depth > kMusicTreeDepth) return;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name)) {
      auto* item = new QTreeWidgetItem(parent, {name});
      item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
      fill(item, dir.filePath(name), depth + 1);
    }
    for (const QString& name : dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name)) {
      auto* item = new QTreeWidgetItem(parent, {name});
      item->setData(0, kMusicFileRole, true);
      item->setIcon(0, style()->standardIcon(QStyle::SP_MediaVolume));
    }
  };
  fill(root, m_musicFolder, 0);
  root->setExpanded(true);
  if (m_sideOpen) TreeView->expandAll();
}

void TVQTTSAudiofrm::TreeViewDblClick(QTreeWidgetItem* item) {
  if (!item || !item->data(0, kMusicFileRole).toBool()) return;
  QStringList names;
  // The path is rebuilt from item texts up to, but not including, the top item, whose caption is
  // not a folder. Example: a.wav under "pop" gives "pop/a.wav" inside m_musicFolder.
  for (QTreeWidgetItem* at = item; at && at->parent(); at = at->parent())
    names.prepend(at->text(0));
  const QString path = QDir(m_musicFolder).filePath(names.join(QLatin1Char('/')));
  // A file removed since the tree was filled is ignored.
  if (!QFileInfo(path).isFile()) return;
  StopBtnClick();
  Import(path, ClipImport::MusicLibrary);
}

// ---- Transport ----

void TVQTTSAudiofrm::RecSwitchBtnClick() {
  // The caption doubles as the state: any caption other than kRecordCaption means recording is
  // under way.
  if (RecSwitchBtn->text() != kRecordCaption) {
    StopRecordingToClip();
    return;
  }
  StopBtnClick();
  if (!m_sound.StartRecording()) return;  // the engine told the user why
  // A range of 0..0 stops scrolling while the live samples are shown.
  HorzScrollBar->setRange(0, 0);
  m_model.SetModified();
  RecSwitchBtn->setText(kStopCaption);
  RecSwitchBtn->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  SyncTransport();
  LiveTimer.start();
}

void TVQTTSAudiofrm::StopRecordingToClip() {
  LiveTimer.stop();
  // The recorded data is collected and replaces the clip even if the engine had already stopped
  // recording.
  if (m_sound.IsRecording()) m_sound.StopRecording();
  RecSwitchBtn->setText(kRecordCaption);
  RecSwitchBtn->setIcon(RecordIcon());
  std::vector<std::uint8_t> recorded;
  m_sound.GetRecordedData(recorded);
  Image->SetLiveSamples({});
  ReleaseEngineData();
  // A recording always replaces the clip.
  m_model.ReplaceData(std::move(recorded));
  HandToEngine();
  HorzScrollBar->setValue(0);
  RebuildView();
  ResetPlayState();
}

void TVQTTSAudiofrm::PlaySwitchBtnClick() {
  if (IsRecording()) StopRecordingToClip();
  if (m_sound.IsPlaying()) {
    // On pause, the engine's position becomes the cursor, so the next play resumes from there.
    m_model.SetCurSec(m_sound.GetPosition());
    m_sound.Pause();
    m_model.SetActiveMarker(ClipMarker::Cursor);
    ResetPlayState();
    RedrawView();
  } else {
    // The engine is taken back if another window has it or its playback is closed, and playback
    // starts from the cursor.
    if (!m_sound.IsOpened() || EngineOwner() != this) HandToEngine();
    m_sound.Seek(m_model.CurSec());
    m_sound.Play();
    // The button turns into Pause only when the engine really started.
    if (m_sound.IsPlaying()) {
      PlaySwitchBtn->setText(kPauseCaption);
      PlaySwitchBtn->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
      PositionTimer.start();
    }
  }
  SyncTransport();
  FocusKeys();
}

void TVQTTSAudiofrm::StopBtnClick() {
  if (m_sound.IsPlaying()) {
    PositionTimer.stop();
    m_sound.Pause();
    ResetPlayState();
    // Pausing does not move the cursor, so the play line returns to where playback was started.
    MovePlayLine(m_model.CurSec(), false);
  } else if (IsRecording()) {
    StopRecordingToClip();
  }
  SyncTransport();
}

void TVQTTSAudiofrm::OkBtnClick() {
  StopBtnClick();
  accept();
}

void TVQTTSAudiofrm::PositionTimerTick() {
  const double position = m_sound.GetPosition();
  MovePlayLine(position, true);
  // With a selection, playback stops once it reaches the selection's end.
  if (m_model.HasSelection() && position >= m_model.SelEndSec()) StopBtnClick();
}

void TVQTTSAudiofrm::PlayEndMessage() {
  ResetPlayState();
  // Playback is opened again, with a new epoch, so the next Play works after the end was reached.
  OpenPlayback();
  MovePlayLine(m_model.CurSec(), false);
}

// ---- Mouse and keys ----

int TVQTTSAudiofrm::WaveX(QWidget* from, QPointF point) const {
  // Maps a point from any child widget into waveform pixels; the result can be negative or past
  // the waveform's width.
  return from->mapTo(ScrollBox, point.toPoint()).x() - Image->x();
}

double TVQTTSAudiofrm::SecondsAt(int x) const { return m_model.SecondsAtPixel(x, Image->Scroll()); }

void TVQTTSAudiofrm::WavePress(QMouseEvent* event) {
  if (IsRecording()) return;
  const double seconds = SecondsAt(static_cast<int>(event->position().x()));
  if (IsPlaying()) {
    // A click while playing only moves the playback there.
    m_model.SetCurSec(seconds);
    m_model.SetSelection(seconds, seconds);
    m_model.SetActiveMarker(ClipMarker::Cursor);
  } else {
    m_model.PressAt(seconds);
    // Only the left button starts a drag selection.
    m_dragging = event->button() == Qt::LeftButton;
  }
  m_sound.Seek(seconds);
  RedrawView();
  if (IsPlaying()) MovePlayLine(seconds, false);
  FocusKeys();
}

void TVQTTSAudiofrm::WaveMove(QMouseEvent* event) {
  if (!m_dragging || IsRecording() || IsPlaying()) return;
  const int x = static_cast<int>(event->position().x());
  // A drag past either edge scrolls by kScrollStep on each move event.
  if (x < 0) ScrollBy(-kScrollStep);
  if (x >= Image->width()) ScrollBy(kScrollStep);
  m_model.DragTo(SecondsAt(x));
  RedrawView();
}

void TVQTTSAudiofrm::WaveRelease(QMouseEvent*) {
  if (!m_dragging) return;
  m_dragging = false;
  m_model.NormalizeSelection();
  RedrawView();
  FocusKeys();
}

void TVQTTSAudiofrm::MarkerPress(TClipMarker* marker, QMouseEvent*) {
  if (IsRecording()) return;
  m_model.SetActiveMarker(marker->Which());
  PlaceMarkers();
  FocusKeys();
}

void TVQTTSAudiofrm::MarkerMove(TClipMarker* marker, QMouseEvent* event) {
  if (IsRecording() || IsPlaying() || !(event->buttons() & Qt::LeftButton)) return;
  // The marker follows the mouse; its time changes when it is let go.
  const int x = std::clamp(WaveX(marker, event->position()), 0, Image->width() - 1);
  marker->move(x - TClipMarker::kSize / 2 + 1, 0);
}

void TVQTTSAudiofrm::MarkerRelease(TClipMarker* marker, QMouseEvent* event) {
  if (IsRecording()) return;
  // A release while playing, or over the marker itself (a click without a drag), only puts the
  // markers back in place.
  if (IsPlaying() || marker->rect().contains(event->position().toPoint())) {
    PlaceMarkers();
    return;
  }
  const int x = WaveX(marker, event->position());
  m_model.ReleaseMarker(marker->Which(), SecondsAt(x));
  // Only the selection markers scroll when released past an edge.
  if (marker->Which() != ClipMarker::Cursor) {
    if (x < 0) ScrollBy(-kScrollStep);
    if (x >= Image->width()) ScrollBy(kScrollStep);
  }
  RedrawView();
  FocusKeys();
}

bool TVQTTSAudiofrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PosKeyEdit && event->type() == QEvent::KeyPress)
    return HandleKey(static_cast<QKeyEvent*>(event));
  return QDialog::eventFilter(watched, event);
}

bool TVQTTSAudiofrm::HandleKey(QKeyEvent* event) {
  // The keypad flag is masked off, so keypad Delete and keypad arrows match the plain keys.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  // The dialog's own keys (Esc closes, Tab moves on) pass.
  if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab ||
      key == Qt::Key_Return || key == Qt::Key_Enter)
    return false;
  // While playing or recording, every other key is swallowed.
  if (IsPlaying() || IsRecording()) return true;
  if (modifiers == Qt::ControlModifier) {
    if (key == Qt::Key_C) CopyBtnClick();
    if (key == Qt::Key_V) PasteBtnClick();
    if (key == Qt::Key_X) CutBtnClick();
  } else if (modifiers == Qt::NoModifier && key == Qt::Key_Delete) {
    DelBtnClick();
  } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
    if (m_model.NudgeActiveMarker(key == Qt::Key_Left ? -1 : 1)) {
      double seconds = m_model.CurSec();
      if (m_model.ActiveMarker() == ClipMarker::SelStart) seconds = m_model.SelStartSec();
      if (m_model.ActiveMarker() == ClipMarker::SelEnd) seconds = m_model.SelEndSec();
      // If the nudged marker leaves the view, the view scrolls one step in the nudge's direction.
      if (!TClipModel::IsTimeVisible(seconds, Image->Scroll(), Image->width()))
        ScrollBy(key == Qt::Key_Left ? -kScrollStep : kScrollStep);
      RedrawView();
    }
  }
  // Returning true keeps the key from the read-only edit.
  return true;
}

// ---- The text pane ----

QString TVQTTSAudiofrm::OnEditorCall(const QString& type, const QString& content) {
  (void)content;
  if (type == QLatin1String("OnKeyDown")) {
    m_model.SetModified();
  } else if (type == QLatin1String("OnCopy") || type == QLatin1String("OnCut")) {
    // After the page's call has been delivered: the selection is read with page calls of their
    // own, which went unanswered until their time limit when made while the engine was still
    // delivering this one on a loaded machine.
    const bool cut = type == QLatin1String("OnCut");
    QTimer::singleShot(kAfterPageCallMs, this, [this, cut] { CopyTextSelection(cut); });
  } else if (type == QLatin1String("OnPaste")) {
    // The engine pastes the text itself.
    m_model.SetModified();
    // For a paste, the page gets "0" back; every other call gets an empty string.
    return QStringLiteral("0");
  }
  return QString();
}

// The page cancels the engine's copy and cut and leaves them to the host.
void TVQTTSAudiofrm::CopyTextSelection(bool cut) {
  QString html;
  QString text;
  // Nothing is copied when the selection's HTML cannot be read or is empty. The clipboard receives
  // both the HTML and the plain text.
  if (!IE || !IE->GetSelHTML(html) || html.isEmpty()) return;
  IE->GetSelText(text);
  auto* data = new QMimeData;
  data->setHtml(html);
  data->setText(text);
  QGuiApplication::clipboard()->setMimeData(data);
  if (cut) {
    // For a cut, AddOnPos with an empty string follows the copy, and the clip is marked modified.
    IE->AddOnPos(QString());
    m_model.SetModified();
  }
}

void TVQTTSAudiofrm::TextCommand(const QString& command, const QString& value) {
  if (!IE) return;
  IE->ExecCommand(command, value);
  // Every formatting command marks the clip modified.
  m_model.SetModified();
}

void TVQTTSAudiofrm::TextColor(const QString& command, const QString& caption,
                               const QColor& initial) {
  const QColor color = QColorDialog::getColor(initial, this, caption);
  // A cancelled colour dialog returns an invalid colour, so no command is sent.
  if (color.isValid()) TextCommand(command, TIECommon::ColorText(color));
}

}  // namespace vqtts
