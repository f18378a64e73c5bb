// The program's entry, split into its start-up, one turn of the main loop and
// its exit so that tests and tools can step turns and look at the machine in
// between; the run states and their changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class Host;

struct RunState {
    enum : int32_t {
        Shutdown = -1,  // no state chosen yet, or shutting down
        Menu = 0,
        Running = 3,                // one frame per turn
        ResumeAfterReset = 4,       // after F11 in Running: waits for F11 to be released
        ResumeDebugAfterReset = 5,  // after F11 in DebugRunning
        DebugRunning = 6,           // one instruction per turn
    };
};

extern int32_t g_runState;
// The state whose entry actions have run; -1 after every change.
extern int32_t g_runStateEntered;

constexpr int AutorunPathCapacity = 260;
extern uint8_t g_autorun;       // "-autorun"
extern uint8_t g_debugEnabled;  // "-debug"
extern char g_autorunPath[AutorunPathCapacity];
// After the start: the TOS image it would have run but did not use, as
// another user's file in a folder anyone may write (named on standard error
// then); empty when there was none such.
extern std::string g_tosNotUsed;

// Steps of the start-up that can fail on their own; tests put in failing
// ones to reach the failure exits.
struct StartupSteps {
    bool (*allocateMemory)();
    bool (*initKeyboard)();
};
extern StartupSteps g_startupSteps;

// Captions of the boxes that tell of a disk that did not load or was not
// written back.
constexpr const char* DriveErrorCaption = "Drive A";
constexpr const char* DiskNotSavedCaption = "Disk image not saved";

// Splits the command line (the words after the program's name) in place at
// spaces and applies "-debug" and "-autorun FILE". A file name that does not
// fit in g_autorunPath with its "./" prefix is refused: the path stays empty,
// so the autorun file is reported missing.
void ParseCommandLine(char* commandLine);

namespace App {
// Every change of run state goes through here: entering Running,
// DebugRunning or ResumeAfterReset starts the sound and takes the input
// devices; leaving Running or DebugRunning otherwise stops and releases them.
void SetRunState(int32_t state);

// The start-up sequence up to the first run state. Empty when the main loop
// is to run; otherwise the exit code of a start-up that failed.
std::optional<int> Startup(Host* instance, char* commandLine);
// One turn of the main loop; false when the loop ends (the quit message, or
// F12 in Running under "-autorun").
bool RunTurn();
// The exit sequence after the loop; the exit code: 0, or 1 when drive A's
// modified image could not be written back.
int Exit();
}  // namespace App

// The whole program between the global objects' construction and their
// destruction: start-up, the main loop, the exit sequence.
int WinMain(Host* instance, char* commandLine);
