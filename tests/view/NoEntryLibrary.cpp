// A shared library that loads but lacks the wavelet decoder's entry.
extern "C" __attribute__((visibility("default"))) int something_else() {
    return 0;
}
