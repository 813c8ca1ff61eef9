#pragma once
// The "音频导出" save dialog: where the recording goes, and a check box that also writes the
// timed listening script beside it (SRT, WebVTT or LRC). GUI thread only.

#include <QString>
#include <QWidget>

#include "audio/timed_script.h"

namespace vqtts {

// Empty when cancelled. format comes in as last chosen and goes out as chosen (None: the check
// box is off). Under a file dialog hook (tests) only the file is asked; format stays.
QString AskAudioExportTarget(QWidget* parent, const QString& preset, TimedScriptFormat& format);

// Options.ini's [Export] TimedScript: "srt", "vtt", "lrc" or nothing.
TimedScriptFormat LoadTimedScriptChoice(const QString& optionsFile);
void SaveTimedScriptChoice(const QString& optionsFile, TimedScriptFormat format);

}  // namespace vqtts
