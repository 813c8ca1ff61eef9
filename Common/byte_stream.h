#pragma once
// Seekable byte sinks and sources: a memory stream and a stdio file behind one interface,
// so every record primitive writes the same bytes to either.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vqtts {

class TByteStream {
 public:
  virtual ~TByteStream() = default;

  // Reads up to into.size() bytes at the position; returns how many came (0 at the end).
  virtual std::size_t Read(std::span<std::uint8_t> into) = 0;
  // Writes at the position, growing the stream as needed; returns how many bytes were written.
  virtual std::size_t Write(std::span<const std::uint8_t> from) = 0;
  // Moves to an absolute byte offset; offsets past the end are allowed (a later write fills
  // the gap with zeros). False for a negative offset or when the medium refuses.
  virtual bool Seek(std::int64_t offset) = 0;
  virtual std::int64_t Position() const = 0;
  virtual std::int64_t Size() const = 0;
  // Cuts or extends the stream to size bytes; the position is clamped to the new size.
  virtual bool Truncate(std::int64_t size) = 0;

  // Bytes between the position and the end (0 when positioned past the end).
  std::int64_t Remaining() const;
  bool ReadExact(std::span<std::uint8_t> into) { return Read(into) == into.size(); }
  bool WriteAll(std::span<const std::uint8_t> from) { return Write(from) == from.size(); }
  bool WriteAll(std::string_view text);
  bool SeekToEnd() { return Seek(Size()); }
};

// A growable in-memory stream.
class TMemoryStream final : public TByteStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> bytes) : m_data(std::move(bytes)) {}
  explicit TMemoryStream(std::string_view bytes);

  std::size_t Read(std::span<std::uint8_t> into) override;
  std::size_t Write(std::span<const std::uint8_t> from) override;
  bool Seek(std::int64_t offset) override;
  std::int64_t Position() const override { return m_position; }
  std::int64_t Size() const override { return static_cast<std::int64_t>(m_data.size()); }
  bool Truncate(std::int64_t size) override;

  const std::vector<std::uint8_t>& Data() const { return m_data; }
  std::vector<std::uint8_t>& Data() { return m_data; }
  std::string_view View() const;
  void Clear();

 private:
  std::vector<std::uint8_t> m_data;
  std::int64_t m_position = 0;
};

// A stdio file opened in binary mode; closes it when destroyed if it owns it.
class TStdioFile final : public TByteStream {
 public:
  enum class Mode {
    Read,       // existing file, read only
    ReadWrite,  // existing file, read and write
    Create,     // new or emptied file, read and write
  };

  TStdioFile() = default;
  // Wraps an open FILE*; takes ownership when owns is true.
  TStdioFile(std::FILE* file, bool owns) : m_file(file), m_owns(owns) {}
  TStdioFile(const TStdioFile&) = delete;
  TStdioFile& operator=(const TStdioFile&) = delete;
  TStdioFile(TStdioFile&& other) noexcept;
  TStdioFile& operator=(TStdioFile&& other) noexcept;
  ~TStdioFile() override;

  // Opens path in the given mode; false (and closed) when the file cannot be opened, with why
  // saying so in a few words when given. Read and ReadWrite take only a regular file (see
  // OpenRegularFile).
  bool Open(const std::string& path, Mode mode, std::string* why = nullptr);
  // Flushes and closes; false when buffered bytes could not be written.
  bool Close();
  bool IsOpen() const { return m_file != nullptr; }
  std::FILE* Handle() const { return m_file; }
  // Pushes buffered bytes to the file and the file to the disk.
  bool Sync();

  std::size_t Read(std::span<std::uint8_t> into) override;
  std::size_t Write(std::span<const std::uint8_t> from) override;
  bool Seek(std::int64_t offset) override;
  std::int64_t Position() const override;
  std::int64_t Size() const override;
  bool Truncate(std::int64_t size) override;

 private:
  enum class LastTransfer { None, Read, Write };
  void Turn(LastTransfer next);

  std::FILE* m_file = nullptr;
  bool m_owns = false;
  LastTransfer m_last = LastTransfer::None;
};

inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace vqtts
