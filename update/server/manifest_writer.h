#pragma once
// A first manifest.json for a release folder laid out like a program folder: every file below
// root/serverDir is offered under its folder, to be installed also where a client lacks it. A
// folder "[APPDATA]" at the top stands for the clients' data folder. Programs and libraries
// (ELF files) ask for a restart; versions are left for the server to read from the files.

#include <string>

namespace vqtts {

struct ManifestDraft_Struct {
  std::string Application = "VQTTS";
  double Version = 0;     // the release number clients compare with their own
  std::string ServerDir;  // a plain folder name below root; empty: root itself
};

// The manifest's JSON text. False with a message when the folder cannot be read, holds no file,
// or holds two files of one name (clients download one file per name).
bool DraftManifest(const std::string& root, const ManifestDraft_Struct& draft, std::string& json,
                   std::string& error);

}  // namespace vqtts
