#pragma once
// TVQTTSAudiofrm: the clip editor. A modal window that records, imports and edits one clip of a
// script (a copy of its resource record) and plays it through the program's sound engine: a
// scrollable waveform with a cursor and a selection, delete, cut, copy, paste, amplify,
// silence, a piece of another clip ("插入", through a second instance used as a picker), WAV
// import and the music library. In "TextAudio" mode it also edits the clip's transcript on the
// editor page.
//
// The caller: SetMode, LoadClip, SetText (TextAudio), exec(); on QDialog::Accepted with
// Modified(), Record() and GetText() are what to take back. GUI thread only; the engine must
// outlive the window.

#include <cstdint>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "audio/clip_model.h"
#include "audio/ui/wave_view.h"
#include "audio/wave_columns.h"
#include "editor/ui/editor_call_handler.h"

namespace vqtts {

class TEditorView;
class TSound;

inline const QString kTextAudioMode = QStringLiteral("TextAudio");
inline const QString kInsertAudioMode = QStringLiteral("InsertAudio");
inline const QString kMusicAudioMode = QStringLiteral("MusicAudio");
// The MIME type of the clip clipboard format "VQTTS_WAV22K1C16B": bytes of system-format PCM.
inline constexpr const char* kClipMimeType = "application/x-vqtts-wav22k1c16b";
inline const QString kImportFilter = QStringLiteral("*.wav(22k16位单声道)|*.wav");

class TVQTTSAudiofrm : public QDialog, public TEditorCallHandler {
  Q_OBJECT

 public:
  TVQTTSAudiofrm(TSound& sound, QWidget* owner = nullptr);
  ~TVQTTSAudiofrm() override;

  // ---- What the caller uses ----
  // "TextAudio", "InsertAudio" or "MusicAudio": caption, panels, height, centred on the owner,
  // modified flag cleared.
  void SetMode(const QString& mode);
  QString Mode() const { return m_mode; }
  // A copy of the record; an MP3 clip is decoded. The whole view is rebuilt, cursor and
  // selection at 0. False when an MP3 clip could not be decoded (the clip is then empty).
  bool LoadClip(const ResLink_Struct& record);
  // The transcript (TextAudio): shown once the text pane's page has loaded.
  void SetText(const QString& html);
  // The transcript as edited: the text pane's document, or what SetText gave while the page
  // is not up.
  QString GetText();
  // Whether the text pane shows the transcript SetText gave.
  bool TextShown() const { return m_textShown; }
  bool Modified() const { return m_model.Modified(); }
  const ResLink_Struct& Record() const { return m_model.Record(); }
  // The music library: the data folder's SysRes/Music/, ending in '/'.
  void SetMusicFolder(const QString& folder) { m_musicFolder = folder; }
  QString MusicFolder() const { return m_musicFolder; }
  // The window "插入" takes a piece from (the program's second instance).
  void SetInsertPicker(TVQTTSAudiofrm* picker) { m_picker = picker; }
  TClipModel& Model() { return m_model; }
  const TWaveColumns& Columns() const { return m_columns; }
  bool SideOpen() const { return m_sideOpen; }
  void SetSideOpen(bool open);
  bool IsRecording() const;
  bool IsPlaying() const;
  // The view at its scroll position again, after the model was changed directly.
  void RedrawView();

  // ---- Commands (the buttons and keys) ----
  void DelBtnClick();
  void CutBtnClick();
  void CopyBtnClick();
  void PasteBtnClick();
  void VoiceBtnClick();
  void AudioBlankBtnClick();
  void InsertAudioBtnClick();
  void NewBtnClick();
  void OpenBtnClick();
  void RecSwitchBtnClick();
  void PlaySwitchBtnClick();
  void StopBtnClick();
  void OkBtnClick();
  // A double click on a music library file.
  void TreeViewDblClick(QTreeWidgetItem* item);
  // Rebuilds the music library tree from the folder.
  void LoadMusicTree();
  // The 20 ms position timer and the engine's end of data.
  void PositionTimerTick();
  void PlayEndMessage();

