/*
 * Script editing frame. It holds a tool bar, a three-pane splitter (sample-tree side bar, the
 * TEditorView editor with a hidden OK button, and a side browser held to one information page), a
 * speech panel, a hidden diagnostic log and a status bar. Buttons, menus and calls from the editor
 * page (OnEditorCall) all end in TTTSFrame methods that work on m_resources, the TVQTTSRes
 * container of the open document's resources; that container is replaced only once a new document
 * has loaded. m_modified, m_currentFile and m_sampleName drive the save questions and the status
 * bar. The pane flags and remembered widths drive the splitter through ApplyPanes. The sample tree
 * mirrors TSampleTree nodes as QTreeWidgetItems, linked both ways by a pointer in item data and by
 * m_items.
 */
#include "shell/ui/tts_frame.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "Common/file_utils.h"
#include "editor/markup.h"
#include "editor/ui/ie_common.h"
#include "shell/ui/tool_icons.h"
#include "shell/ui/tts_frame_read_aloud.h"
#include "storage/html_sanitizer.h"
#include "support/ui/message_box.h"
#include "support/ui/qt_text.h"
#include "support/ui/small_dialogs.h"

namespace vqtts {

namespace {

// Splitter pane indices, in the order the widgets are added: side bar, editor column, side
// browser.
constexpr int kSidePane = 0;
constexpr int kEditorPane = 1;
constexpr int kAdPane = 2;
// Item data role that holds the item's TSampleNode pointer as a quintptr.
constexpr int kTreeNodeRole = Qt::UserRole + 1;

// The side browser shows the program's own information page and nothing else: links do not
// navigate it anywhere.
class TSidePage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;
  void Allow(const QUrl& url) { m_allowed = url; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    (void)type;
    // Subframes may load freely; the main frame may go only to the single URL last passed to
    // Allow.
    return !isMainFrame || url == m_allowed;
  }

 private:
  QUrl m_allowed;
};

// An open menu takes the mouse, so its tool button never hears the mouse leave and would stay
// drawn raised, as if pressed, until the mouse passes over it again. Tells it when the menu closes.
void LeaveWhenMenuCloses(QToolButton* button, QMenu* menu) {
  QObject::connect(menu, &QMenu::aboutToHide, button, [button] {
    // Deferred by one event-loop turn, so the cursor check runs after the menu has gone. When the
    // mouse is still over the button, the button stays raised as it should.
    QTimer::singleShot(0, button, [button] {
      if (button->rect().contains(button->mapFromGlobal(QCursor::pos()))) return;
      // Clearing the under-mouse flag and sending a synthetic Leave makes the style redraw the
      // button flat.
      button->setAttribute(Qt::WA_UnderMouse, false);
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(button, &leave);
      button->update();
    });
  });
}

// A file that starts as a document but does not load is damaged, not an old text script: shown
// as text it would be bytes, and saved over, lost for good.
bool IsDamagedDocument(const QString& path) {
  QFile file(path);
  // True only when the file opens and its first bytes equal kDocumentTag. A file that cannot be
  // opened counts as not damaged.
  return file.open(QIODevice::ReadOnly) &&
         file.read(static_cast<qint64>(kDocumentTag.size())) ==
             QByteArray(kDocumentTag.data(), static_cast<qsizetype>(kDocumentTag.size()));
}

// Whether the side browser's page is the process's first: it opens its panel once per process.
bool& SideBrowserOpenedOnce() {
  // A function-local static, so one flag is shared by every frame in the process.
  static bool opened = false;
  return opened;
}

}  // namespace

TTTSFrame::TTTSFrame(QWidget* parent)
    : QWidget(parent), m_resources(std::make_unique<TVQTTSRes>()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  IE = new TEditorView(this);
  IE->setObjectName(QStringLiteral("IE"));
  // Registers this frame as the view's call handler; the destructor clears it again.
  IE->SetCallHandler(this);
  // Runs a side-browser navigation that NavigateSideBrowser put off because the editor page was
  // not yet loaded.
  connect(IE, &TEditorView::DocumentComplete, this, [this] {
    if (m_sideBrowserWaits) NavigateSideBrowser();
  });
  IE->SetPendingDocumentHook([this](const QString& pending) {
    const QString path = pending;  // pending is the view's own name, cleared next
    IE->SetPendingDocument(QString());
    OpenDocument(path);
  });

  // The order matters: the tool bar creates the menus and buttons that ConnectCommands wires, and
  // the popup menu must exist before the view is given it.
  BuildToolBar();
  BuildPopupMenu();
  ConnectCommands();
  BuildActions();
  BuildSpeakerRules(m_speakerRules);
  IE->SetPopupMenu(PopupMenu);
  layout->addWidget(ToolBar);

  MainSplitter = new QSplitter(Qt::Horizontal, this);
  MainSplitter->setChildrenCollapsible(true);
  MainSplitter->setHandleWidth(6);
  BuildSideBar();
  MainSplitter->addWidget(SideBar);

  auto* editorColumn = new QWidget(MainSplitter);
  auto* editorLayout = new QVBoxLayout(editorColumn);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  editorLayout->setSpacing(2);
  editorLayout->addWidget(IE, 1);
  OkBtn = new QPushButton(QStringLiteral("确定"), editorColumn);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->hide();
  // Reading is stopped before OkClicked is emitted, so whoever handles the signal finds no reading
  // in progress.
  connect(OkBtn, &QPushButton::clicked, this, [this] {
    StopReading();
    emit OkClicked();
  });
  auto* okRow = new QHBoxLayout;
  okRow->addStretch(1);
  okRow->addWidget(OkBtn);
  editorLayout->addLayout(okRow);
  MainSplitter->addWidget(editorColumn);

  ADIE = new QWebEngineView(MainSplitter);
  ADIE->setObjectName(QStringLiteral("ADIE"));
  auto* sidePage = new TSidePage(ADIE);
  sidePage->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  sidePage->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  ADIE->setPage(sidePage);
  ADIE->setContextMenuPolicy(Qt::NoContextMenu);
  ADIE->setMinimumWidth(0);
  connect(ADIE, &QWebEngineView::loadFinished, this, &TTTSFrame::SideBrowserLoaded);
  MainSplitter->addWidget(ADIE);
  MainSplitter->setCollapsible(kSidePane, true);
  MainSplitter->setCollapsible(kEditorPane, false);
  MainSplitter->setCollapsible(kAdPane, true);
  MainSplitter->setStretchFactor(kEditorPane, 1);
  // A side pane counts as open only when it is visible and has width. Only widths over 40 are
  // remembered, so dragging the side bar down to 30 keeps its last real width, for example 220,
  // for the next reopening.
  connect(MainSplitter, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = MainSplitter->sizes();
    for (const int index : {kSidePane, kAdPane}) {
      m_paneOpen[index] = m_paneVisible[index] && sizes.value(index) > 0;
      if (sizes.value(index) > 40)
        (index == kSidePane ? m_sideWidth : m_adWidth) = sizes.value(index);
    }
  });
  layout->addWidget(MainSplitter, 1);
  BuildSpeechPanel();
  layout->addWidget(BottomPanel);

  DebugMemo = new QPlainTextEdit(this);
  DebugMemo->setObjectName(QStringLiteral("DebugMemo"));
  DebugMemo->setReadOnly(true);
  // Only the last 5000 lines are kept; older lines are dropped.
  DebugMemo->setMaximumBlockCount(5000);
  DebugMemo->hide();
  layout->addWidget(DebugMemo);

  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  StatusPanel0 = new QLabel(StatusBar);
  StatusPanel0->setFixedWidth(150);
  StatusPanel1 = new QLabel(StatusBar);
  StatusPanel1->setMinimumWidth(50);
  StatusBar->addWidget(StatusPanel0);
  StatusBar->addWidget(StatusPanel1, 1);
  DurationBtn = new QToolButton(StatusBar);
  DurationBtn->setObjectName(QStringLiteral("DurationBtn"));
  DurationBtn->setText(QStringLiteral("时长"));
  DurationBtn->setAutoRaise(true);
  DurationBtn->setToolTip(QStringLiteral("计算导出音频的总时长和各段时长（不写出音频）"));
  StatusBar->addPermanentWidget(DurationBtn);
  connect(DurationBtn, &QToolButton::clicked, this, &TTTSFrame::DurationClick);
  layout->addWidget(StatusBar);

  // Set last, because it needs OkBtn and all three splitter panes to exist.
  SetViewMode(kViewModeApp);
}

