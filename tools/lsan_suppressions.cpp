// Built into the sanitizer builds only. A real window opens the desktop's D-Bus library, whose
// own allocations outlive the program; the leak checker is told they are not the game's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
