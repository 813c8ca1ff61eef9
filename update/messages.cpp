/*
 * Encodes and decodes the update protocol's messages. An encoded message is one type byte, then a
 * tag, then the message's fields. The decoders start at the tag, after the caller has read the
 * type byte, and reject a different tag. Texts travel as GBK and are UTF-8 in memory: an encoder
 * fails when a text has no GBK form, and a decoder reports Malformed when received text is not
 * GBK. AppUpdate2 wraps complete AppUpdate messages, type byte included, for the offer and for
 * each inherited offer, followed by per-folder overrides.
 */
#include "update/messages.h"

#include <initializer_list>

#include "Common/text_codec.h"

namespace vqtts {
namespace {

constexpr std::string_view kTagPing = "PING";
constexpr std::string_view kTagPong = "PONG";
constexpr std::string_view kTagCommonReq = "CommonMsgReq";
constexpr std::string_view kTagCommonRes = "CommonMsgRes";
constexpr std::string_view kTagFileReq = "FileReq";
constexpr std::string_view kTagFileData = "FD";
constexpr std::string_view kTagAppUpdate = "AppUpdate";
constexpr std::string_view kTagFilePoint = "FilePoint";
constexpr std::string_view kTagAppUpdate2 = "AppUpdate2";
constexpr std::string_view kKindApp = "App";
constexpr std::string_view kKindNone = "Non";

// Builds a message; remembers whether every text could be written in GBK.
class TWireWriter {
 public:
  // The type byte goes first as a raw char, then the tag. The tag is not passed through Utf8ToGbk.
  TWireWriter(MessageType type, std::string_view tag) {
    m_out.push_back(static_cast<char>(type));
    WriteTag(m_out, tag);
  }
  TWireWriter& Text(std::string_view utf8) {
    std::string gbk;
    // After a failed conversion the message keeps being built, but Finish refuses it.
    if (!Utf8ToGbk(utf8, gbk)) m_ok = false;
    WriteText(m_out, gbk);
    return *this;
  }
  TWireWriter& Int(std::int32_t value) {
    WriteInt(m_out, value);
    return *this;
  }
  TWireWriter& Char(std::uint8_t value) {
    WriteChar(m_out, value);
    return *this;
  }
  TWireWriter& Float(float value) {
    WriteFloat(m_out, value);
    return *this;
  }
  TWireWriter& Raw(std::string_view bytes) {
    m_out.append(bytes);
    return *this;
  }
  bool Finish(std::string& out) {
    // Only Text can clear m_ok, so a message without texts always finishes.
    if (!m_ok) return false;
    out = std::move(m_out);
    return true;
  }

