// orrelin: the screen saver as a native X program and screen-saver hack.
#include "saver/x11/hack.h"

int main(int argc, char** argv) {
    return HackMain(argc, argv);
}
