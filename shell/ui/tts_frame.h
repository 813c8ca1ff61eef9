#pragma once
// TTTSFrame: the authoring surface that fills the main window. It holds the tool bar with its
// menus, the editor page, the sample library in the side bar, the side browser, the place of the
// clip player, the speech settings and its own status bar, and it owns the document's resource
// container and the read-aloud (tts_frame_read_aloud.cpp, the bottom panel in
// tts_frame_speech_panel.cpp). Here live
// the document commands: open, save, the batch upgrade of old files, clear, the clipboard with
// resources, the modified flag and the save question; the mark, clip, picture and style
// commands (tts_frame_marks.cpp) and the tools: new window, help, dialogue recognition, clip
// compression, the test paper and the audio export (tts_frame_tools.cpp). GUI thread only.

#include <chrono>
#include <functional>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QString>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVector>
#include <QWidget>

#include "audio/timed_script.h"
#include "editor/dialogue.h"
#include "editor/ui/editor_call_handler.h"
#include "editor/ui/editor_view.h"
#include "shell/ui/change_flag.h"
#include "speech/segmenter.h"
#include "speech/speech_state.h"
#include "storage/document_container.h"
#include "storage/sample_library.h"

class QGroupBox;
class QWebEngineView;

namespace vqtts {

class TFrameReadAloud;
class TReadAloud;
class TDurationsfrm;
class TSoundPlayPanelFrame;
class TVQTTSAudiofrm;

inline const QString kViewModeApp = QStringLiteral("App");
inline const QString kViewModeDoc = QStringLiteral("Doc");
inline const QString kViewModeEmbed = QStringLiteral("Embed");

// The open and save dialogs' filter.
inline const QString kDocumentFilter = QStringLiteral("*.vqtts|*.vqtts|*.txt|*.txt|*.*|*.*");
inline const QString kPictureFilter = QStringLiteral(
    "All (*.gif;*.jpg;*.jpeg;*.bmp)|*.gif;*.jpg;*.jpeg;*.bmp|GIF Image (*.gif)|*.gif|"
    "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp");
inline const QString kPaperFilter = QStringLiteral("*.doc|*.doc|*.htm|*.htm");
// The help document in the program folder.
inline const QString kHelpDocumentName = QStringLiteral("青禾TTS使用说明.doc");
inline const QString kPlaceCursorFirst = QStringLiteral("请先定位光标！");
inline const QString kFileReadFailed = QStringLiteral("文件读取失败！");

// The desktop's keys for a standard command, or fallback where the desktop names none (some
// have no "save as" or "quit" key).
QList<QKeySequence> StandardKeys(QKeySequence::StandardKey key, const QKeySequence& fallback);

class TTTSFrame : public QWidget, public TEditorCallHandler {
  Q_OBJECT

 public:
  explicit TTTSFrame(QWidget* parent = nullptr);
  ~TTTSFrame() override;

  // ---- Folders (the main window sets them) ----
  // The data folder's SysRes/ (clip icons) and Temp/ (pictures shown in the editor); both end
  // in '/'.
  void SetSysResPath(const QString& folder) { m_sysResPath = folder; }
  void SetTempPath(const QString& folder) { m_tempPath = folder; }
  QString SysResPath() const { return m_sysResPath; }
  QString TempPath() const { return m_tempPath; }
  // The side browser's page, a local file shipped with the program. Set before SetViewMode.
  void SetInfoPage(const QUrl& page) { m_infoPage = page; }
  // The program file (New starts it again) and its folder (the help document).
  void SetProgramPath(const QString& path) { m_programPath = path; }
  void SetProgramFolder(const QString& folder) { m_programFolder = folder; }

  // ---- Display ----
  // "App": sample side bar open, side browser opened once its page has arrived. "Doc": both
  // closed. "Embed": both hidden, the OK button shown.
  void SetViewMode(const QString& mode);
  QString ViewMode() const { return m_viewMode; }
  bool SideBarOpen() const;
  bool SideBrowserOpen() const;
  bool SideBrowserVisible() const;

  // ---- Documents ----
  // Opens path once the editor page has loaded (at once when it already has).
  void SetPendingDocument(const QString& path);
  // The open routine: the document, or an old plain-text script after asking. True when the
  // editor shows the file.
  bool OpenDocument(const QString& path);
  // Saves to path in the document format. False after telling the user why.
  bool SaveDocumentTo(const QString& path);
  // Asks about unsaved changes: true when the caller may go on (saved, or not wanted).
  bool ConfirmSave();
  // The file name and folder (or the sample) in the status bar; tells DocumentStateChanged.
  void ShowFileInStatus();
  bool Modified() const { return m_modified; }
  void SetModified(bool modified) { m_modified = modified; }
  QString CurrentFileName() const { return m_currentFile; }
  void SetCurrentFileName(const QString& path) { m_currentFile = path; }
  // The sample shown, relative to the library ("01 短对话/车站问路.vqtts"), while it has no file
  // name of its own; empty otherwise.
  QString SampleName() const { return m_sampleName; }
  TVQTTSRes& Resources() { return *m_resources; }

