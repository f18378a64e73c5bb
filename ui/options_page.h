// The options page: the settings of graphics, emulation, sound, start-up,
// keyboard and debugging, each written the moment its control changes (a
// few take effect only at the next start, and the page says so), and the
// list of TOS ROM and cartridge images with Add, Set Active and Delete.
#pragma once

#include <string>
#include <vector>

#include "ui/page_controls.h"

namespace OptionsId {
constexpr int Adapter = 1155;
constexpr int CpuRendering = 1190;
constexpr int GpuTexture = 1191;
constexpr int FirstSoftwareMode = 1192;  // "Normal", "Half (fastest)", "Interlace", "Blend"
constexpr int LastSoftwareMode = 1195;
constexpr int Filtering = 1196;
constexpr int TextureNote = 1204;
constexpr int DefaultSnapshotRun = 1200;
constexpr int AskFullscreen = 1198;
constexpr int Fullscreen = 1199;
constexpr int ConfirmQuit = 1201;
constexpr int VblSync = 1197;
constexpr int Refresh = 1156;
constexpr int FrameSkipField = 1161;
constexpr int FrameSkipArrows = 1164;
constexpr int Desktop = 1205;
constexpr int ModeNote = 1206;
constexpr int Stfm = 1149;
constexpr int Ste = 1150;
constexpr int FirstRam = 1145;  // "512K", "1MB", "2MB", "4MB"
constexpr int LastRam = 1148;
constexpr int RealTime = 1153;
constexpr int UltraFast = 1154;
constexpr int St8Mhz = 1157;
constexpr int PcFullSpeed = 1158;
constexpr int ArrowJoystick = 1189;
constexpr int PcJoystick = 1186;
constexpr int Mono = 1202;
constexpr int Stereo = 1203;
constexpr int Ym2149 = 1142;
constexpr int SteDac = 1144;
constexpr int DiskNoise = 1143;
constexpr int LowPass = 1188;
constexpr int KeepSound = 1207;
constexpr int Profile = 1187;
constexpr int SoundDebug = 1184;
constexpr int RomListView = 1042;
constexpr int Add = 1053;
constexpr int SetActive = 1054;
constexpr int Delete = 1052;
}  // namespace OptionsId

enum RomColumn { RomFilename, RomType, RomBase, RomVer, RomDate, RomCountry, RomActive, RomColumnCount };

struct RomColumnInfo {
    const char* title;
    int width;  // pixels
};
extern const RomColumnInfo g_romListColumns[RomColumnCount];

// A cell of the ROM list for an entry of g_romList ("" for an id not in the list).
std::string RomListCell(int id, int column);

class OptionsPage {
public:
    OptionsPage();

    PageControls controls;

    // The drop-down lists' lines and chosen line (-1 for none).
    std::vector<std::string> adapterLines;
    int adapterChoice = -1;
    std::vector<std::string> refreshLines;
    int refreshChoice = -1;

    // The ROM list: entry ids in the list's order (sorted by file name).
    const std::vector<int>& RomIds() const { return romIds_; }
    int SelectedRom() const { return selectedRom_; }
    void SelectRom(int row);

    // Buttons, check boxes and radios by id; `checked` is a box's new state.
    void Command(int id, bool checked = false);
    // A line chosen in one of the two drop-down lists.
    void ChooseLine(int id, int line);
    // The up-down arrows: +1 for the upper arrow, -1 for the lower.
    void FrameSkipDelta(int delta);

    static void ShowRestartNotice();

private:
    void FillDisplayCombos();
    void UpdateRenderControls();
    void AddRomRow(int id);
    void ShowFrameSkip();
    void AddRom();
    void SetActiveRom();

    std::vector<int> romIds_;
    int selectedRom_ = -1;
};
