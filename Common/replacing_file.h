#pragma once
// Writes a new version of a file beside it and puts it in place only when it is complete, so a
// failed or interrupted save never costs the previous file.
//
// Nor does an interrupted save leave its half-written file behind: the new version is an
// unnamed file in the target's folder (O_TMPFILE), which vanishes with the process, and gets a
// name only when complete. Where the file system has no unnamed files it is a named one,
// "TARGET.saving-XXXXXX", held under a lock while in use; such files of a save that was killed
// are removed by the next save of the same target.

#include <string>

#include "Common/byte_stream.h"

namespace vqtts {

class TReplacingFile {
 public:
  TReplacingFile() = default;
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~TReplacingFile();

  // Creates the new file in target's folder. The finished file gets target's permissions
  // when target exists, else the usual ones for a new file (0666 less the umask).
  bool Open(const std::string& target);
  TStdioFile& Stream() { return m_stream; }
  // Flushes and syncs the new file and puts it in the target's place.
  bool Commit();
  // Drops the new file; the target stays as it was.
  void Abandon();

  const std::string& Target() const { return m_target; }
  // Why the last call failed, and its errno (ENOSPC: the disk is full).
  const std::string& Error() const { return m_error; }
  int ErrorNumber() const { return m_errorNumber; }

 private:
  bool Fail(const std::string& what);

  std::string m_target;
  std::string m_temporary;  // the named file's path; empty for an unnamed file
  bool m_open = false;
  TStdioFile m_stream;
  std::string m_error;
  int m_errorNumber = 0;
};

// Removes the named temporary files that saves of target left behind when they were killed:
// "TARGET.saving-" and six characters, not locked by a save under way, untouched for a while.
// Returns how many were removed.
int RemoveStaleSavingFiles(const std::string& target);

}  // namespace vqtts
