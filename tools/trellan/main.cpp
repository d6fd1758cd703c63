// trellan: the installer's work from a terminal or a script, on the installer's own code.
#include "tools/trellan/run.h"

int main(int argc, char** argv) {
    return trellan::Run(argc, argv);
}