  // ---- The text pane's page ----
  QString OnEditorCall(const QString& type, const QString& content) override;

  // ---- Controls ----
  QWidget* TextPanel;
  TEditorView* IE = nullptr;  // made with the first "TextAudio"
  QMenu* PopupMenu;
  QWidget* WavePanel;
  QToolButton *RecSwitchBtn, *PlaySwitchBtn, *StopBtn, *OpenBtn, *NewBtn;
  QToolButton *CopyBtn, *CutBtn, *PasteBtn, *DelBtn, *InsertAudioBtn, *VoiceBtn, *AudioBlankBtn;
  QToolButton* SideSplitter;  // opens and closes the music library
  QWidget* MarkerBar;
  TClipMarker *PosImg, *SelStartImg, *SelEndImg;
  QWidget* ScrollBox;
  TWaveView* Image;
  QScrollBar* HorzScrollBar;
  QLabel* SelLenLabel;
  QLabel* ProgressLabel;
  QLabel* HintLabel;  // how to pick, in "InsertAudio"
  QPushButton* OkBtn;
  QLineEdit* PosKeyEdit;  // has the focus when the keys work on the waveform
  QWidget* TreePanel;
  QTreeWidget* TreeView;
  QTimer PositionTimer;
  QTimer LiveTimer;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  void done(int result) override;

 private:
  void BuildWavePanel();
  void BuildTreePanel();
  void BuildTextPane();
  QToolButton* AddButton(QWidget* parent, const QString& name, const QString& caption,
                         const QString& hint);

  // The transport as the model must see it.
  void SyncTransport();
  // The engine gets this window's clip, and playback is opened for it.
  void HandToEngine();
  // Playback opened for this window; its end of data comes back to PlayEndMessage.
  void OpenPlayback();
  // Frees the engine's copy before an edit rewrites the clip.
  void ReleaseEngineData();
  // After an edit: the play button and timer back to idle.
  void ResetPlayState();
  // The view after columns changed or the clip was replaced.
  void RebuildView();
  void UpdateScrollRange();
  void UpdateLabels();
  void PlaceMarkers();
  void MovePlayLine(double seconds, bool follow);
  void ScrollBy(int pixels);
  // Edits shared by the commands.
  bool DeleteSelection(std::vector<std::uint8_t>* clipboard);
  void Insert(const std::vector<std::uint8_t>& bytes);
  void AfterInsert(bool inserted, ByteRange_Struct range);
  void AfterEdit();
  void PutOnClipboard(const std::vector<std::uint8_t>& bytes);
  void StopRecordingToClip();
  // A WAV file as the whole clip; the clip stays as it was when the file is refused.
  void Import(const QString& path, ClipImport source);
  void FocusKeys();
  // Mouse on the waveform and the markers.
  void WavePress(QMouseEvent* event);
  void WaveMove(QMouseEvent* event);
  void WaveRelease(QMouseEvent* event);
  void MarkerPress(TClipMarker* marker, QMouseEvent* event);
  void MarkerMove(TClipMarker* marker, QMouseEvent* event);
  void MarkerRelease(TClipMarker* marker, QMouseEvent* event);
  // The waveform pixel under a point of another widget.
  int WaveX(QWidget* from, QPointF point) const;
  double SecondsAt(int x) const;
  bool HandleKey(QKeyEvent* event);
  // The text pane's menu and clipboard.
  void TextCommand(const QString& command, const QString& value = QString());
  void TextColor(const QString& command, const QString& caption, const QColor& initial);
  void CopyTextSelection(bool cut);
  void ApplyPendingText();

  TSound& m_sound;
  TClipModel m_model;
  TWaveColumns m_columns;
  QString m_mode;
  QString m_musicFolder;
  QString m_pendingText;
  bool m_textShown = false;
  QPointer<TVQTTSAudiofrm> m_picker;
  bool m_sideOpen = false;
  bool m_dragging = false;  // the mouse selects on the waveform
  int m_waveAreaHeight = 150;
  int m_treeWidth = 200;
  int m_playEpoch = 0;  // an end of data of an earlier playback is ignored
};

}  // namespace vqtts
