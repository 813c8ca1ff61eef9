#pragma once
// Word documents from Word-dialect HTML, through LibreOffice in the background (the desktop's
// stand-in for remote-controlling Word). Each conversion runs its own LibreOffice with a private
// profile folder, so a LibreOffice the user has open is not disturbed, and under a time limit.

#include <string>
#include <string_view>

namespace vqtts {

inline constexpr std::string_view kWordMissingText = "本电脑未正确安装Micrsoft WORD！";
inline constexpr std::string_view kWordFailedText = "WORD转化操作失败！";
inline constexpr int kWordDocumentFormat = 0;

struct TOfficeSettings {
  // The LibreOffice program: a name searched in PATH, or a path.
  std::string Program = "soffice";
  // How long one conversion may take before LibreOffice is stopped.
  int TimeLimitSeconds = 120;
};

// Whether the LibreOffice program can be found and run.
bool OfficeAvailable(const TOfficeSettings& settings = {});

// Converts source (HTML) into target in format (kWordDocumentFormat, the Word 97 format; no
// other is supported). The target is replaced only by a complete new file. False with error set
// to kWordMissingText when LibreOffice is not installed, or kWordFailedText when it failed or
// ran out of time.
bool WordSaveAs(const std::string& source, const std::string& target, int format,
                std::string& error, const TOfficeSettings& settings = {});

}  // namespace vqtts
