/*
 * Keeps a document's resources in memory, keyed by the decimal text of their ids, and carries a
 * script with them through a byte stream. SaveToStream turns editor HTML into stored elements,
 * then writes an encrypted compression record, the bzip2-compressed UTF-16 script and the
 * resources that script names. LoadFromStream reads all of that back, renumbers the resources
 * after those already held and turns the stored elements into editor HTML. The file and clipboard
 * operations wrap these two; AddPicture adds a resource and writes it out the way a loaded picture
 * is. Picture resources reach the editor as scratch files, whose paths the container keeps and
 * deletes when it is destroyed.
 */
#include "storage/document_container.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>

#include "Common/file_utils.h"
#include "Common/settings.h"
#include "Common/text_codec.h"
#include "Common/typed_value.h"
#include "storage/compressed_stream.h"
#include "storage/html_elements.h"
#include "storage/html_sanitizer.h"

namespace vqtts {
namespace {

constexpr float kDocumentVersion = 1.0f;
// Level 4 falls in the bzip2 range of CompressStream. Save and load must use the same level, since
// decompression is told the level rather than reading it from the bytes.
constexpr int kScriptLevel = 4;

std::u16string Utf16(std::string_view utf8) {
  std::u16string text;
  Utf8ToUtf16(utf8, text);
  return text;
}

// Widens the ASCII digits (and sign) of n, e.g. 42 gives u"42". It is used both to compare ids
// with the ResId text found in stored HTML and to write new ids.
std::u16string Decimal(int n) {
  const std::string digits = std::to_string(n);
  return {digits.begin(), digits.end()};
}

std::string Utf8(std::u16string_view text) {
  std::string utf8;
  Utf16ToUtf8(text, utf8);
  return utf8;
}

// Appends '/' unless it is already there, so folder plus file name forms a path; an empty folder
// becomes "/".
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The field order must stay the same as in ReadResource. Data longer than INT32_MAX bytes fails
// before anything is written, since its length is stored as a 32-bit dword.
bool WriteResource(TByteStream& s, const ResLink_Struct& r, const RecordCipher_Struct& cipher) {
  if (r.Data.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  return WriteRecordString(s, r.Text1, false, cipher) &&
         WriteRecordString(s, r.Text2, false, cipher) && WriteTaggedInt(s, r.ResId) &&
         WriteRecordString(s, r.Text3, false, cipher) &&
         WriteRecordString(s, r.EncodeName, false, cipher) && WriteTaggedTime(s, r.Created) &&
         WriteTaggedDword(s, static_cast<std::int32_t>(r.Data.size())) && s.WriteAll(r.Data);
}

// Reads the fields in WriteResource's order. The length is checked against the bytes left in the
// stream before the buffer is sized, so a damaged length cannot make it allocate more than the
// stream could fill.
bool ReadResource(TByteStream& s, ResLink_Struct& r, const RecordCipher_Struct& cipher) {
  std::int32_t length = 0;
  if (!ReadRecordString(s, r.Text1, cipher) || !ReadRecordString(s, r.Text2, cipher) ||
      !ReadTaggedInt(s, r.ResId) || !ReadRecordString(s, r.Text3, cipher) ||
      !ReadRecordString(s, r.EncodeName, cipher) || !ReadTaggedTime(s, r.Created) ||
      !ReadTaggedDword(s, length) || length < 0 || length > s.Remaining()) {
    return false;
  }
  r.Data.resize(static_cast<std::size_t>(length));
  return s.ReadExact(r.Data);
}

}  // namespace

void ResLink_Struct::Reset() {
  Text1.clear();
  Text2.clear();
  ResId = 0;
  Text3.clear();
  EncodeName.clear();
  Created = NowDateTime();
  Data.clear();
}

// Returns at once on a self-copy; otherwise the target's old data buffer is released before the
// copy.
void CopyResource(const ResLink_Struct& source, ResLink_Struct& target) {
  if (&source == &target) return;
  target.Data.clear();
  target.Data.shrink_to_fit();
  target.Text1 = source.Text1;
  target.Text2 = source.Text2;
  target.ResId = source.ResId;
  target.Text3 = source.Text3;
  target.EncodeName = source.EncodeName;
  target.Created = source.Created;
  target.Data = source.Data;
}

TVQTTSRes::TVQTTSRes()
    : TVQTTSRes(ProgramPassPhrases().Document, ProgramPassPhrases().DocumentStream) {}

TVQTTSRes::TVQTTSRes(std::string documentPassPhrase, std::string streamPassPhrase)
    : FileCommonHead_Struct(std::string(kDocumentTag), kDocumentVersion),
      m_documentPassPhrase(std::move(documentPassPhrase)),
      m_streamPassPhrase(std::move(streamPassPhrase)) {
  // Gives a fresh container a key. SaveToStream replaces it on every save, and LoadFromStream
  // takes the one it reads.
  CipherHead.KeyBytes = RandomKeyBytes();
}

TVQTTSRes::~TVQTTSRes() {
  for (const std::string& path : m_scratchFiles) {
    if (FileExists(path)) std::remove(path.c_str());
  }
}

// Always returns false, so callers can write return Fail(...).
bool TVQTTSRes::Fail(std::string why) {
  LastError = std::move(why);
  return false;
}

// The new id is one more than the largest held, found by scanning every resource; e.g. ids 1 and 3
// held gives 4. Gaps are never filled.
int TVQTTSRes::AddResource(std::unique_ptr<ResLink_Struct> resource) {
  int largest = 0;
  for (int i = 0; i < m_resources.Count(); ++i) {
    largest = std::max(largest, m_resources.Item(i)->ResId);
  }
  resource->ResId = largest + 1;
  std::string key = std::to_string(resource->ResId);
  m_resources.Add(std::move(key), std::move(resource));
  return largest + 1;
}

bool TVQTTSRes::PutResource(std::unique_ptr<ResLink_Struct> resource, int id) {
  if (id < 1 || HasResource(id)) return false;
  resource->ResId = id;
  m_resources.Add(std::to_string(id), std::move(resource));
  return true;
}

// Resources are keyed by the decimal text of their id, so the lookup builds that key; found stays
// null when the id is absent.
ResLink_Struct* TVQTTSRes::FindResource(int id) const {
  ResLink_Struct* found = nullptr;
  m_resources.IndexOf(std::to_string(id), found);
  return found;
}

bool TVQTTSRes::HasResource(int id) const { return FindResource(id) != nullptr; }

void TVQTTSRes::ClearResources() { m_resources.Clear(); }

void TVQTTSRes::AddScratchFile(std::string path) { m_scratchFiles.push_back(std::move(path)); }

bool TVQTTSRes::SaveToStream(std::u16string_view html, TByteStream& stream, bool setVersion) {
  LastError.clear();
  if (!WriteFileHead(stream, *this, setVersion, true, m_documentPassPhrase)) {
    return Fail("cannot write the document head");
  }
  // The file head is already written; each save then picks a new random key, and that key with the
  // pass phrase makes the record cipher.
  CipherHead.Mode = kRecordXor;
  CipherHead.KeyBytes = RandomKeyBytes();
  if (!WriteEnCryptHead(stream, CipherHead)) return Fail("cannot write the document head");
  const RecordCipher_Struct cipher = MakeRecordCipher(CipherHead, m_documentPassPhrase);

  // Editor <img> elements that name a held resource become stored elements carrying ResId; all
  // others pass through unchanged.
  const std::u16string stored =
      EditorToStoredHtml(html, [this](int id) { return HasResource(id); });
  // The UTF-16 code units are taken as raw bytes in the machine's order, two per character;
  // LoadFromStream rebuilds them the same way.
  const std::span<const std::uint8_t> utf16(reinterpret_cast<const std::uint8_t*>(stored.data()),
                                            stored.size() * 2);
  // The limit is in bytes, so at most 8 Mi characters; this check also keeps the int32 sizes below
  // exact.
  if (utf16.size() > static_cast<std::size_t>(kMaxDocumentHtmlBytes)) {
    return Fail("the script is larger than the " + std::to_string(kMaxDocumentHtmlBytes >> 20) +
                " MiB a document may hold");
  }
  std::vector<std::uint8_t> compressed;
  std::string error;
  if (!CompressBytes(utf16, kScriptLevel, m_streamPassPhrase, compressed, error)) {
    return Fail("cannot compress the script: " + error);
  }
  CompHead_Struct ch;
  ch.OriginalSize = static_cast<std::int32_t>(utf16.size());
  ch.Level = kScriptLevel;
  ch.CompressedSize = static_cast<std::int32_t>(compressed.size());
  // The compression head goes out as an encrypted record string, and the compressed bytes follow
  // it unencrypted by the record cipher.
  if (!WriteRecordString(stream, WriteCompHead(ch), true, cipher) ||
      !stream.WriteAll(compressed)) {
    return Fail("cannot write the script");
  }

  // Only resources the stored script names are written. The count is computed in a first pass
  // because it comes before the records, and both passes use the same test, so they agree.
  const std::vector<std::u16string> referenced = ReferencedIds(stored);
  auto isReferenced = [&](const ResLink_Struct& r) {
    const std::u16string id = Decimal(r.ResId);
    return std::find(referenced.begin(), referenced.end(), id) != referenced.end();
  };
  std::int32_t count = 0;
  for (int i = 0; i < m_resources.Count(); ++i) count += isReferenced(*m_resources.Item(i));
  if (!WriteTaggedInt(stream, count)) return Fail("cannot write the resources");
  for (int i = 0; i < m_resources.Count(); ++i) {
    const ResLink_Struct& r = *m_resources.Item(i);
    if (isReferenced(r) && !WriteResource(stream, r, cipher)) {
      return Fail("cannot write resource " + std::to_string(r.ResId));
    }
  }
  if (!WriteEndMark(stream)) return Fail("cannot write the document end");
  return true;
}

bool TVQTTSRes::LoadFromStream(TByteStream& stream, bool merge, const std::string& imageFolder,
                               const std::string& scratchFolder, std::u16string& html) {
  LastError.clear();
  // CipherHead is replaced only after the head reads whole. Its key bytes with the pass phrase
  // rebuild the record cipher used for every record string below.
  if (!ReadFileHead(stream, *this, true, m_documentPassPhrase)) return Fail("not a document");
  EnCryptHead_Struct head;
  if (!ReadEnCryptHead(stream, head)) return Fail("damaged document head");
  CipherHead = head;
  const RecordCipher_Struct cipher = MakeRecordCipher(CipherHead, m_documentPassPhrase);

  std::string record;
  CompHead_Struct ch;
  std::size_t pos = 0;
  if (!ReadRecordString(stream, record, cipher) ||
      ReadCompHead(record, pos, ch) != DecodeStatus::Ok) {
    return Fail("damaged script record");
  }
  // The compressed size comes from the stream, so it is checked against the bytes left before any
  // decompression is done. The declared original size is checked against the document limit, and
  // the decompressor also stops its output at that limit.
  if (ch.CompressedSize < 0 || ch.CompressedSize > stream.Remaining()) {
    return Fail("the script is cut short");
  }
  if (ch.OriginalSize > kMaxDocumentHtmlBytes) {
    return Fail("the script is larger than the " + std::to_string(kMaxDocumentHtmlBytes >> 20) +
                " MiB a document may hold");
  }
  TMemoryStream script;
  std::string error;
  if (!DecompressStream(stream, ch.CompressedSize, script, kScriptLevel, m_streamPassPhrase, error,
                        {}, kMaxDocumentHtmlBytes)) {
    return Fail("the script cannot be read: " + error);
  }
  // Two bytes per code unit, in the order SaveToStream wrote them; a trailing odd byte is dropped.
  std::u16string stored(static_cast<std::size_t>(script.Size() / 2), u'\0');
  if (!stored.empty()) std::memcpy(stored.data(), script.Data().data(), stored.size() * 2);

  // Without merge the held resources are cleared before reading, even if the read later fails.
  if (!merge) ClearResources();
  // Resources land here first, keyed by their stored ids, and reach the container only through
  // renumbering.
  ObjectList<ResLink_Struct> read(true);
  bool complete = false;
  std::int32_t count = 0;
  if (ReadTaggedInt(stream, count) && count >= 0) {
    std::int32_t i = 0;
    for (; i < count; ++i) {
      auto resource = std::make_unique<ResLink_Struct>();
      if (!ReadResource(stream, *resource, cipher)) break;
      const std::string key = std::to_string(resource->ResId);
      read.Add(key, std::move(resource));
    }
    // complete needs every counted record read and the end mark found. Otherwise no read resource
    // enters the container, and the stored numbers stay as written.
    complete = i == count && SeekEndMark(stream);
  }

  if (complete) {
    // New numbers in reference order; the stored elements are rewritten in one pass, so a new
    // number is never renumbered again.
    std::map<std::u16string, int> renumbered;
    // ReferencedIds lists kind by kind, then by position. E.g. with 1 and 2 held and references 5
    // then 2, 5 becomes 3 and 2 becomes 4. An id referenced twice is moved the first time; later
    // misses in read keep the mapping already made. Ids with no read record, or whose text differs
    // from the plain decimal key, are left alone.
    for (const std::u16string& id : ReferencedIds(stored)) {
      ResLink_Struct* found = nullptr;
      const int index = read.IndexOf(Utf8(id), found);
      if (index < 0) continue;
      renumbered[id] = AddResource(read.Delete(index));
    }
    std::u16string rewritten;
    // Each kind is rewritten in its own pass over the text. Only the start tag is replaced, so
    // content and end tag stay, and attributes other than ResId are dropped.
    for (const std::u16string_view kind : kStoredKinds) {
      rewritten.clear();
      HtmlElement_Struct element;
      std::size_t copied = 0;
      for (std::size_t at = 0; ScanElement(stored, at, kind, element); at = element.TagEnd) {
        const HTMLPro_Struct* id = element.Attribute(u"ResId");
        if (id == nullptr) continue;
        const auto it = renumbered.find(id->Value);
        if (it == renumbered.end()) continue;
        rewritten.append(stored, copied, element.Start - copied);
        rewritten += u"<" + std::u16string(kind) + u" ResId=" + Decimal(it->second) + u">";
        copied = element.TagEnd;
      }
      rewritten.append(stored, copied);
      stored.swap(rewritten);
    }
  }

  // The clean-up comes last, so that it also sees the elements made from stored ones.
  const std::string images = WithSlash(imageFolder);
  if (!SanitizeHtmlFragment(StoredToEditorHtml(stored, images, WithSlash(scratchFolder)),
                            Utf16(images), html, error)) {
    return Fail("the script cannot be read: " + error);
  }
  // The damaged-resource failure is reported only after html is filled, so the caller still gets
  // the script.
  if (!complete) return Fail("a resource of the document is damaged");
  return true;
}

bool TVQTTSRes::PictureElement(const ResLink_Struct& resource, std::u16string_view kind,
                               std::u16string_view number, const std::string& scratchFolder,
                               std::u16string& element) {
  // The scratch file name is a new GUID plus the first three letters of the kind, e.g. "JpgImg"
  // gives "<guid>.Jpg"; scratchFolder must already end in '/'.
  const std::string guid = NewGuidText();
  if (guid.empty()) return false;
  const std::string path = scratchFolder + guid + "." + Utf8(kind.substr(0, 3));
  if (!WriteWholeFile({reinterpret_cast<const char*>(resource.Data.data()), resource.Data.size()},
                      path)) {
    return false;
  }
  // Only a file that was actually written is remembered for deletion.
  AddScratchFile(path);
  std::u16string lower(kind);
  // The name attribute is the lower-case kind plus the number, e.g. "jpgimg_7", the form
  // ElementResourceNumber recognizes when the editor HTML is saved again.
  for (char16_t& c : lower) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  element = u"<img src=\"" + Utf16(path) + u"\" name=\"" + lower + u"_" + std::u16string(number) +
            u"\">";
  return true;
}

std::u16string TVQTTSRes::StoredToEditorHtml(std::u16string_view stored,
                                             const std::string& imageFolder,
                                             const std::string& scratchFolder) {
  std::u16string html(stored);
  const std::u16string images = Utf16(imageFolder);
  // Clip kinds become icons. Picture kinds become a scratch file and <img> only when the resource
  // exists and its EncodeName matches the kind ignoring case; e.g. a GifImg element naming a
  // JpgImg resource is left as it is.
  for (const std::u16string_view kind : kStoredKinds) {
    const bool clip = kind == u"AudioImg" || kind == u"MusicImg";
    HtmlElement_Struct element;
    std::size_t at = 0;
    while (ScanElement(html, at, kind, element)) {
      const HTMLPro_Struct* id = element.Attribute(u"ResId");
      std::u16string replacement;
      bool replace = false;
      if (clip) {
        // The icon carries the number as it stood; no resource check, as the editor never had one.
        if (id != nullptr) {
          replacement = ClipIconHtml(kind.substr(0, 5), id->Value, images);
          replace = true;
        }
      } else if (id != nullptr) {
        // LeadingInteger gives 0 for text with no number, and 0 is never a held id.
        const ResLink_Struct* resource = FindResource(LeadingInteger(id->Value));
        if (resource != nullptr &&
            SameTextIgnoringCase(Utf16(resource->EncodeName), kind)) {
          replace = PictureElement(*resource, kind, id->Value, scratchFolder, replacement);
        }
      }
      if (!replace) {
        at = element.TagEnd;
        continue;
      }
      // The whole element, end tag included, is replaced, and the scan resumes right after the
      // inserted text.
      html.replace(element.Start, element.End - element.Start, replacement);
      at = element.Start + replacement.size();
    }
  }
  return html;
}

bool TVQTTSRes::SaveToFile(std::u16string_view html, const std::string& path) {
  LastError.clear();
  std::string error;
  // SaveToStream runs inside the trailer writer. Its reason in LastError is more specific, so
  // error is used only when SaveToStream set none.
  const bool saved = SaveFileWithTrailer(
      path, VersionInfo,
      [&](TByteStream& stream) { return SaveToStream(html, stream, true); }, &error);
  if (!saved) return Fail(LastError.empty() ? error : LastError);
  // FileName changes only after a successful save.
  FileName = path;
  return true;
}

bool TVQTTSRes::LoadFromFile(const std::string& path, const std::string& imageFolder,
                             const std::string& scratchFolder, std::u16string& html) {
  LastError.clear();
  if (!FileExists(path)) return Fail("no such file: " + path);
  TStdioFile file;
  std::string why;
  if (!file.Open(path, TStdioFile::Mode::Read, &why)) return Fail(why);
  // A file load always replaces the held resources.
  return LoadFromStream(file, false, imageFolder, scratchFolder, html);
}

bool TVQTTSRes::CopyPayload(std::u16string_view fragment, std::vector<std::uint8_t>& payload) {
  TMemoryStream stream;
  if (!SaveToStream(fragment, stream, true)) return false;
  payload = std::move(stream.Data());
  return true;
}

bool TVQTTSRes::PastePayload(std::span<const std::uint8_t> payload, const std::string& imageFolder,
                             const std::string& scratchFolder, std::u16string& fragment) {
  // The payload is copied into a memory stream and loaded with merge, so the pasted resources are
  // numbered after the existing ones.
  TMemoryStream stream(std::vector<std::uint8_t>(payload.begin(), payload.end()));
  return LoadFromStream(stream, true, imageFolder, scratchFolder, fragment);
}

bool TVQTTSRes::AddPicture(std::vector<std::uint8_t> bytes, std::string_view encodeName,
                           const std::string& scratchFolder, std::u16string& html) {
  LastError.clear();
  auto resource = std::make_unique<ResLink_Struct>();
  resource->EncodeName = encodeName;
  resource->Data = std::move(bytes);
  // The reference stays valid after the move: the pointer changes owner, but the object itself
  // does not move.
  ResLink_Struct& added = *resource;
  const int id = AddResource(std::move(resource));
  // If the picture cannot be written, the resource stays added under id.
  if (!PictureElement(added, Utf16(encodeName), Decimal(id), WithSlash(scratchFolder), html)) {
    return Fail("cannot write the picture to " + scratchFolder);
  }
  return true;
}

}  // namespace vqtts
