// The program reads no arguments.
#include "app/shell/CZentroviaApp.h"

int main(int argc, char** argv) {
    return ZentroviaMain(argc, argv);
}
