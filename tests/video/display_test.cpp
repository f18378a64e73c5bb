// The in-memory display: set-up through the host, the two surface forms,
// presents and clears.
#include <cstring>

#include "host/headless_host.h"
#include "tests/video/video_fixture.h"
#include "video/display.h"

namespace {

using VideoTest::VideoFixture;

class Display : public VideoFixture {
 protected:
  HeadlessHost host;
  void SetUp() override {
    VideoFixture::SetUp();
    g_host = &host;
  }
  void TearDown() override {
    Display3D::Release();
    g_host = nullptr;
    VideoFixture::TearDown();
  }
};

class NoDisplayHost : public HeadlessHost {
 public:
  bool InitDisplay() override { return false; }
};

TEST_F(Display, FailsWithoutTheHostsDisplay) {
  NoDisplayHost none;
  EXPECT_FALSE(Display3D::Init(&none));
  EXPECT_FALSE(Display3D::Init(nullptr));
  int32_t pitch = -1;
  EXPECT_EQ(Display3D::LockForDrawing(&pitch), nullptr);
  EXPECT_EQ(pitch, -1);
}

TEST_F(Display, SetUpEndsTheFirstEventListAndResetsTheWindows) {
  g_lineWindows[100].end = 504;
  g_videoEvents[0].delta = 12;
  ASSERT_TRUE(Display3D::Init(&host));
  EXPECT_EQ(g_videoEvents[0].delta, VideoListEnd);
  EXPECT_EQ(g_lineWindows[100].end, 416);
  EXPECT_EQ(g_colourTable[0xFF0F], 0xF79Eu);  // white, swapped form of 0x0FFF
}

// The back buffer is 600 rows of 1600 bytes; in texture mode the renderer
// gets half the texture's pitch, so that its two-row step is one texture row.
TEST_F(Display, SurfaceFormsAndPitch) {
  ASSERT_TRUE(Display3D::Init(&host));
  int32_t pitch = 0;
  uint8_t* back = Display3D::LockForDrawing(&pitch);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pitch, 1600);
  EXPECT_EQ(Display3D::LockForReading(&pitch), back);
  bUseTexture = 1;
  uint8_t* texture = Display3D::LockForDrawing(&pitch);
  EXPECT_EQ(pitch, 800);
  EXPECT_NE(texture, back);
  EXPECT_TRUE(Display3D::TextureMode());
  bUseTexture = 0;
  Display3D::Release();
  EXPECT_EQ(Display3D::LockForReading(&pitch), nullptr);
  EXPECT_FALSE(Display3D::TextureMode());
}

TEST_F(Display, ClearBlanksAndPresentsBothBuffers) {
  ASSERT_TRUE(Display3D::Init(&host));
  int32_t pitch = 0;
  uint8_t* p = Display3D::LockForDrawing(&pitch);
  std::memset(p, 0x5A, 600 * 1600);
  const int presents = host.Presents();
  const int32_t flips = g_flipCounter;
  Display3D::Clear(true);
  EXPECT_EQ(host.Presents(), presents + 2);
  EXPECT_EQ(g_flipCounter, flips);
  for (int i = 0; i < 600 * 1600; ++i) ASSERT_EQ(p[i], 0) << i;
  Display3D::Present();
  EXPECT_NE(g_flipCounter, flips);
  Display3D::FlushFlips();
  EXPECT_EQ(g_flipCounter, 0);
}

}  // namespace
