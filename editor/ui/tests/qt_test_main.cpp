// Test main for the Qt user-interface tests: GoogleTest inside a QApplication, headless by
// default (offscreen platform) and, as root, with Chromium's sandbox off, which it demands.

#include <unistd.h>

#include <QApplication>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Chromium inside Qt WebEngine (not built with the sanitizers) frees some objects through a base
// class without a virtual destructor and keeps process-lifetime allocations, as do fontconfig and
// udev under it. Those reports are about the libraries, not about us: our own allocations are
// still checked for leaks and every other fault.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\n"
         "leak:libfontconfig.so\n"
         "leak:libudev.so\n";
}
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
