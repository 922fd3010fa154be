// The sanitizers' options of every test program (suppression files included), compiled into
// the program so that it runs the same from ctest and by hand; the environment's *SAN_OPTIONS
// still override. Include in exactly one file of a program: it defines the functions the
// sanitizer runtimes look up.
#pragma once

extern "C" {
__attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:"
           "check_initialization_order=1";
}
__attribute__((used, visibility("default"))) const char* __lsan_default_options() {
    return "suppressions=" ZR_SOURCE_DIR "/tools/lsan.supp:print_suppressions=0";
}
__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
__attribute__((used, visibility("default"))) const char* __tsan_default_options() {
    return "suppressions=" ZR_SOURCE_DIR "/tools/tsan.supp:halt_on_error=1:second_deadlock_stack=1";
}
}