 private:
  std::string m_out;
  bool m_ok = true;
};

// Texts arrive as GBK; bytes that are not GBK cannot be this message.
bool FromWire(std::initializer_list<std::string*> texts) {
  // Stops at the first text that is not GBK. Texts before it are already converted, and texts
  // after it are left as received.
  for (std::string* text : texts) {
    std::string utf8;
    if (!GbkToUtf8(*text, utf8)) return false;
    *text = std::move(utf8);
  }
  return true;
}

// Runs a reader and converts its texts; restores pos when anything fails.
template <class Read>
DecodeStatus Decode(std::size_t& pos, Read read, std::initializer_list<std::string*> texts) {
  // Conversion runs only after a complete read, so a message that is cut short reports the
  // reader's status and its texts are never converted.
  const std::size_t start = pos;
  const DecodeStatus status = read();
  if (status != DecodeStatus::Ok) return status;
  if (!FromWire(texts)) {
    // A complete record with non-GBK text is rewound to its start, so pos is not left in the
    // middle of a rejected message.
    pos = start;
    return DecodeStatus::Malformed;
  }
  return DecodeStatus::Ok;
}

void WriteOfferBody(TWireWriter& w, const AppUpdate_Struct& offer) {
  // The field order must match ReadOfferBody: directory, version, info and file count, then ten
  // fields per file, with InstallIfMissing sent as a 1 or 0 byte.
  w.Text(offer.ServerDir).Float(offer.VersionNumber).Text(offer.Info).Int(offer.Files.Count());
  for (int i = 0; i < offer.Files.Count(); ++i) {
    const UpdateFile_Struct& f = *offer.Files.Item(i);
    w.Text(f.Name).Int(f.Size).Text(f.RelPath).Text(f.Version).Text(f.PackageName)
        .Int(f.PackageSize).Text(f.Info1).Char(f.InstallIfMissing ? 1 : 0).Char(f.RestartKind)
        .Text(f.Info2);
  }
}

bool EncodePlainOffer(const AppUpdate_Struct& offer, std::string& out) {
  TWireWriter w(MessageType::AppUpdate, kTagAppUpdate);
  WriteOfferBody(w, offer);
  return w.Finish(out);
}

// The body of "AppUpdate" after its tag. Fills offer as it goes.
DecodeStatus ReadOfferBody(std::string_view buffer, std::size_t& pos, AppUpdate_Struct& offer) {
  // The reading works on a copy of pos, so the caller's position moves only after the whole offer,
  // every file included, has been read.
  std::size_t cursor = pos;
  std::int32_t count = 0;
  // Files are cleared up front so that a reused offer never mixes old and new files.
  offer.Files.Clear();
  DecodeStatus status = TRecordReader(buffer, cursor).Text(offer.ServerDir)
                            .Float(offer.VersionNumber).Text(offer.Info).Int(count).Finish();
  if (status != DecodeStatus::Ok) return status;
  // A negative count is rejected; zero is accepted and gives an offer without files.
  if (count < 0) return DecodeStatus::Malformed;
  if (!FromWire({&offer.ServerDir, &offer.Info})) return DecodeStatus::Malformed;
  for (std::int32_t i = 0; i < count; ++i) {
    auto f = std::make_unique<UpdateFile_Struct>();
    std::uint8_t install = 0;
    status = TRecordReader(buffer, cursor).Text(f->Name).Int(f->Size).Text(f->RelPath)
                 .Text(f->Version).Text(f->PackageName).Int(f->PackageSize).Text(f->Info1)
                 .Char(install).Char(f->RestartKind).Text(f->Info2).Finish();
    if (status != DecodeStatus::Ok) return status;
    if (!FromWire({&f->Name, &f->RelPath, &f->Version, &f->PackageName, &f->Info1, &f->Info2})) {
      return DecodeStatus::Malformed;
    }
    // Any non-zero byte reads as true, which matches the 1 or 0 the encoder writes.
    f->InstallIfMissing = install != 0;
    std::string key = f->Name;
    offer.Files.Add(std::move(key), std::move(f));
  }
  pos = cursor;
  return DecodeStatus::Ok;
}

// A complete nested "AppUpdate" message, type byte included.
DecodeStatus ReadNestedOffer(std::string_view buffer, std::size_t& pos, AppUpdate_Struct& offer) {
  // An empty remainder means the nested message has not arrived yet; it does not mean the message
  // is bad.
  if (pos >= buffer.size()) return DecodeStatus::Incomplete;
  // The nested message must be a plain AppUpdate, so an AppUpdate2 inside an AppUpdate2 is
  // rejected as Malformed.
  if (static_cast<std::uint8_t>(buffer[pos]) != static_cast<std::uint8_t>(MessageType::AppUpdate)) {
    return DecodeStatus::Malformed;
  }
  // Skips the type byte that was just checked, because DecodeAppUpdate starts at the tag.
  std::size_t cursor = pos + 1;
  const DecodeStatus status = DecodeAppUpdate(buffer, cursor, offer);
  if (status == DecodeStatus::Ok) pos = cursor;
  return status;
}

}  // namespace

// Joins the two with one backslash: RelPath "bin" and name "a.so" give "bin\a.so". An empty
// RelPath gives "\a.so", which is different from the bare name.
std::string OverrideKey(std::string_view relPath, std::string_view name) {
  std::string key(relPath);
  key += '\\';
  key += name;
  return key;
}

// ---- encoding ----

std::string EncodePing() {
  std::string out;
  // The message has no text fields, so Finish cannot fail, and the encoded message is just the
  // type byte and the tag.
  TWireWriter(MessageType::Ping, kTagPing).Finish(out);
  return out;
}

std::string EncodePong() {
  std::string out;
  TWireWriter(MessageType::Pong, kTagPong).Finish(out);
  return out;
}

bool EncodeCommonMsgReq(const CommonMsgReq_Struct& m, std::string& out) {
  return TWireWriter(MessageType::CommonMsgReq, kTagCommonReq)
      .Text(m.Id).Text(m.Kind).Text(m.Param1).Text(m.Param2).Finish(out);
}

bool EncodeCommonMsgRes(const CommonMsgRes_Struct& m, std::string& out) {
  return TWireWriter(MessageType::CommonMsgRes, kTagCommonRes)
      .Text(m.Id).Text(m.Kind).Char(m.Ok ? 1 : 0).Text(m.Param1).Text(m.Param2).Finish(out);
}

bool EncodeFileReq(const FileReq_Struct& m, std::string& out) {
  return TWireWriter(MessageType::FileReq, kTagFileReq)
      .Text(m.Id).Text(m.Path).Int(m.Position).Finish(out);
}

// Writes only the piece header. DataLength announces the data bytes, which DecodeFileData expects
// to follow the header directly.
bool EncodeFileDataHead(const FileData_Struct& m, std::string& out) {
  return TWireWriter(MessageType::FileData, kTagFileData)
      .Int(m.Id).Text(m.Path).Int(m.FileTag).Int(m.FileSize).Int(m.Position).Int(m.EndPosition)
      .Int(m.DataLength).Finish(out);
}

bool EncodeFilePoint(const FilePointMsg_Struct& m, std::string& out) {
  return TWireWriter(MessageType::FilePoint, kTagFilePoint)
      .Text(m.Path).Text(m.ServerDir).Int(m.FileTag).Int(m.FileSize).Int(m.Received).Finish(out);
}

bool EncodeAppUpdate(const AppUpdate_Struct& offer, std::string& out) {
  // An offer without inherited offers goes out as a plain AppUpdate; AppUpdate2 is used only when
  // there are inherits.
  if (offer.Inherits.Count() == 0) return EncodePlainOffer(offer, out);
  // One buffer is reused for each nested message. Finish assigns to it, so nothing from an earlier
  // message remains.
  std::string nested;
  if (!EncodePlainOffer(offer, nested)) return false;
  TWireWriter w(MessageType::AppUpdate2, kTagAppUpdate2);
  w.Raw(nested).Int(offer.Inherits.Count());
  for (int i = 0; i < offer.Inherits.Count(); ++i) {
    const InheritAppUpdate_Struct& inherit = *offer.Inherits.Item(i);
    // The kind text tells the decoder whether a complete nested AppUpdate follows: "App" when the
    // inherit has its own offer, "Non" when it does not.
    w.Text(inherit.Name).Text(inherit.App ? kKindApp : kKindNone);
    if (inherit.App) {
      if (!EncodePlainOffer(*inherit.App, nested)) return false;
      w.Raw(nested);
    }
    w.Int(inherit.Overrides.Count());
    for (int k = 0; k < inherit.Overrides.Count(); ++k) {
      const InheritUpdateFile_Struct& o = *inherit.Overrides.Item(k);
      // Six fields per override, in the order DecodeAppUpdate2 reads them.
      w.Text(o.Info).Text(o.Name).Text(o.RelPath).Char(o.InstallIfMissing ? 1 : 0)
          .Char(o.RestartKind).Text(o.NewRelPath);
    }
  }
  return w.Finish(out);
}

// ---- decoding ----

DecodeStatus DecodePing(std::string_view buffer, std::size_t& pos) {
  // Ping and Pong carry only their tag, so decoding them is just a tag check.
  return ReadTag(buffer, pos, kTagPing);
}

DecodeStatus DecodePong(std::string_view buffer, std::size_t& pos) {
  return ReadTag(buffer, pos, kTagPong);
}

DecodeStatus DecodeCommonMsgReq(std::string_view buffer, std::size_t& pos,
                                CommonMsgReq_Struct& m) {
  CommonMsgReq_Struct r;
  const DecodeStatus status = Decode(
      pos,
      [&] {
        return TRecordReader(buffer, pos).Tag(kTagCommonReq).Text(r.Id).Text(r.Kind)
            .Text(r.Param1).Text(r.Param2).Finish();
      },
      {&r.Id, &r.Kind, &r.Param1, &r.Param2});
  // The output is assigned only after both the read and the GBK conversion succeed, so m is left
  // as it was on any failure.
  if (status == DecodeStatus::Ok) m = std::move(r);
  return status;
}

DecodeStatus DecodeCommonMsgRes(std::string_view buffer, std::size_t& pos,
                                CommonMsgRes_Struct& m) {
  CommonMsgRes_Struct r;
  std::uint8_t ok = 0;
  const DecodeStatus status = Decode(
      pos,
      [&] {
        return TRecordReader(buffer, pos).Tag(kTagCommonRes).Text(r.Id).Text(r.Kind).Char(ok)
            .Text(r.Param1).Text(r.Param2).Finish();
      },
      {&r.Id, &r.Kind, &r.Param1, &r.Param2});
  if (status != DecodeStatus::Ok) return status;
  r.Ok = ok != 0;
  m = std::move(r);
  return status;
}

DecodeStatus DecodeFileReq(std::string_view buffer, std::size_t& pos, FileReq_Struct& m) {
  FileReq_Struct r;
  const DecodeStatus status = Decode(
      pos,
      [&] {
        return TRecordReader(buffer, pos).Tag(kTagFileReq).Text(r.Id).Text(r.Path)
            .Int(r.Position).Finish();
      },
      {&r.Id, &r.Path});
  if (status == DecodeStatus::Ok) m = std::move(r);
  return status;
}

DecodeStatus DecodeFilePoint(std::string_view buffer, std::size_t& pos, FilePointMsg_Struct& m) {
  FilePointMsg_Struct r;
  const DecodeStatus status = Decode(
      pos,
      [&] {
        return TRecordReader(buffer, pos).Tag(kTagFilePoint).Text(r.Path).Text(r.ServerDir)
            .Int(r.FileTag).Int(r.FileSize).Int(r.Received).Finish();
      },
      {&r.Path, &r.ServerDir});
  if (status == DecodeStatus::Ok) m = std::move(r);
  return status;
}

DecodeStatus DecodeFileData(std::string_view buffer, std::size_t& pos, FileData_Struct& m,
                            std::size_t& dataStart, std::size_t& missing) {
  FileData_Struct r;
  // The header is read on a copy of pos. pos moves past the header and the data only when the
  // whole piece is in the buffer.
  std::size_t cursor = pos;
  const DecodeStatus status = Decode(
      cursor,
      [&] {
        return TRecordReader(buffer, cursor).Tag(kTagFileData).Int(r.Id).Text(r.Path)
            .Int(r.FileTag).Int(r.FileSize).Int(r.Position).Int(r.EndPosition)
            .Int(r.DataLength).Finish();
      },
      {&r.Path});
  // Reset before the status check, so missing is zero for every outcome except a short data part.
  missing = 0;
  if (status != DecodeStatus::Ok) return status;
  // A length outside the range from zero to kMaxPieceLength is rejected before it is used to size
  // the data.
  if (r.DataLength < 0 || r.DataLength > kMaxPieceLength) return DecodeStatus::Malformed;
  dataStart = cursor;
  const auto length = static_cast<std::size_t>(r.DataLength);
  const std::size_t have = buffer.size() - cursor;
  // Example: DataLength 30720 with 10000 bytes after the header gives missing 20720. dataStart and
  // the header in m are still set, but pos stays at the start of the message.
  if (have < length) {
    missing = length - have;
    m = std::move(r);  // the header, for a caller that fetches the rest itself
    return DecodeStatus::Incomplete;
  }
  r.Data.assign(buffer.substr(cursor, length));
  m = std::move(r);
  pos = cursor + length;
  return DecodeStatus::Ok;
}

DecodeStatus DecodeAppUpdate(std::string_view buffer, std::size_t& pos, AppUpdate_Struct& offer) {
  std::size_t cursor = pos;
  // The tag and then the body are read on the same cursor; pos is committed only when both
  // succeed.
  DecodeStatus status = ReadTag(buffer, cursor, kTagAppUpdate);
  if (status != DecodeStatus::Ok) return status;
  status = ReadOfferBody(buffer, cursor, offer);
  if (status == DecodeStatus::Ok) pos = cursor;
  return status;
}

DecodeStatus DecodeAppUpdate2(std::string_view buffer, std::size_t& pos, AppUpdate_Struct& offer) {
  std::size_t cursor = pos;
  DecodeStatus status = ReadTag(buffer, cursor, kTagAppUpdate2);
  if (status != DecodeStatus::Ok) return status;
  // Inherits are cleared before the nested offer is read, and the nested AppUpdate fills this same
  // offer's own fields and files.
  offer.Inherits.Clear();
  status = ReadNestedOffer(buffer, cursor, offer);
  if (status != DecodeStatus::Ok) return status;
  std::int32_t inheritCount = 0;
  status = ReadInt(buffer, cursor, inheritCount);
  if (status != DecodeStatus::Ok) return status;
  // As with file counts, a negative inherit count is Malformed and zero means no inherits.
  if (inheritCount < 0) return DecodeStatus::Malformed;
  for (std::int32_t i = 0; i < inheritCount; ++i) {
    auto inherit = std::make_unique<InheritAppUpdate_Struct>();
    std::string kind;
    status = TRecordReader(buffer, cursor).Text(inherit->Name).Text(kind).Finish();
    if (status != DecodeStatus::Ok) return status;
    if (!FromWire({&inherit->Name})) return DecodeStatus::Malformed;
    // The kind is compared as received, without GBK conversion, and only the two values the
    // encoder writes are accepted.
    if (kind == kKindApp) {
      inherit->App = std::make_unique<AppUpdate_Struct>();
      status = ReadNestedOffer(buffer, cursor, *inherit->App);
      if (status != DecodeStatus::Ok) return status;
    } else if (kind != kKindNone) {
      return DecodeStatus::Malformed;
    }
    std::int32_t overrideCount = 0;
    status = ReadInt(buffer, cursor, overrideCount);
    if (status != DecodeStatus::Ok) return status;
    if (overrideCount < 0) return DecodeStatus::Malformed;
    for (std::int32_t k = 0; k < overrideCount; ++k) {
      auto o = std::make_unique<InheritUpdateFile_Struct>();
      std::uint8_t install = 0;
      status = TRecordReader(buffer, cursor).Text(o->Info).Text(o->Name).Text(o->RelPath)
                   .Char(install).Char(o->RestartKind).Text(o->NewRelPath).Finish();
      if (status != DecodeStatus::Ok) return status;
      if (!FromWire({&o->Info, &o->Name, &o->RelPath, &o->NewRelPath})) {
        return DecodeStatus::Malformed;
      }
      o->InstallIfMissing = install != 0;
      // Overrides are keyed by OverrideKey of RelPath and Name, so the same name can be overridden
      // in several folders.
      std::string key = OverrideKey(o->RelPath, o->Name);
      inherit->Overrides.Add(std::move(key), std::move(o));
    }
    std::string key = inherit->Name;
    offer.Inherits.Add(std::move(key), std::move(inherit));
  }
  // pos moves only after every inherit and override has been read. On failure the offer may
  // already hold some parts, but pos is unchanged.
  pos = cursor;
  return DecodeStatus::Ok;
}

}  // namespace vqtts