TTTSFrame::~TTTSFrame() {
  // Reading ends before the parts it reads with go.
  EndReadAloud();
  // The page may still call in while the views go.
  IE->SetCallHandler(nullptr);
  // The hook captures this frame, so it is cleared as well.
  IE->SetPendingDocumentHook(nullptr);
}

// ---- Building ----

QToolButton* TTTSFrame::AddToolButton(const QString& name, const QString& caption,
                                      const QIcon& icon, QMenu* menu) {
  auto* button = new QToolButton(ToolBar);
  button->setObjectName(name);
  button->setText(caption);
  button->setIcon(icon);
  button->setIconSize(QSize(28, 28));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  // Narrow enough that all four groups fit in one row of the 1016-pixel window with the
  // desktop's CJK fonts; a four-character caption still fits.
  button->setFixedSize(menu ? 66 : 56, 60);
  // MenuButtonPopup separates the button's click from its arrow, which opens the menu. The
  // button's raised look is reset when the menu closes.
  if (menu) {
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    LeaveWhenMenuCloses(button, menu);
  }
  ToolBar->addWidget(button);
  return button;
}

void TTTSFrame::BuildToolBar() {
  ToolBar = new QToolBar(QStringLiteral("工具栏"), this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setMovable(false);
  ToolBar->setFloatable(false);
  QStyle* style = this->style();

  // Each menu is owned by the frame and starts with one plain action per listed caption.
  auto menuOf = [this](const QString& name, const QStringList& items) {
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    for (const QString& item : items) menu->addAction(item);
    return menu;
  };
  MaleMenu = menuOf(QStringLiteral("MaleMenu"),
                    {QStringLiteral("美语 男声"), QStringLiteral("中文 男声")});
  FemaleMenu = menuOf(QStringLiteral("FemaleMenu"),
                      {QStringLiteral("美语 女声"), QStringLiteral("中文 女声")});
  QueMarkMenu = menuOf(QStringLiteral("QueMarkMenu"),
                       {QStringLiteral("试题(&Q)"), QStringLiteral("答案(&K)")});
  SpecialMarkMenu =
      menuOf(QStringLiteral("SpecialMarkMenu"), {QStringLiteral("注释"), QStringLiteral("拼读")});
  QMenu* lexical = SpecialMarkMenu->addMenu(QStringLiteral("词法"));
  // These submenus need no wiring here: ConnectCommands walks SpecialMarkMenu recursively and
  // connects every leaf item.
  for (const char* item : {"名词(&N)", "动词(&V)", "修饰词(&M)", "感叹词(&I)"})
    lexical->addAction(QString::fromUtf8(item));
  QMenu* numbers = SpecialMarkMenu->addMenu(QStringLiteral("数字"));
  for (const char* item : {"整数(&I)", "数字(&N)", "分数(&F)", "小数(&D)"})
    numbers->addAction(QString::fromUtf8(item));
  QMenu* dates = SpecialMarkMenu->addMenu(QStringLiteral("日期"));
  for (const char* item :
       {"月日年", "日月年", "年月日", "时间", "年月", "月年", "日月", "月日", "年"})
    dates->addAction(QString::fromUtf8(item));

  // First row: documents.
  NewBtn = AddToolButton(QStringLiteral("NewBtn"), QStringLiteral("新建"),
                         style->standardIcon(QStyle::SP_FileIcon));
  OpenBtn = AddToolButton(QStringLiteral("OpenBtn"), QStringLiteral("打开"), OpenIcon());
  SaveBtn = AddToolButton(QStringLiteral("SaveBtn"), QStringLiteral("保存"),
                          style->standardIcon(QStyle::SP_DialogSaveButton));
  ClearBtn = AddToolButton(QStringLiteral("ClearBtn"), QStringLiteral("清空"),
                           style->standardIcon(QStyle::SP_DialogResetButton));
  HelpBtn = AddToolButton(QStringLiteral("HelpBtn"), QStringLiteral("帮助"),
                          style->standardIcon(QStyle::SP_DialogHelpButton));
  ToolBar->addSeparator();
  // Second row: voices, pictures, pauses, clips.
  MaleBtn = AddToolButton(QStringLiteral("MaleBtn"), QStringLiteral("男声"),
                          GlyphIcon(QStringLiteral("男"), QColor(0x15, 0x65, 0xC0)), MaleMenu);
  FemaleBtn = AddToolButton(QStringLiteral("FemaleBtn"), QStringLiteral("女声"),
                            GlyphIcon(QStringLiteral("女"), QColor(0xC2, 0x18, 0x5B)), FemaleMenu);
  InsertImgBtn = AddToolButton(QStringLiteral("InsertImgBtn"), QStringLiteral("插入图片"),
                               GlyphIcon(QStringLiteral("图"), QColor(0x00, 0x83, 0x8F)));
  SilenceBtn = AddToolButton(QStringLiteral("SilenceBtn"), QStringLiteral("停顿"),
                             GlyphIcon(QStringLiteral("停"), QColor(0x6D, 0x4C, 0x41)));
  AudioBtn = AddToolButton(QStringLiteral("AudioBtn"), QStringLiteral("原声"),
                           GlyphIcon(QStringLiteral("原"), QColor(0x2E, 0x7D, 0x32)));
  ToolBar->addSeparator();
  // Third row: music, repeats, question and special marks.
  MusicBtn = AddToolButton(QStringLiteral("MusicBtn"), QStringLiteral("音乐"),
                           GlyphIcon(QStringLiteral("乐"), QColor(0x8E, 0x24, 0xAA)));
  RepeatBtn = AddToolButton(QStringLiteral("RepeatBtn"), QStringLiteral("重复"),
                            GlyphIcon(QStringLiteral("重"), QColor(0xEF, 0x6C, 0x00)));
  QueMarkBtn =
      AddToolButton(QStringLiteral("QueMarkBtn"), QStringLiteral("试题标记"),
                    GlyphIcon(QStringLiteral("题"), QColor(0x45, 0x5A, 0x64)), QueMarkMenu);
  SpecialMark =
      AddToolButton(QStringLiteral("SpecialMark"), QStringLiteral("特殊标记"),
                    GlyphIcon(QStringLiteral("特"), QColor(0x5D, 0x40, 0x37)), SpecialMarkMenu);
  ToolBar->addSeparator();
  // Fourth row: what the script becomes.
  PaperExport = AddToolButton(QStringLiteral("PaperExport"), QStringLiteral("试卷分离"),
                              GlyphIcon(QStringLiteral("卷"), QColor(0x28, 0x35, 0x93)));
  SpeakToWavBtn = AddToolButton(QStringLiteral("SpeakToWavBtn"), QStringLiteral("音频导出"),
                                GlyphIcon(QStringLiteral("音"), QColor(0x00, 0x69, 0x5C)));

  // Kept off the tool bar and hidden, but still connected in ConnectCommands.
  UpdateFileBtn = new QToolButton(this);
  UpdateFileBtn->setObjectName(QStringLiteral("UpdateFileBtn"));
  UpdateFileBtn->setText(QStringLiteral("升级文件"));
  UpdateFileBtn->hide();
}

void TTTSFrame::ConnectCommands() {
  // Connects a button's click to a frame slot through a member pointer.
  auto click = [this](QToolButton* button, void (TTTSFrame::*slot)()) {
    connect(button, &QToolButton::clicked, this, slot);
  };
  click(NewBtn, &TTTSFrame::NewBtnClick);
  click(OpenBtn, &TTTSFrame::OpenBtnClick);
  click(SaveBtn, &TTTSFrame::SaveBtnClick);
  click(ClearBtn, &TTTSFrame::ClearBtnClick);
  click(HelpBtn, &TTTSFrame::HelpBtnClick);
  click(MaleBtn, &TTTSFrame::MaleBtnClick);
  click(FemaleBtn, &TTTSFrame::FemaleBtnClick);
  click(InsertImgBtn, &TTTSFrame::InsertImgBtnClick);
  click(SilenceBtn, &TTTSFrame::SilenceBtnClick);
  click(AudioBtn, &TTTSFrame::AudioBtnClick);
  click(MusicBtn, &TTTSFrame::MusicBtnClick);
  click(RepeatBtn, &TTTSFrame::RepeatBtnClick);
  click(PaperExport, &TTTSFrame::PaperExportClick);
  click(SpeakToWavBtn, &TTTSFrame::SpeakToWavBtnClick);
  click(UpdateFileBtn, &TTTSFrame::UpdateFileBtnClick);
  // These two only hand the editor the focus; their menus carry the commands.
  connect(QueMarkBtn, &QToolButton::clicked, this, [this] { IE->setFocus(); });
  connect(SpecialMark, &QToolButton::clicked, this, [this] { IE->setFocus(); });

  // The voice menus name their voice; the question and special menus' items are their mark,
  // up to a "(" that carries the menu key.
  const std::pair<QAction*, const char*> voices[] = {{MaleMenu->actions().value(0), "美男"},
                                                     {MaleMenu->actions().value(1), "中男"},
                                                     {FemaleMenu->actions().value(0), "美女"},
                                                     {FemaleMenu->actions().value(1), "中女"}};
  // Voice items are found by position: in each menu the first item is the American voice and the
  // second the Chinese one, each sent as its keyword.
  for (const auto& [action, keyword] : voices) {
    const QString mark = QString::fromUtf8(keyword);
    connect(action, &QAction::triggered, this, [this, mark] { MarkCommand(mark); });
  }
  // The function refers to itself by reference so that it can recurse through submenus; that
  // reference is valid only while ConnectCommands runs. "名词(&N)" gives the mark "名词", and "注释",
  // having no "(", is used whole.
  std::function<void(QMenu*)> markItems = [this, &markItems](QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (action->menu()) {
        markItems(action->menu());
      } else if (!action->isSeparator()) {
        const QString mark = action->text().section(QLatin1Char('('), 0, 0);
        connect(action, &QAction::triggered, this, [this, mark] { MarkCommand(mark); });
      }
    }
  };
  markItems(QueMarkMenu);
  markItems(SpecialMarkMenu);
}