  // ---- Commands ----
  void OpenBtnClick();
  void SaveBtnClick();
  void UpdateFileBtnClick();
  void ClearBtnClick();
  void CutClick();
  void CopyClick();
  void PasteClick();
  void NewBtnClick();
  void HelpBtnClick();

  // ---- Marks, clips and pictures (tts_frame_marks.cpp) ----
  // Wraps the selection in the marks open and close (keywords; HTML as it stands when bare),
  // keeping line breaks and spaces at its edges outside. Tells the user when a selection is
  // needed and missing, or when the editor has no insertion point. Sets the modified flag.
  void InsertMark(const QString& open, const QString& close, bool bare);
  // A mark command of the tool bar or its menus: keyword and its closing mark.
  void MarkCommand(const QString& keyword);
  void MaleBtnClick() { MarkCommand(QStringLiteral("男")); }
  void FemaleBtnClick() { MarkCommand(QStringLiteral("女")); }
  // The pause prompt, then the pause mark.
  void SilenceBtnClick();
  float LastPauseSeconds() const { return m_lastPauseSeconds; }
  // The repeat dialog, then the repeat mark around the selection.
  void RepeatBtnClick();
  // A new empty clip and the original-sound mark around the selection.
  void AudioBtnClick();
  // A new empty clip's music icon at the cursor.
  void MusicBtnClick();
  // The picture dialog, then InsertPictureFile.
  void InsertImgBtnClick();
  // A BMP, GIF or JPEG file as a new picture resource, shown at the cursor. False after telling
  // the user when the file cannot be read.
  bool InsertPictureFile(const QString& path);

  // ---- Styles and undo (tts_frame_marks.cpp) ----
  // The engine's editing command on the selection; sets the modified flag.
  void StyleCommand(const QString& command, const QString& value = QString());
  void FontColorClick();
  void BackColorClick();
  void UndoClick();
  void RedoClick();

  // ---- Tools (tts_frame_tools.cpp) ----
  // M/W dialogue recognition over the whole document.
  void MWRecognizeClick();
  // Every WAV clip of the document made MP3, after asking.
  void EncodeWAVResBtnClick();
  // The test paper: paper, answers and listening script as a Word document or web page.
  void PaperExportClick();
  // The whole script as one WAV or MP3 file, rendered with the frame's speech state.
  void SpeakToWavBtnClick();
  // True while the audio export runs: the window must stay open meanwhile.
  bool Busy() const { return m_exporting; }
  // Whether the export also writes the timed listening script, and as what (the export
  // dialog's check box, remembered in Options.ini).
  TimedScriptFormat ExportTimedScript() const;
  void SetExportTimedScript(TimedScriptFormat format);

  // ---- Durations (tts_frame_duration.cpp) ----
  // "时长" (Tools menu, status bar): the recording's length in total and per section, rendered
  // as the export renders it without writing audio, shown in its window and in the status bar.
  void DurationClick();
  TDurationsfrm* Durationsfrm();

  // ---- Reading aloud (tts_frame_read_aloud.cpp, tts_frame_speech_panel.cpp) ----
  // The speak button pressed ("朗读" starts reading from the cursor or the selection, "停止"
  // stops it). Also its keyboard shortcut.
  void SpeakBtnPress();
  // Caption "朗读" and the engine purged (the panel's play button does this through the reader).
  void StopSpeaking();
  // Leaves reading at any point: speech, the pause countdown and the clip stop, and nothing more
  // is read. Clear, OK, closing, opening another document and the export do this.
  void StopReading();
  bool Reading() const;
  // The sequencer, made at the first reading; nullptr before.
  TReadAloud* ReadAloud();
  // When the engine raised the spoken-word events being followed now (for measurements).
  std::chrono::steady_clock::time_point WordEventsRaisedAt() const;
  void SetSpeakCaption(const QString& caption);
  // The status bar's first panel: voices a voice mark asks for and the machine lacks.
  void SetSpeechStatus(const QString& text);

  // ---- Speech ----
  // The frame's speech state, made and initialised soon after the frame (the data folder holds
  // Voices.ini), or at its first use when that comes earlier. The factory gives its sound
  // device; set it before.
  TSpeechState& Speech();
  void SetSpeechDeviceFactory(SpeechDeviceFactory factory) {
    m_speechDeviceFactory = std::move(factory);
  }
  void SetDataFolder(const QString& folder) { m_dataFolder = folder; }

