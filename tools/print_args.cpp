// Prints each of its arguments on a line of its own, between brackets, so that a test sees
// exactly which arguments a program was given and where each one begins and ends.
#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++)
        std::printf("[%s]\n", argv[i]);
    return 0;
}