void TTTSFrame::BuildPopupMenu() {
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  CutItem = PopupMenu->addAction(QStringLiteral("剪切(&T)"), this, &TTTSFrame::CutClick);
  CopyItem = PopupMenu->addAction(QStringLiteral("复制(&C)"), this, &TTTSFrame::CopyClick);
  PasteItem = PopupMenu->addAction(QStringLiteral("粘贴(&P)"), this, &TTTSFrame::PasteClick);
  QMenu* style = PopupMenu->addMenu(QStringLiteral("样式(&S)"));
  RemoveStyleItem = style->addAction(QStringLiteral("去除样式"), this,
                                     [this] { StyleCommand(QStringLiteral("RemoveFormat")); });
  BackColorItem = style->addAction(QStringLiteral("背景颜色"), this, &TTTSFrame::BackColorClick);
  FontColorItem = style->addAction(QStringLiteral("字体颜色"), this, &TTTSFrame::FontColorClick);
  QMenu* size = style->addMenu(QStringLiteral("字体大小"));
  // Sizes 1 to 5 go into FontSizeItems[0] to [4], and each item passes its own number as the
  // value.
  for (int i = 1; i <= 5; ++i) {
    const QString value = QString::number(i);
    FontSizeItems[i - 1] = size->addAction(
        value, this, [this, value] { StyleCommand(QStringLiteral("FontSize"), value); });
  }
  QMenu* fontStyle = style->addMenu(QStringLiteral("字体风格"));
  BoldItem = fontStyle->addAction(QStringLiteral("加粗"), this,
                                  [this] { StyleCommand(QStringLiteral("Bold")); });
  ItalicItem = fontStyle->addAction(QStringLiteral("斜体"), this,
                                    [this] { StyleCommand(QStringLiteral("Italic")); });
  UnderlineItem = fontStyle->addAction(QStringLiteral("下划线"), this,
                                       [this] { StyleCommand(QStringLiteral("Underline")); });
  QMenu* tools = PopupMenu->addMenu(QStringLiteral("工具(&O)"));
  UndoItem = tools->addAction(QStringLiteral("撤销"), this, &TTTSFrame::UndoClick);
  RedoItem = tools->addAction(QStringLiteral("恢复"), this, &TTTSFrame::RedoClick);
  MWItem = tools->addAction(QStringLiteral("M/W识别"), this, &TTTSFrame::MWRecognizeClick);
  EncodeWAVResBtn =
      tools->addAction(QStringLiteral("音频压缩"), this, &TTTSFrame::EncodeWAVResBtnClick);
  DurationItem = tools->addAction(QStringLiteral("时长"), this, &TTTSFrame::DurationClick);
}

