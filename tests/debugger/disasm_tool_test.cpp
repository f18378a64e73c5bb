// The disasm command-line tool: a file is listed from its base address, a
// start address and a count select lines, bad arguments are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/test_dir.h"

namespace {

struct ToolRun {
    std::string out;
    int status;
};

ToolRun RunTool(const std::string& arguments) {
    const std::string command = std::string(OSTRA_DISASM_TOOL) + " " + arguments + " 2>/dev/null";
    ToolRun run{"", -1};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class DisasmToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = TestDir::File("program.bin");
        // nop; move.l $FC0030,d0; bsr.s back to the nop; an odd trailing byte.
        const unsigned char bytes[] = {0x4e, 0x71, 0x20, 0x39, 0x00, 0xfc, 0x00, 0x30, 0x61, 0xf6, 0xa0};
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    std::string path_;
};

TEST_F(DisasmToolTest, ListsTheFileAsTheDebuggerShowsIt) {
    ToolRun run = RunTool(path_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "000000  nop\n"
              "000002  move.l  $FC0030,d0\n"
              "000008  bsr     $0\n"
              "00000A  dc.w    $A0FF\n");

    run = RunTool("--base FC0000 " + path_ + " FC0002 2");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "FC0002  move.l  $FC0030,d0\n"
              "FC0008  bsr     $FC0000\n");

    // A count runs on past the file into unmapped memory.
    run = RunTool("--base '$FC0000' " + path_ + " 0xFC000A 2");
    EXPECT_EQ(run.out,
              "FC000A  dc.w    $A0FF\n"
              "FC000C  dc.w    $FFFF\n");
}

TEST_F(DisasmToolTest, RefusesBadArguments) {
    EXPECT_EQ(RunTool("").status, 2);
    EXPECT_EQ(RunTool(path_ + " xyz").status, 2);
    EXPECT_EQ(RunTool(path_ + " 0 -1").status, 2);
    EXPECT_EQ(RunTool(path_ + " 0 1 2").status, 2);
    EXPECT_EQ(RunTool("--base").status, 2);
    EXPECT_EQ(RunTool(path_ + ".missing").status, 1);
}

}  // namespace
