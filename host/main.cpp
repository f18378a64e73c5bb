// Program entry of the ostra executable.
#include <cstdio>

namespace Ostra { const char* VersionString(); }

int main(int, char**) {
    std::printf("%s: the machine is not assembled yet\n", Ostra::VersionString());
    return 0;
}