void TTTSFrame::BuildSideBar() {
  SideBar = new QWidget(MainSplitter);
  SideBar->setObjectName(QStringLiteral("SideBar"));
  SideBar->setMinimumWidth(0);
  auto* layout = new QVBoxLayout(SideBar);
  layout->setContentsMargins(4, 4, 0, 15);
  LSDEMOGroup = new QGroupBox(QStringLiteral("听力卷样式"), SideBar);
  LSDEMOGroup->setObjectName(QStringLiteral("LSDEMOGroup"));
  auto* groupLayout = new QVBoxLayout(LSDEMOGroup);
  groupLayout->setContentsMargins(4, 4, 4, 4);
  DemoTreeView = new QTreeWidget(LSDEMOGroup);
  DemoTreeView->setObjectName(QStringLiteral("DemoTreeView"));
  DemoTreeView->setHeaderHidden(true);
  DemoTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DemoTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
  // The first click of a double click already lists and opens a folder: the tree's own
  // double click would shut it again.
  DemoTreeView->setExpandsOnDoubleClick(false);
  groupLayout->addWidget(DemoTreeView);
  layout->addWidget(LSDEMOGroup, 1);

  // The images are loaded before the first item is made, because UpdateItemImage indexes
  // m_treeImages.
  m_treeImages = SampleTreeImages();
  auto* top = new QTreeWidgetItem(
      DemoTreeView, QStringList(QString::fromUtf8(kSampleTopText.data(), kSampleTopText.size())));
  // The node pointer stored in the item, with m_items as the reverse map, links view and model
  // both ways.
  top->setData(0, kTreeNodeRole,
               QVariant::fromValue(reinterpret_cast<quintptr>(&m_sampleTree.Top())));
  m_items.insert(&m_sampleTree.Top(), top);
  UpdateItemImage(top, m_sampleTree.Top());

  // Expanding and collapsing first change the model node's state, then redraw the item with the
  // node's new image index.
  connect(DemoTreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (TSampleNode* node = TreeNode(item)) {
      TSampleTree::NodeExpanded(*node);
      UpdateItemImage(item, *node);
    }
  });
  connect(DemoTreeView, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    if (TSampleNode* node = TreeNode(item)) {
      TSampleTree::NodeCollapsed(*node);
      UpdateItemImage(item, *node);
    }
  });
  connect(DemoTreeView, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { DemoTreeViewClick(item); });
  connect(DemoTreeView, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { DemoTreeViewDoubleClick(item); });
  // Ignored while m_treeLoading is set, so that items made or replaced during a load never open a
  // document.
  connect(DemoTreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    if (!m_treeLoading && current) DemoTreeViewChange(current);
  });
}

// ---- Display ----

void TTTSFrame::SetPane(int index, bool visible, bool open) {
  m_paneVisible[index] = visible;
  // A hidden pane can never count as open.
  m_paneOpen[index] = visible && open;
  ApplyPanes();
}

