#pragma once
// Where the program keeps its per-user data (options, samples, scratch files, Voices.ini).

#include <string>

namespace vqtts {

// The program folder when it holds "LocalDebug.i" or when no per-user data folder can be had,
// else $XDG_DATA_HOME/Quillmere/VQTTS/ ($XDG_DATA_HOME defaults to ~/.local/share). Always ends
// in '/'. The folder is not created here.
std::string DefaultDataFolder();

}  // namespace vqtts
