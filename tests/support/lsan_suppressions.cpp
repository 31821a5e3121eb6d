// Leak reports every test program shares under LeakSanitizer: fontconfig
// keeps process-wide caches it never frees; they are not ours.
#if !defined(_WIN32)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig";
}
#endif