void TTTSFrame::ApplyPanes() {
  QList<int> sizes = MainSplitter->sizes();
  // Does nothing until all three panes exist.
  if (sizes.size() != 3) return;
  // Before the frame has its width the sizes can sum to little or nothing, so the larger of the
  // sum and the splitter's width is used.
  const int total = std::max(sizes[0] + sizes[1] + sizes[2], MainSplitter->width());
  for (const int index : {kSidePane, kAdPane}) {
    MainSplitter->widget(index)->setVisible(m_paneVisible[index]);
    sizes[index] = m_paneOpen[index] ? (index == kSidePane ? m_sideWidth : m_adWidth) : 0;
  }
  // The editor takes the rest, but at least 200 pixels: total 1000, side 220, side browser closed
  // gives an editor of 780.
  sizes[kEditorPane] = std::max(200, total - sizes[kSidePane] - sizes[kAdPane]);
  MainSplitter->setSizes(sizes);
}

void TTTSFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Sizes set before the frame had its width are only proportions: set them again.
  if (!m_panesShown) {
    // Set once, so later shows keep the sizes the user has dragged to.
    m_panesShown = true;
    ApplyPanes();
  }
}

void TTTSFrame::SetPaneWidths(int sideBar, int sideBrowser) {
  // The same floor of 40 that splitterMoved uses before it remembers a width.
  m_sideWidth = std::max(sideBar, 40);
  m_adWidth = std::max(sideBrowser, 40);
  ApplyPanes();
}

bool TTTSFrame::SideBarOpen() const { return m_paneOpen[kSidePane]; }
bool TTTSFrame::SideBrowserOpen() const { return m_paneOpen[kAdPane]; }
bool TTTSFrame::SideBrowserVisible() const { return m_paneVisible[kAdPane]; }

void TTTSFrame::SetViewMode(const QString& mode) {
  m_viewMode = mode;
  // Embedded mode hides both side panes and shows the OK button instead.
  if (mode == kViewModeEmbed) {
    SetPane(kSidePane, false, false);
    SetPane(kAdPane, false, false);
    OkBtn->show();
    return;
  }
  OkBtn->hide();
  // The side bar is visible in every other mode but starts open only in App mode.
  SetPane(kSidePane, true, mode == kViewModeApp);
  // The side browser opens when its page has arrived (App only, once per process).
  SetPane(kAdPane, true, false);
  NavigateSideBrowser();
}

void TTTSFrame::NavigateSideBrowser() {
  // Nothing to do without an information page, or when the browser has already been sent to it.
  if (!m_infoPage.isValid() || m_sideBrowserUrl == m_infoPage) return;
  // The editor comes first: the side page waits until the editor page is up.
  if (!IE->EditorPageLoaded()) {
    m_sideBrowserWaits = true;
    return;
  }
  m_sideBrowserWaits = false;
  m_sideBrowserUrl = m_infoPage;
  // Allow must come before setUrl, or TSidePage would refuse the navigation.
  static_cast<TSidePage*>(ADIE->page())->Allow(m_infoPage);
  ADIE->setUrl(m_infoPage);
}

void TTTSFrame::SideBrowserLoaded(bool ok) {
  if (!ok) {
    // An error page says nothing useful here: empty it and keep the panel shut.
    ADIE->page()->runJavaScript(QStringLiteral("if(document.body)document.body.innerText='';"));
    // Keeps the pane's visibility and only shuts it.
    SetPane(kAdPane, m_paneVisible[kAdPane], false);
    return;
  }
  // Only a successful load in App mode, and only the first in the process, opens the panel; later
  // frames leave it shut.
  if (m_viewMode == kViewModeApp && !SideBrowserOpenedOnce()) {
    SideBrowserOpenedOnce() = true;
    SetPane(kAdPane, true, true);
  }
}

// ---- Messages and diagnostics ----

void TTTSFrame::ShowMessage(const QString& text) { ShowMessageBox(window(), text); }

// Every diagnostic line goes to the log and, when a hook is set, to the hook.
void TTTSFrame::AddDiagnostic(const QString& line) {
  DebugMemo->appendPlainText(line);
  if (m_diagnosticHook) m_diagnosticHook(line);
}

std::string TTTSFrame::ImageFolder() const { return m_sysResPath.toStdString(); }
std::string TTTSFrame::ScratchFolder() const { return m_tempPath.toStdString(); }

// ---- Documents ----

void TTTSFrame::SetPendingDocument(const QString& path) {
  IE->SetPendingDocument(path);
  // With an empty path, or while the page has not loaded, the name only waits in the view.
  if (path.isEmpty() || !IE->EditorPageLoaded()) return;
  // The page is already there: its load will not come again.
  QPointer<TTTSFrame> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // The name is read again when the timer fires, so a later SetPendingDocument can replace or
    // clear it in the meantime.
    const QString pending = self->IE->PendingDocument();
    if (pending.isEmpty()) return;
    self->IE->SetPendingDocument(QString());
    self->OpenDocument(pending);
  });
}

// Tries the file as a current document first. When it does not load, and the user agrees to an
// upgrade, a file that is not damaged is loaded as text, its marks are normalised, and it gets an
// empty resource container. Returns false when the upgrade is declined or fails; m_currentFile
// then stays as it was.
bool TTTSFrame::OpenDocument(const QString& path) {
  QElapsedTimer clock;
  clock.start();
  TMessagefrm* busy = Messagefrm();
  busy->ShowBusy(QStringLiteral("正在打开文件，请稍候......"));
  // The file is read into a container of its own: the open document keeps its resources until
  // the new one is complete.
  auto loaded = std::make_unique<TVQTTSRes>();
  std::u16string html;
  if (loaded->LoadFromFile(path.toStdString(), ImageFolder(), ScratchFolder(), html)) {
    EndReadAloud();
    m_resources = std::move(loaded);
    // A display failure is reported, but the file still becomes the current document.
    if (IE->SetDocumentHtml(Q16(html)) < 0) ShowMessage(QStringLiteral("显示文档失败！"));
    m_modified = false;
  } else {
    AddDiagnostic(path + QStringLiteral(": ") + QString::fromStdString(loaded->LastError));
    // Clears any pending name so the failed file is not opened again from the view.
    IE->SetPendingDocument(QString());
    const TMessageAnswer answer =
        ShowMessageBox(window(), QStringLiteral("非听力生成器最新文件格式，是否尝试升级？"),
                       kPromptCaption, TMessageButtons::YesNo, QMessageBox::Question);
    if (answer != TMessageAnswer::Yes) {
      // The editor still shows the previous document, so it keeps its name too.
      busy->HideBusy();
      return false;
    }
    if (IsDamagedDocument(path)) {
      busy->HideBusy();
      ShowMessage(QStringLiteral("显示文档失败！文件已损坏，无法读取：\n") + path);
      return false;
    }
    if (!IE->LoadTextFile(path)) {
      ShowMessage(QStringLiteral("显示文档失败！"));
      busy->HideBusy();
      return false;
    }
    QString text;
    IE->GetDocumentHtml(text);
    // The text goes into the editor, its HTML is read back, the marks are normalised and the
    // result is written back.
    IE->SetDocumentHtml(Q16(NormalizeMarks(U16(text))));
    EndReadAloud();
    m_resources = std::make_unique<TVQTTSRes>();
    m_modified = false;
  }
  m_currentFile = path;
  ShowFileInStatus();
  busy->HideBusy();
  // Carries the time taken to open, in milliseconds.
  emit DocumentOpened(path, clock.elapsed());
  return true;
}

