#pragma once
// Writes a new version of a file beside it and puts it in place only when it is complete, so a
// failed or interrupted save never costs the previous file.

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

  // Creates a temporary file in target's folder. The finished file gets target's permissions
  // when target exists, else the usual ones for a new file (0666 less the umask).
  bool Open(const std::string& target);
  TStdioFile& Stream() { return m_stream; }
  // Flushes and syncs the temporary file and renames it over the target.
  bool Commit();
  // Drops the temporary file; the target stays as it was.
  void Abandon();

  const std::string& Target() const { return m_target; }
  const std::string& TemporaryPath() const { return m_temporary; }
  // Why the last call failed, and its errno (ENOSPC: the disk is full).
  const std::string& Error() const { return m_error; }
  int ErrorNumber() const { return m_errorNumber; }

 private:
  bool Fail(const std::string& what);

  std::string m_target;
  std::string m_temporary;
  TStdioFile m_stream;
  std::string m_error;
  int m_errorNumber = 0;
};

}  // namespace vqtts
