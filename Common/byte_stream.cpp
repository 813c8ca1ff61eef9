/*
 * Implements the two byte streams: an in-memory stream over a growable byte vector, and a stdio
 * FILE wrapper, both read and written at one current position. The file wrapper records whether
 * the last transfer was a read or a write. When the direction changes, it inserts the positioning
 * call that stdio needs. Seek, Close and Truncate reset that record. Files opened through Open are
 * owned and closed on destruction, while wrapped handles given as not owned are only flushed.
 */
#include "Common/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "Common/file_utils.h"

namespace vqtts {

std::int64_t TByteStream::Remaining() const {
  return std::max<std::int64_t>(0, Size() - Position());
}

bool TByteStream::WriteAll(std::string_view text) { return WriteAll(AsBytes(text)); }

// ---- TMemoryStream ----

TMemoryStream::TMemoryStream(std::string_view bytes) : m_data(bytes.begin(), bytes.end()) {}

std::size_t TMemoryStream::Read(std::span<std::uint8_t> into) {
  // A position past the end, which Seek allows, reads nothing instead of indexing beyond the
  // vector.
  if (m_position >= Size()) return 0;
  const auto available = static_cast<std::size_t>(Size() - m_position);
  const std::size_t count = std::min(available, into.size());
  if (count > 0) std::memcpy(into.data(), m_data.data() + m_position, count);
  m_position += static_cast<std::int64_t>(count);
  return count;
}

std::size_t TMemoryStream::Write(std::span<const std::uint8_t> from) {
  if (from.empty()) return 0;
  const auto end = static_cast<std::size_t>(m_position) + from.size();
  // Growing with resize zero-fills any gap left by a seek past the end: with 10 bytes and position
  // 16, a 4-byte write gives 20 bytes with bytes 10..15 zero.
  if (end > m_data.size()) m_data.resize(end);
  std::memcpy(m_data.data() + m_position, from.data(), from.size());
  m_position = static_cast<std::int64_t>(end);
  return from.size();
}

bool TMemoryStream::Seek(std::int64_t offset) {
  if (offset < 0) return false;
  m_position = offset;
  return true;
}

bool TMemoryStream::Truncate(std::int64_t size) {
  if (size < 0) return false;
  m_data.resize(static_cast<std::size_t>(size));
  m_position = std::min(m_position, size);
  return true;
}

// The view points into m_data, so a write that grows the vector may reallocate it, and Clear
// empties it, either way leaving the view dangling.
std::string_view TMemoryStream::View() const {
  return {reinterpret_cast<const char*>(m_data.data()), m_data.size()};
}

void TMemoryStream::Clear() {
  m_data.clear();
  m_position = 0;
}

// ---- TStdioFile ----

TStdioFile::TStdioFile(TStdioFile&& other) noexcept
    : m_file(std::exchange(other.m_file, nullptr)), m_owns(std::exchange(other.m_owns, false)) {}

// Closes the current file first so an owned handle is released, then leaves other empty so its
// destructor does nothing.
TStdioFile& TStdioFile::operator=(TStdioFile&& other) noexcept {
  if (this != &other) {
    Close();
    m_file = std::exchange(other.m_file, nullptr);
    m_owns = std::exchange(other.m_owns, false);
  }
  return *this;
}

TStdioFile::~TStdioFile() { Close(); }

bool TStdioFile::Open(const std::string& path, Mode mode, std::string* why) {
  // Closing first releases any file held before, even when the new open then fails.
  Close();
  if (mode == Mode::Create) {
    // "w+b" creates the file or cuts it to zero length, and allows reading back what was written.
    m_file = std::fopen(path.c_str(), "w+b");
    if (m_file == nullptr && why != nullptr) *why = std::string("cannot be created: ") + std::strerror(errno);
  } else {
    // Existing files are read only when regular: a device or a pipe could block or never end.
    const int fd = OpenRegularFile(path, mode == Mode::ReadWrite, why);
    if (fd >= 0) {
      // The fdopen mode has to agree with the O_RDONLY or O_RDWR flag of the descriptor; if fdopen
      // fails, no FILE owns the descriptor, so it is closed here.
      m_file = ::fdopen(fd, mode == Mode::Read ? "rb" : "r+b");
      if (m_file == nullptr) ::close(fd);
    }
  }
  // Only a file opened here is owned; any ownership flag given by the wrapping constructor is
  // replaced.
  m_owns = m_file != nullptr;
  return m_file != nullptr;
}

bool TStdioFile::Close() {
  if (m_file == nullptr) return true;
  bool ok = true;
  // An owned file is closed; a borrowed one is only flushed and forgotten, left open for its
  // owner.
  if (m_owns) {
    ok = std::fclose(m_file) == 0;
  } else {
    ok = std::fflush(m_file) == 0;
  }
  m_file = nullptr;
  m_owns = false;
  m_last = LastTransfer::None;
  return ok;
}

bool TStdioFile::Sync() {
  if (m_file == nullptr) return false;
  return std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0;
}

// C stdio needs a positioning call between a read and a following write (and the reverse).
void TStdioFile::Turn(LastTransfer next) {
  // Seeking to the current offset satisfies stdio's rule; nothing is done on the first transfer or
  // while the direction stays the same.
  if (m_last != LastTransfer::None && m_last != next) ::fseeko(m_file, ::ftello(m_file), SEEK_SET);
  m_last = next;
}

std::size_t TStdioFile::Read(std::span<std::uint8_t> into) {
  if (m_file == nullptr || into.empty()) return 0;
  Turn(LastTransfer::Read);
  return std::fread(into.data(), 1, into.size(), m_file);
}

std::size_t TStdioFile::Write(std::span<const std::uint8_t> from) {
  if (m_file == nullptr || from.empty()) return 0;
  Turn(LastTransfer::Write);
  return std::fwrite(from.data(), 1, from.size(), m_file);
}

bool TStdioFile::Seek(std::int64_t offset) {
  if (m_file == nullptr || offset < 0) return false;
  // The fseeko below is itself a positioning call, so the next transfer in either direction needs
  // no extra one.
  m_last = LastTransfer::None;
  return ::fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t TStdioFile::Position() const {
  if (m_file == nullptr) return 0;
  // ftello gives -1 when it fails, and that value is passed on.
  return ::ftello(m_file);
}

std::int64_t TStdioFile::Size() const {
  if (m_file == nullptr) return 0;
  // fstat sees only what reached the file; bytes still in the write buffer count too.
  if (m_last == LastTransfer::Write) std::fflush(m_file);
  struct stat info {};
  if (::fstat(::fileno(m_file), &info) != 0) return 0;
  return info.st_size;
}

bool TStdioFile::Truncate(std::int64_t size) {
  if (m_file == nullptr || size < 0) return false;
  const std::int64_t position = Position();
  // Buffered writes must reach the file before ftruncate, or a later flush would write them back
  // past the cut.
  if (std::fflush(m_file) != 0) return false;
  if (::ftruncate(::fileno(m_file), static_cast<off_t>(size)) != 0) return false;
  // Seek restores the old position clamped to the new size, and clears the last-transfer record.
  return Seek(std::min(position, size));
}

}  // namespace vqtts