bool TTTSFrame::SaveDocumentTo(const QString& path) {
  QString html;
  // When the editor's HTML cannot be had, nothing is written.
  if (!DocumentHtmlOrTell(html)) return false;
  if (!m_resources->SaveToFile(U16(html), path.toStdString())) {
    AddDiagnostic(path + QStringLiteral(": ") + QString::fromStdString(m_resources->LastError));
    ShowMessage(QStringLiteral("保存文件失败！"));
    return false;
  }
  // Name, status and modified flag change only after a successful save.
  m_currentFile = path;
  ShowFileInStatus();
  m_modified = false;
  emit DocumentSaved(path);
  return true;
}

void TTTSFrame::OpenBtnClick() {
  IE->setFocus();
  if (!ConfirmSave()) return;
  // The dialog starts in the current file's folder, or in its own default when there is no current
  // file.
  const QString folder =
      m_currentFile.isEmpty() ? QString() : QFileInfo(m_currentFile).absolutePath();
  const QString path =
      AskOpenFileName(window(), QStringLiteral("打开"), folder, QtFileFilter(kDocumentFilter));
  if (path.isEmpty()) return;
  OpenDocument(path);
}

void TTTSFrame::SaveBtnClick() {
  const QString path = AskSaveFileName(window(), QStringLiteral("保存"), m_currentFile,
                                       QtFileFilter(kDocumentFilter), QStringLiteral("vqtts"));
  // An empty path means the dialog was cancelled.
  if (!path.isEmpty()) SaveDocumentTo(path);
  IE->setFocus();
}

bool TTTSFrame::ConfirmSave() {
  // Answering Yes saves through SaveBtnClick, which clears m_modified only when the save succeeds.
  if (!m_modified) return true;
  switch (ShowMessageBox(window(), QStringLiteral("是否保存修改过的文档？"), kPromptCaption,
                         TMessageButtons::YesNoCancel, QMessageBox::Question)) {
    case TMessageAnswer::No:
      return true;
    case TMessageAnswer::Yes:
      SaveBtnClick();
      // A save that was cancelled or failed keeps the changes, and the window with them.
      return !m_modified;
    default:
      return false;
  }
}

void TTTSFrame::ShowFileInStatus() {
  // A real file name replaces any sample name.
  if (!m_currentFile.isEmpty()) m_sampleName.clear();
  if (m_currentFile.isEmpty() && m_sampleName.isEmpty()) {
    StatusPanel0->clear();
    StatusPanel1->clear();
  } else if (m_currentFile.isEmpty()) {
    // A sample has no file name of its own: saving asks where.
    StatusPanel0->clear();
    StatusPanel1->setText(QStringLiteral("样例：%1（保存时请另选位置）").arg(m_sampleName));
  } else {
    const QFileInfo info(m_currentFile);
    StatusPanel0->setText(info.fileName());
    StatusPanel0->setToolTip(info.fileName());
    StatusPanel1->setText(info.absolutePath());
  }
  // Emitted on every path, so listeners see cleared states too.
  emit DocumentStateChanged();
}

void TTTSFrame::ClearBtnClick() {
  StopReading();
  IE->setFocus();
  if (!ConfirmSave()) return;
  // The document is emptied; the resource container and the current file name stay as they were.
  IE->SetDocumentHtml(QString());
  m_modified = false;
}

void TTTSFrame::UpdateFileBtnClick() {
  // The run shows every upgraded file in the editor: what is there now must not be lost.
  if (!ConfirmSave()) return;
  StopReading();
  const QString folder = AskFolder(window(), QStringLiteral("请选择目录"), QString());
  if (folder.isEmpty()) return;
  std::vector<std::string> files;
  FindFiles(folder.toStdString() + (folder.endsWith(QLatin1Char('/')) ? "" : "/") + "*.vqtts",
            files, true);
  for (const std::string& file : files) AddDiagnostic(QString::fromStdString(file));

  TMessagefrm* busy = Messagefrm();
  int upgraded = 0;
  int index = 0;
  for (const std::string& file : files) {
    const QString name = QString::fromStdString(file);
    busy->ShowBusy(QStringLiteral("正在升级文件（%1/%2）：%3")
                       .arg(++index)
                       .arg(files.size())
                       .arg(QFileInfo(name).fileName()));
    TVQTTSRes probe;
    std::u16string html;
    // Files that already load are in the current format: they are skipped and not counted.
    if (probe.LoadFromFile(file, ImageFolder(), ScratchFolder(), html)) continue;
    QString failure;
    auto fresh = std::make_unique<TVQTTSRes>();
    QString editorHtml;
    QString normalized;
    // The steps stop at the first failure. Any failure ends the whole run: later files are left
    // untouched and no final count is shown.
    if (IsDamagedDocument(name)) {
      failure = QStringLiteral("显示文档失败！");
    } else if (!IE->LoadTextFile(name)) {
      failure = QStringLiteral("显示文档失败！");
    } else if (IE->GetDocumentHtml(editorHtml) < 0) {
      failure = QStringLiteral("获取文档失败！");
    } else if (normalized = Q16(NormalizeMarks(U16(editorHtml)));
               IE->SetDocumentHtml(normalized) < 0) {
      failure = QStringLiteral("设置文档失败！");
    } else if (!fresh->SaveToFile(U16(normalized), file)) {
      failure = QStringLiteral("保存文档失败！");
    }
    if (!failure.isEmpty()) {
      busy->HideBusy();
      AddDiagnostic(name + failure);
      ShowMessage(name + failure);
      return;
    }
    // The editor shows the file just upgraded: it is the current document now.
    EndReadAloud();
    m_resources = std::move(fresh);
    m_currentFile = name;
    m_modified = false;
    ShowFileInStatus();
    ++upgraded;
  }
  busy->HideBusy();
  ShowMessage(QStringLiteral("共找到 %1 个文件，已升级 %2 个。").arg(files.size()).arg(upgraded));
}