  // ---- Clipboard with resources ----
  // The selection with the resources it references as "VQTTSRes", and its text. False (the
  // clipboard untouched) when nothing is selected or the selection cannot be read.
  bool CopyWithResources();
  // The same for a selection's HTML the page handed over.
  bool CopyHtmlWithResources(const QString& html);
  // Inserts the clipboard's "VQTTSRes" or picture with new resources, or its rich text cleaned
  // to what a script holds. False when the clipboard holds none of them (the engine's own paste
  // then runs).
  bool PasteWithResources();

  // ---- Sample library ----
  void LoadSampleTree(const QString& folder, bool isRoot);
  TSampleTree& SampleTree() { return m_sampleTree; }
  QTreeWidgetItem* TreeItem(const TSampleNode& node) const;
  TSampleNode* TreeNode(QTreeWidgetItem* item) const;
  void DemoTreeViewClick(QTreeWidgetItem* item);
  void DemoTreeViewChange(QTreeWidgetItem* item);
  // A double click opens a folder (lists its documents and expands it).
  void DemoTreeViewDoubleClick(QTreeWidgetItem* item);
  // The widths the side bar and the side browser take when open, in pixels.
  int SideBarWidth() const { return m_sideWidth; }
  int SideBrowserWidth() const { return m_adWidth; }
  void SetPaneWidths(int sideBar, int sideBrowser);

  // ---- Diagnostics ----
  // A line for the hidden diagnostic list (DebugMemo), passed on to the hook when set.
  void AddDiagnostic(const QString& line);
  void SetDiagnosticHook(std::function<void(const QString&)> hook) {
    m_diagnosticHook = std::move(hook);
  }

  // ---- The page's calls ----
  // "JudgeRange" is answered by the reading in progress; without one every range is skipped.
  QString OnEditorCall(const QString& type, const QString& content) override;
  // A double-clicked clip icon ("Music" or "Audio" and its resource number): the clip, and for
  // "Audio" the transcript of its original-sound mark, in the clip editor, opened once the
  // page's call has returned; what it confirms with a change goes back into the document
  // (tts_frame_clips.cpp).
  void EditMusicClip(const QString& content);
  void EditAudioClip(const QString& content);

  // ---- Controls ----
  QToolBar* ToolBar;
  QToolButton *NewBtn, *OpenBtn, *SaveBtn, *ClearBtn, *HelpBtn;
  QToolButton *MaleBtn, *FemaleBtn, *InsertImgBtn, *SilenceBtn, *AudioBtn;
  QToolButton *MusicBtn, *RepeatBtn, *QueMarkBtn, *SpecialMark;
  QToolButton *PaperExport, *SpeakToWavBtn;
  QToolButton* UpdateFileBtn;  // hidden; Ctrl+Shift+U
  QMenu *MaleMenu, *FemaleMenu, *QueMarkMenu, *SpecialMarkMenu, *PopupMenu;
  QAction *CutItem, *CopyItem, *PasteItem;
  QAction *RemoveStyleItem, *BackColorItem, *FontColorItem;
  QAction* FontSizeItems[5];
  QAction *BoldItem, *ItalicItem, *UnderlineItem;
  QAction *UndoItem, *RedoItem, *MWItem, *EncodeWAVResBtn;
  // The document commands with their standard keys, for the window's menus (tts_frame_actions.cpp);
  // the editing items above get theirs there too.
  QAction *NewItem, *OpenItem, *SaveItem, *SaveAsItem, *UpdateFileItem, *HelpItem;
  TEditorView* IE;
  QWebEngineView* ADIE;
  QSplitter* MainSplitter;  // side bar (SideSplitter) | editor | side browser (AdSplitter)
  QWidget* SideBar;
  QGroupBox* LSDEMOGroup;
  QTreeWidget* DemoTreeView;
  QWidget* BottomPanel;
  QGroupBox* TTSGroup;
  QComboBox* SpeakerCombo;
  QSlider* SpeedBar;   // -10..10
  QSlider* VolumeBar;  // 0..100
  QCheckBox* ReadPosCheck;
  QPushButton* SpeakBtn;
  QGroupBox* SoundGroup;
  // The clip player in SoundGroup; nullptr when the program has no sound engine.
  TSoundPlayPanelFrame* PlayPanel = nullptr;
  QPushButton* OkBtn;
  QPlainTextEdit* DebugMemo;
  QStatusBar* StatusBar;
  QLabel* StatusPanel0;
  QLabel* StatusPanel1;
  QToolButton* DurationBtn;  // status bar: "时长", then the last length found
  QAction* DurationItem;     // Tools menu

