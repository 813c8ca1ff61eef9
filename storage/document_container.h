#pragma once
// The document container TVQTTSRes: the resources (clips, music, pictures) a script shows, and the
// document file (".vqtts") and private clipboard payload that carry a script with them. The byte
// layout is drawn in storage/FORMATS.md.
//
// The editor never holds resource bytes; its clip icons and pictures carry resource numbers that
// refer to the records here. Every operation returns false instead of throwing and leaves the reason
// in LastError. One container per editor frame; not thread-safe.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Common/byte_stream.h"
#include "Common/date_time.h"
#include "Common/object_list.h"
#include "Common/record_io.h"

namespace vqtts {

inline constexpr std::string_view kDocumentTag = "VQTTS***********";
// Encoding names of resources.
inline constexpr std::string_view kClipPcm = "WAV22K1C16B";  // raw PCM (so is an empty name)
inline constexpr std::string_view kClipMp3 = "MP322K1C16B";
inline constexpr std::string_view kPictureBmp = "BmpImg";
inline constexpr std::string_view kPictureGif = "GifImg";
inline constexpr std::string_view kPictureJpg = "JpgImg";

// One embedded resource.
struct ResLink_Struct {
  ResLink_Struct() { Reset(); }

  std::string Text1;       // reserved, always empty
  std::string Text2;       // reserved, always empty
  std::int32_t ResId = 0;  // at least 1 once in a container, unique there
  std::string Text3;       // reserved, always empty
  std::string EncodeName;  // clip or picture encoding, see above
  TDateTime Created = 0;
  std::vector<std::uint8_t> Data;  // clip samples or picture file bytes

  // Texts empty, id 0, created now, no data.
  void Reset();
};

// Copies every field; the data is duplicated.
void CopyResource(const ResLink_Struct& source, ResLink_Struct& target);

class TVQTTSRes : public FileCommonHead_Struct {
 public:
  // Pass phrases from the program's settings.
  TVQTTSRes();
  TVQTTSRes(std::string documentPassPhrase, std::string streamPassPhrase);
  TVQTTSRes(const TVQTTSRes&) = delete;
  TVQTTSRes& operator=(const TVQTTSRes&) = delete;
  // Deletes every scratch file that still exists.
  ~TVQTTSRes();

  // Takes the resource; its id becomes 1 + the largest id held (1 when empty). Returns the id.
  int AddResource(std::unique_ptr<ResLink_Struct> resource);
  // Takes the resource under the given id (at least 1); false when that id is taken.
  bool PutResource(std::unique_ptr<ResLink_Struct> resource, int id);
  ResLink_Struct* FindResource(int id) const;
  bool HasResource(int id) const;
  void ClearResources();
  const ObjectList<ResLink_Struct>& Resources() const { return m_resources; }

  // Remembers a picture file written for the editor, to delete it with the container.
  void AddScratchFile(std::string path);
  const std::vector<std::string>& ScratchFiles() const { return m_scratchFiles; }

  // Writes the document (head to end mark, no trailer) for editor HTML html. Resources the HTML
  // does not reference are left out of the stream (they stay in memory).
  bool SaveToStream(std::u16string_view html, TByteStream& stream, bool setVersion);
  // Reads a document. Without merge the container's resources are replaced; with merge the read
  // ones are added after them. Resources are renumbered in reference order and html receives the
  // editor HTML, cleaned of anything that could run script. imageFolder holds audio.gif and
  // music.gif; pictures are written to scratchFolder. Both are native folders ending in '/'.
  // When a resource record is damaged the HTML is still given, and the result is false.
  bool LoadFromStream(TByteStream& stream, bool merge, const std::string& imageFolder,
                      const std::string& scratchFolder, std::u16string& html);

  // The document file with its version trailer. The file is written beside the target and replaces
  // it only when complete, so a failed save keeps the previous file; the save count goes on from the
  // old file's trailer.
  bool SaveToFile(std::u16string_view html, const std::string& path);
  bool LoadFromFile(const std::string& path, const std::string& imageFolder,
                    const std::string& scratchFolder, std::u16string& html);

  // The private clipboard payload: a fragment with the resources it references, and its paste,
  // which adds the resources after the existing ones and rewrites the fragment's numbers.
  bool CopyPayload(std::u16string_view fragment, std::vector<std::uint8_t>& payload);
  bool PastePayload(std::span<const std::uint8_t> payload, const std::string& imageFolder,
                    const std::string& scratchFolder, std::u16string& fragment);

  // A picture (BMP, GIF or JPEG file bytes) added as a resource and written to the scratch folder;
  // html is the editor element that shows it. encodeName is kPictureBmp, kPictureGif or kPictureJpg.
  bool AddPicture(std::vector<std::uint8_t> bytes, std::string_view encodeName,
                  const std::string& scratchFolder, std::u16string& html);

  EnCryptHead_Struct CipherHead;  // its key bytes make the working key of the record strings
  std::string LastError;

 private:
  bool Fail(std::string why);
  // Writes a picture resource to a new scratch file and gives the editor element for it.
  bool PictureElement(const ResLink_Struct& resource, std::u16string_view kind,
                      std::u16string_view number, const std::string& scratchFolder,
                      std::u16string& element);
  std::u16string StoredToEditorHtml(std::u16string_view stored, const std::string& imageFolder,
                                    const std::string& scratchFolder);

  std::string m_documentPassPhrase;
  std::string m_streamPassPhrase;
  ObjectList<ResLink_Struct> m_resources{true};
  std::vector<std::string> m_scratchFiles;
};

// The largest script a document may hold, in bytes of UTF-16: 8 Mi characters, hundreds of
// times a long script, so that everything made of a script (its parsed tree, its chunks, its
// test paper) stays within a few hundred MB.
inline constexpr std::int64_t kMaxDocumentHtmlBytes = 16ll << 20;

}  // namespace vqtts