// ---- Clipboard ----

bool TTTSFrame::CopyWithResources() {
  QString html;
  // Without a selection's HTML there is nothing to copy.
  if (!IE->GetSelHTML(html)) return false;
  return CopyHtmlWithResources(html);
}

bool TTTSFrame::CopyHtmlWithResources(const QString& html) {
  if (html.isEmpty()) return false;
  std::vector<std::uint8_t> payload;
  // An empty payload counts as failure, the same as an error.
  if (!m_resources->CopyPayload(U16(html), payload) || payload.empty()) {
    AddDiagnostic(QStringLiteral("copy: ") + QString::fromStdString(m_resources->LastError));
    return false;
  }
  // The clipboard takes ownership of the QMimeData. The payload serves pastes within this program,
  // and the plain text serves other programs.
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kVqttsResMimeType),
                QByteArray(reinterpret_cast<const char*>(payload.data()),
                           static_cast<qsizetype>(payload.size())));
  data->setText(Q16(HtmlToText(U16(html))));
  QGuiApplication::clipboard()->setMimeData(data);
  return true;
}

void TTTSFrame::RemoveSelection() {
  QPointer<TTTSFrame> self(this);
  // Inserting an empty string at the selection removes it. The callback may run after the frame is
  // gone, which is why QPointer guards it.
  IE->AddOnPosLater(QString(), [self](const QString& error) {
    if (self) self->AddDiagnostic(QStringLiteral("cut: ") + error);
  });
}

bool TTTSFrame::PasteWithResources() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // Formats are tried in order: own payload, image, HTML. Plain text alone returns false, so
  // PasteClick falls back to the engine's paste.
  if (!data) return false;
  std::u16string fragment;
  if (data->hasFormat(QString::fromLatin1(kVqttsResMimeType))) {
    const QByteArray bytes = data->data(QString::fromLatin1(kVqttsResMimeType));
    const std::span<const std::uint8_t> payload(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()),
        static_cast<std::size_t>(bytes.size()));
    if (!m_resources->PastePayload(payload, ImageFolder(), ScratchFolder(), fragment)) {
      AddDiagnostic(QStringLiteral("paste: ") + QString::fromStdString(m_resources->LastError));
      return false;
    }
  } else if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    QByteArray bmp;
    QBuffer buffer(&bmp);
    // The image is encoded as BMP in memory before it goes into the container as a picture.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "BMP"))
      return false;
    std::vector<std::uint8_t> bytes(bmp.begin(), bmp.end());
    if (!m_resources->AddPicture(std::move(bytes), kPictureBmp, ScratchFolder(), fragment)) {
      AddDiagnostic(QStringLiteral("paste: ") + QString::fromStdString(m_resources->LastError));
      return false;
    }
  } else if (data->hasHtml()) {
    // Rich text from another program: only what a script can hold, and nothing from the network.
    std::string error;
    if (!SanitizePastedHtml(U16(data->html()), fragment, error)) {
      AddDiagnostic(QStringLiteral("paste: ") + QString::fromStdString(error));
      return false;
    }
    // Nothing of it may stay (a picture from the network): its text then, as the engine would.
    if (fragment.empty() && data->hasText()) {
      // Escaped and line-broken: "a<b" followed by a newline and "c" becomes "a&lt;b<br>c".
      fragment =
          U16(data->text().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    }
  } else {
    return false;
  }
  // The engine's paste is cancelled once the container made the HTML, even if inserting fails.
  // Not waited for: this runs for the page's own paste call too.
  QPointer<TTTSFrame> self(this);
  IE->AddOnPosLater(Q16(fragment), [self](const QString& error) {
    if (self) self->AddDiagnostic(QStringLiteral("paste: ") + error);
  });
  // Set once the insertion has been queued, before its outcome is known.
  m_modified = true;
  return true;
}

// The menu's clipboard commands do directly what the engine's commands followed by the page's
// hooks do: the hooks cancel the engine's copy and cut anyway, and the engine's paste only runs
// when the host pastes nothing.
void TTTSFrame::CutClick() {
  // The selection is removed only when the copy succeeded; the document is marked modified either
  // way.
  if (CopyWithResources()) RemoveSelection();
  m_modified = true;
}

void TTTSFrame::CopyClick() { CopyWithResources(); }

void TTTSFrame::PasteClick() {
  if (!PasteWithResources()) IE->page()->triggerAction(QWebEnginePage::Paste);
  m_modified = true;
}

