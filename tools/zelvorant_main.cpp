#include "tools/ClientMain.h"

int main(int argc, char** argv) {
    return ClientMain(argc, argv);
}
