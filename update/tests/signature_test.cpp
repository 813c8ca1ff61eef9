/*
 * Tests offer signing and the relative-path checks without a server. Offer builds the same
 * unsigned offer on every call, so a signature made on one copy can be moved onto another and
 * checked after one field changes. Other tests cover how the canonical text marks field
 * boundaries, how named values are read out of an Info text, and how paths are split and kept
 * inside a root.
 */
#include "update/offer_signature.h"

#include <gtest/gtest.h>

#include "update/safe_path.h"

namespace vqtts {
namespace {

// A fixed offer with one file and one inherited application that carries one override, so a change
// can reach the file list, the top-level fields or the nested inherit data.
std::unique_ptr<AppUpdate_Struct> Offer() {
  auto offer = std::make_unique<AppUpdate_Struct>();
  offer->ServerDir = "VQTTS";
  offer->VersionNumber = 2.05f;
  auto f = std::make_unique<UpdateFile_Struct>();
  f->Name = "a.dll";
  f->Size = 10;
  f->Info2 = "sha256=" + Sha256Hex("a");
  offer->Files.Add("a.dll", std::move(f));
  auto inherit = std::make_unique<InheritAppUpdate_Struct>();
  inherit->Name = "S";
  inherit->App = std::make_unique<AppUpdate_Struct>();
  inherit->App->ServerDir = "S";
  auto o = std::make_unique<InheritUpdateFile_Struct>();
  o->Name = "x";
  inherit->Overrides.Add("\\x", std::move(o));
  offer->Inherits.Add("S", std::move(inherit));
  return offer;
}

TEST(OfferSignature, SignedOfferVerifiesOnlyWithItsKeyAndUnchanged) {
  std::string publicKey, secretKey, otherPublic, otherSecret;
  ASSERT_TRUE(GenerateSigningKeys(publicKey, secretKey));
  ASSERT_TRUE(GenerateSigningKeys(otherPublic, otherSecret));
  std::string derived;
  ASSERT_TRUE(PublicKeyOf(secretKey, derived));
  EXPECT_EQ(derived, publicKey);

  auto offer = Offer();
  EXPECT_FALSE(VerifyOffer(*offer, publicKey));  // not signed
  ASSERT_TRUE(SignOffer(*offer, secretKey));
  // The signature is stored in the offer's own Info text, after its algorithm name.
  EXPECT_EQ(offer->Info.substr(0, 8), "ed25519=");
  EXPECT_TRUE(VerifyOffer(*offer, publicKey));
  EXPECT_FALSE(VerifyOffer(*offer, otherPublic));
  EXPECT_FALSE(VerifyOffer(*offer, ""));
  EXPECT_FALSE(VerifyOffer(*offer, "not base64"));

  // Any change to what the client acts on breaks the signature.
  const std::vector<std::function<void(AppUpdate_Struct&)>> changes = {
      [](AppUpdate_Struct& o) { o.Files.Item(0)->Info2 = "sha256=" + Sha256Hex("b"); },
      [](AppUpdate_Struct& o) { o.Files.Item(0)->RelPath = ".."; },
      [](AppUpdate_Struct& o) { o.Files.Item(0)->InstallIfMissing = true; },
      [](AppUpdate_Struct& o) { o.Files.Item(0)->RestartKind = 1; },
      [](AppUpdate_Struct& o) { o.ServerDir = "Other"; },
      [](AppUpdate_Struct& o) { o.VersionNumber = 2.06f; },
      [](AppUpdate_Struct& o) { o.Inherits.Item(0)->Overrides.Item(0)->NewRelPath = "evil"; },
      [](AppUpdate_Struct& o) { o.Inherits.Item(0)->App->Files.Add("y", std::make_unique<UpdateFile_Struct>()); },
      [](AppUpdate_Struct& o) { o.Inherits.Item(0)->App.reset(); },
  };
  // Each change gets a fresh offer that carries the original signature. The first check shows the
  // copy verifies before the change, so the failure afterwards comes from that one change alone.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    auto changed = Offer();
    changed->Info = offer->Info;
    ASSERT_TRUE(VerifyOffer(*changed, publicKey));
    changes[i](*changed);
    EXPECT_FALSE(VerifyOffer(*changed, publicKey)) << "change " << i;
  }
}

// Joined without separators, "ab" then "c" and "a" then "bc" would give the same text, so
// different output shows that field boundaries are marked.
TEST(OfferSignature, CanonicalTextSeparatesFieldsUnambiguously) {
  AppUpdate_Struct a, b;
  a.ServerDir = "ab";
  auto fa = std::make_unique<UpdateFile_Struct>();
  fa->Name = "c";
  a.Files.Add("c", std::move(fa));
  b.ServerDir = "a";
  auto fb = std::make_unique<UpdateFile_Struct>();
  fb->Name = "bc";
  b.Files.Add("bc", std::move(fb));
  EXPECT_NE(CanonicalOfferText(a), CanonicalOfferText(b));
  a.Info = "anything";  // the signature's own field is not covered
  EXPECT_EQ(CanonicalOfferText(a).find("anything"), std::string::npos);
}

// Values are found by exact name in a "; "-separated list: sha2567 does not match sha256, and a
// missing name or an empty text gives an empty string.
TEST(OfferSignature, InfoValuesAndHashes) {
  EXPECT_EQ(InfoValue("sha256=ab; ed25519=c2ln==", "ed25519"), "c2ln==");
  EXPECT_EQ(InfoValue("sha256=ab", "sha256"), "ab");
  EXPECT_EQ(InfoValue("sha2567=ab", "sha256"), "");
  EXPECT_EQ(InfoValue("", "sha256"), "");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SafePath, RelativePathsStayInside) {
  struct Case {
    std::string path;
    bool ok;
    std::vector<std::string> parts;
  };
  // Both slash kinds separate parts, and empty parts, "." parts and surrounding spaces are
  // dropped. Any ".." part (even with spaces around it), a leading separator, a drive letter or a
  // newline rejects the whole path.
  const Case cases[] = {
      {"", true, {}},
      {"a\\b/c", true, {"a", "b", "c"}},
      {"a\\\\.\\ b \\", true, {"a", "b"}},
      {"..", false, {}},
      {"a\\..\\b", false, {}},
      {"a\\ .. ", false, {}},
      {"\\etc", false, {}},
      {"/etc", false, {}},
      {"C:\\x", false, {}},
      {"a\nb", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts;
    EXPECT_EQ(SplitRelativePath(c.path, parts), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(parts, c.parts) << c.path;
    }
  }
  EXPECT_TRUE(IsPlainFileName("a.dll"));
  for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) {
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  }
  EXPECT_EQ(FileNamePart("a\\b/c.txt"), "c.txt");
  EXPECT_TRUE(ResolvesInside("/tmp", "/tmp/x/../y"));
  EXPECT_FALSE(ResolvesInside("/tmp", "/tmp/../etc"));
  // A root matches only up to a separator, so "/tmp/ab" does not contain "/tmp/abc"; ".." is
  // resolved before the comparison.
  EXPECT_FALSE(ResolvesInside("/tmp/ab", "/tmp/abc"));
}

}  // namespace
}  // namespace vqtts
