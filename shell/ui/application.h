#pragma once
// The VQTTS program as a whole: the application object, the settings, the process-wide forms in
// their order, the main window, the message loop.

namespace vqtts {

// The program's entry point. argv as main received it.
int RunVqtts(int argc, char** argv);

}  // namespace vqtts