 protected:
  void showEvent(QShowEvent* event) override;

 signals:
  // The OK button (visible in "Embed" only).
  void OkClicked();
  // The editor shows path (opened or upgraded); milliseconds the open routine took.
  void DocumentOpened(const QString& path, qint64 milliseconds);
  // The document was saved to path.
  void DocumentSaved(const QString& path);
  // The file name, the sample or the modified flag changed.
  void DocumentStateChanged();
  // The voice list is filled and the controls drive the engine.
  void SpeechStarted();
  // Reading aloud: a chunk starts (kind: 0 speech, -1 pause, > 0 the clip's resource), a spoken
  // word was looked for in the page (selected, or not found), the reading is over.
  void ChunkStarted(int index, int kind, const QString& text);
  void WordFollowed(const QString& word, bool selected);
  void ReadingEnded();

 private:
  void BuildToolBar();
  void BuildPopupMenu();
  void BuildSideBar();
  void BuildActions();
  // TTSGroup, SpeakBtn and SoundGroup with the play panel (tts_frame_speech_panel.cpp).
  void BuildSpeechPanel();
  // The voice list and the engine's rate and volume from the controls, once speech is up.
  void StartSpeech();
  TFrameReadAloud& ReadAloudState();
  // Stops reading and lets the sequencer go: it holds the resources, which are about to change.
  void EndReadAloud();
  QToolButton* AddToolButton(const QString& name, const QString& caption, const QIcon& icon,
                             QMenu* menu = nullptr);
  void SetPane(int index, bool visible, bool open);
  void ApplyPanes();
  void NavigateSideBrowser();
  void SideBrowserLoaded(bool ok);
  void SyncTree(QTreeWidgetItem* item, TSampleNode& node);
  void UpdateItemImage(QTreeWidgetItem* item, const TSampleNode& node);
  void ShowMessage(const QString& text);
  std::string ImageFolder() const;
  std::string ScratchFolder() const;
  void ConnectCommands();
  // The clip icon of a new empty clip resource ("Audio" or "Music").
  QString NewClipIcon(const QString& kind);
  // The browser's document for a style command; false (nothing done) without one.
  bool HasEditorDocument();
  // The document's HTML for saving or rendering; false, with "获取文档失败！" shown, when the
  // page does not give it (what little came would replace the teacher's file with nothing).
  bool DocumentHtmlOrTell(QString& html);
  // The clip editor for a clip icon's call and the clip's number; null (with a diagnostic) when
  // there is no editor or no such clip.
  TVQTTSAudiofrm* ClipEditorFor(const QString& kind, const QString& content, int& id);
  void StopForClipEditor();
  // Removes the selection (the end of a cut) without waiting for the page.
  void RemoveSelection();
  // Opens a folder with the desktop's file manager; a failure only goes to the diagnostics.
  void ShowFolder(const QString& folder);

  std::unique_ptr<TVQTTSRes> m_resources;
  TSampleTree m_sampleTree;
  QHash<const TSampleNode*, QTreeWidgetItem*> m_items;
  QVector<QIcon> m_treeImages;
  bool m_treeLoading = false;

  QString m_sysResPath;
  QString m_tempPath;
  QUrl m_infoPage;
  QUrl m_sideBrowserUrl;  // what the side browser was sent to
  bool m_sideBrowserWaits = false;
  QString m_viewMode;
  QString m_currentFile;
  QString m_sampleName;
  TChangeFlag m_modified{[this] { emit DocumentStateChanged(); }};
  float m_lastPauseSeconds = 1.0f;
  QString m_programPath;
  QString m_programFolder;
  TMarkTransList m_speakerRules;
  QString m_dataFolder;
  SpeechDeviceFactory m_speechDeviceFactory;
  std::unique_ptr<TSpeechPrompter> m_speechPrompter;
  std::unique_ptr<TSpeechState> m_speech;
  bool m_speechStarted = false;
  std::unique_ptr<TFrameReadAloud> m_readAloud;
  // The script's play chunks; the export leaves them filled, the read-aloud rebuilds them.
  TPlayChunkList m_playChunks;
  bool m_exporting = false;
  TDurationsfrm* m_durations = nullptr;
  bool m_paneVisible[3] = {true, true, true};
  bool m_paneOpen[3] = {true, true, false};
  bool m_panesShown = false;
  int m_sideWidth = 230;
  int m_adWidth = 230;
  std::function<void(const QString&)> m_diagnosticHook;
};

}  // namespace vqtts
