// VQTTS: the desktop program.
#include "shell/ui/application.h"

int main(int argc, char** argv) { return vqtts::RunVqtts(argc, argv); }
