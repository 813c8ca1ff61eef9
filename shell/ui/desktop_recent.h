#pragma once
// The desktop's list of recently used files, shared by every program of the user: the XBEL file
// $XDG_DATA_HOME/recently-used.xbel that GTK and KDE programs read and write (the file
// choosers' "最近使用" place, the desktop's search). GUI thread only.

#include <QString>

namespace vqtts {

inline constexpr const char* kDesktopRecentFile = "recently-used.xbel";
// A larger file is left alone rather than read into memory whole.
inline constexpr qint64 kDesktopRecentLimit = 16 * 1024 * 1024;

struct DesktopRecentApp_Struct {
  QString Name;     // the program's name in the list ("VQTTS")
  QString Program;  // the program file the desktop starts on a file
};

// Records that app used path just now: its bookmark is added or refreshed (times, the app's
// count) and everything else in the file is kept. The file is replaced only by a complete new
// one. False with error set when the file cannot be read as XBEL (it is then left as it is), is
// larger than kDesktopRecentLimit, or cannot be written.
bool AddDesktopRecent(const QString& xbelPath, const QString& path, const QString& mimeType,
                      const DesktopRecentApp_Struct& app, QString& error);

// The MIME type the desktop knows path by: application/x-vqtts for documents, else what the
// desktop's MIME database says.
QString DesktopMimeType(const QString& path);

}  // namespace vqtts