// Dispatches a call from the editor page by type. Only JudgeRange, OnPaste and unknown types have
// a meaningful reply; the others return an empty string after acting.
QString TTTSFrame::OnEditorCall(const QString& type, const QString& content) {
  if (type == QLatin1String("JudgeRange")) {
    int left = 0;
    int right = 0;
    // Replies "0" when the range does not parse or no reading session exists; left and right serve
    // only to check the range.
    if (!TIECommon::ParseRange(content, left, right) || !m_readAloud) return QStringLiteral("0");
    return Q8(m_readAloud->Reader().JudgeRange(content.toStdString()));
  }
  if (type == QLatin1String("OnPaste"))
    return PasteWithResources() ? QStringLiteral("1") : QStringLiteral("0");
  // The page brings the selection's HTML; without it (no page), it is read here.
  if (type == QLatin1String("OnCopy")) {
    content.isEmpty() ? CopyWithResources() : CopyHtmlWithResources(content);
    return QString();
  }
  if (type == QLatin1String("OnCut")) {
    // As with CutClick, the selection goes only when the copy succeeded, while the modified flag
    // is set in any case.
    if (content.isEmpty() ? CopyWithResources() : CopyHtmlWithResources(content)) RemoveSelection();
    m_modified = true;
    return QString();
  }
  if (type == QLatin1String("OnKeyDown")) {
    m_modified = true;
    return QString();
  }
  if (type == QLatin1String("Music")) {
    EditMusicClip(content);
    return QString();
  }
  if (type == QLatin1String("Audio")) {
    EditAudioClip(content);
    return QString();
  }
  return QString();
}

// ---- Sample library ----

QTreeWidgetItem* TTTSFrame::TreeItem(const TSampleNode& node) const { return m_items.value(&node); }

TSampleNode* TTTSFrame::TreeNode(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  // An item without the role gives a value of 0, and so a null node.
  return reinterpret_cast<TSampleNode*>(item->data(0, kTreeNodeRole).value<quintptr>());
}

void TTTSFrame::UpdateItemImage(QTreeWidgetItem* item, const TSampleNode& node) {
  const int index = node.ImageIndex;
  // An index outside the list gives an empty icon, as do indices 1 and 2.
  item->setIcon(0, index >= 0 && index < m_treeImages.size() ? m_treeImages[index] : QIcon());
}

void TTTSFrame::SyncTree(QTreeWidgetItem* item, TSampleNode& node) {
  // The model only ever appends children, so the items match the nodes by position.
  for (std::size_t i = static_cast<std::size_t>(item->childCount()); i < node.Children.size();
       ++i) {
    TSampleNode* child = node.Children[i].get();
    auto* childItem = new QTreeWidgetItem(item, QStringList(QString::fromStdString(child->Text)));
    childItem->setData(0, kTreeNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(child)));
    m_items.insert(child, childItem);
  }
  // Every child, old or new, then gets its current image and is synced in turn, down the whole
  // subtree.
  for (std::size_t i = 0; i < node.Children.size(); ++i) {
    QTreeWidgetItem* childItem = item->child(static_cast<int>(i));
    UpdateItemImage(childItem, *node.Children[i]);
    SyncTree(childItem, *node.Children[i]);
  }
}

void TTTSFrame::LoadSampleTree(const QString& folder, bool isRoot) {
  m_treeLoading = true;
  QTreeWidgetItem* top = TreeItem(m_sampleTree.Top());
  // A root load throws away every item under the top, together with their map entries, before the
  // model is reloaded.
  if (isRoot) {
    for (QTreeWidgetItem* child : top->takeChildren()) delete child;
    m_items.clear();
    m_items.insert(&m_sampleTree.Top(), top);
  }
  std::string path = folder.toStdString();
  // A trailing slash is added when missing: "samples" becomes "samples/".
  if (!path.empty() && path.back() != '/') path += '/';
  m_sampleTree.LoadSampleTree(path, isRoot);
  SyncTree(top, m_sampleTree.Top());
  m_treeLoading = false;
  // The top is expanded after m_treeLoading is cleared, so item signals from here on are handled.
  if (isRoot) top->setExpanded(true);
}

void TTTSFrame::DemoTreeViewClick(QTreeWidgetItem* item) {
  TSampleNode* node = TreeNode(item);
  // Nothing to list without a root or a node, or for a document leaf.
  if (m_sampleTree.Root().empty() || !node || node->ImageIndex == kImageDocument) return;
  for (const auto& child : node->Children) {
    if (child->ImageIndex == kImageDocument) return;  // listed before
  }
  TMessagefrm* busy = Messagefrm();
  busy->ShowBusy(QStringLiteral("正在获取题库文件，请稍候......"));
  // The whole tree is then synced from the top, with m_treeLoading set so that the new items open
  // nothing.
  const bool found = m_sampleTree.ListDocuments(*node);
  m_treeLoading = true;
  SyncTree(TreeItem(m_sampleTree.Top()), m_sampleTree.Top());
  m_treeLoading = false;
  busy->HideBusy();
  // The folder opens only when ListDocuments reports that documents were found.
  if (found) item->setExpanded(true);
}

void TTTSFrame::DemoTreeViewChange(QTreeWidgetItem* item) {
  TSampleNode* node = TreeNode(item);
  // Only a document leaf opens anything; every selection gives the editor the focus.
  if (node && node->ImageIndex == kImageDocument) {
    StopReading();
    // Cancel in the save question keeps the document: the sample is not opened over it.
    if (ConfirmSave()) {
      // The editor is emptied and marked unmodified before the sample is opened.
      IE->SetDocumentHtml(QString());
      m_modified = false;
      const QString path = QString::fromStdString(m_sampleTree.DocumentPath(*node));
      if (!path.isEmpty() && QFileInfo(path).isFile()) {
        const bool opened = OpenDocument(path);
        // A sample is never saved over: the next save asks where to.
        m_currentFile.clear();
        m_sampleName.clear();
        if (opened) {
          m_sampleName = Q8(TSampleTree::RelativePath(*node));
          // Backslashes become slashes and the last character is dropped: "a\b\" becomes "a/b".
          m_sampleName.replace(QLatin1Char('\\'), QLatin1Char('/')).chop(1);
        }
        ShowFileInStatus();
      }
    }
  }
  IE->setFocus();
}

void TTTSFrame::DemoTreeViewDoubleClick(QTreeWidgetItem* item) {
  TSampleNode* node = TreeNode(item);
  // A folder's double click lists its documents, through DemoTreeViewClick, and then opens it when
  // it has children. The tree's own double-click expansion is turned off.
  if (!node || node->ImageIndex == kImageDocument) return;
  DemoTreeViewClick(item);
  if (item->childCount() > 0) item->setExpanded(true);
}

}  // namespace vqtts
