#pragma once
// The VQTTS program as a whole: the application object, the settings, the process-wide forms in
// their order, the main window, the message loop.

namespace vqtts {

class TSound;

// The process's sound engine, created at start and destroyed at the end; null outside RunVqtts
// unless a host (a test) sets one. Frames made while it is set play their clips through it; it
// must outlive them.
TSound* ProgramSound();
void SetProgramSound(TSound* sound);

// The program's entry point. argv as main received it.
int RunVqtts(int argc, char** argv);

}  // namespace vqtts
