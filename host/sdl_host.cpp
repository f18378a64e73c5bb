// The SDL host.
#include "host/sdl_host.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "ui/views/menu_view.h"
#include "sound/audio_out.h"
#include "ui/main_window.h"

namespace {

bool IsMenuOpen() { return g_currentPage != MenuClosed; }

volatile std::sig_atomic_t g_hangupSeen = 0;

void OnHangup(int) { g_hangupSeen = 1; }

// The terminal the program was started from has closed: the program ends as
// it does on SIGINT and SIGTERM (which SDL turns into its quit event),
// writing its disk back and saving its settings. A hang-up that the parent
// chose to ignore (nohup) stays ignored.
void CatchHangup() {
    struct sigaction old = {};
    if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
    struct sigaction on = {};
    on.sa_handler = OnHangup;
    on.sa_flags = SA_RESTART;
    sigemptyset(&on.sa_mask);
    sigaction(SIGHUP, &on, nullptr);
}

// SDL shows a box on X11 in a child process it forks (on Wayland the child
// runs zenity) and waits for that child in waitpid, retrying when a signal
// interrupts it, while its own SIGINT and SIGTERM handler and the hang-up
// handler above only record a quit for the main loop: such a signal would
// wait until someone answered the box. And before SDL's handler exists,
// SIGINT's and SIGTERM's default action ends the program and leaves the
// child's box on the screen. So while a box shows, every child forked tells
// its process id through a pipe first thing, and a signal that ends the
// program kills those children before it goes where it went before: to its
// handler, or, once the box is gone, to the default action. A signal that was
// ignored stays ignored.
constexpr int kBoxEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kBoxEndingCount = sizeof kBoxEndingSignals / sizeof kBoxEndingSignals[0];

int g_boxPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_boxForks = 0;
volatile std::sig_atomic_t g_boxChildrenEnded = 0;
// Once a box was ended by a signal that went on to a handler, the program is
// on its way out: a later box is not shown either.
volatile std::sig_atomic_t g_boxEndedBySignal = 0;
volatile std::sig_atomic_t g_boxSignalSeen[kBoxEndingCount] = {};
bool g_caughtDuringBox[kBoxEndingCount] = {};
struct sigaction g_beforeBox[kBoxEndingCount] = {};

bool HasHandler(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

bool IsIgnored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

void OnForkDuringBox() {
    if (g_boxPipe[1] >= 0) g_boxForks = g_boxForks + 1;
}

void OnBoxChildStarted() {
    if (g_boxPipe[1] < 0) return;
    // In the child these signals simply end the box: the handler inherited
    // from the parent would take the ids meant for the parent.
    for (int i = 0; i < kBoxEndingCount; ++i)
        if (g_caughtDuringBox[i]) signal(kBoxEndingSignals[i], SIG_DFL);
    const pid_t self = getpid();
    bool signalSeen = false;
    for (int i = 0; i < kBoxEndingCount; ++i) signalSeen = signalSeen || g_boxSignalSeen[i] != 0;
    // A signal that came before the fork: no box at all.
    if (write(g_boxPipe[1], &self, sizeof self) != sizeof self || signalSeen) _exit(1);
}

// A child forked just before the signal may not have told its id yet: it does
// at once, so the wait is short, and bounded for a fork made on this very
// thread between the count and the child's start.
void EndBoxChildren() {
    while (g_boxChildrenEnded < g_boxForks) {
        pid_t pid = 0;
        const ssize_t n = read(g_boxPipe[0], &pid, sizeof pid);
        if (n == sizeof pid) {
            kill(pid, SIGKILL);
            g_boxChildrenEnded = g_boxChildrenEnded + 1;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        pollfd ready = {g_boxPipe[0], POLLIN, 0};
        if (n >= 0 || errno != EAGAIN || poll(&ready, 1, 2000) <= 0) return;
    }
}

void OnSignalDuringBox(int sig, siginfo_t* info, void* context) {
    int i = 0;
    while (i < kBoxEndingCount && kBoxEndingSignals[i] != sig) ++i;
    if (i == kBoxEndingCount) return;
    const int savedErrno = errno;
    g_boxSignalSeen[i] = 1;
    EndBoxChildren();
    errno = savedErrno;
    const struct sigaction& before = g_beforeBox[i];
    if (!HasHandler(before)) return;
    g_boxEndedBySignal = 1;
    if ((before.sa_flags & SA_SIGINFO) != 0)
        before.sa_sigaction(sig, info, context);
    else
        before.sa_handler(sig);
}

// SDL_ShowMessageBox with SIGTERM, SIGINT and SIGHUP ending the box; a box so
// ended returns as one that failed.
int ShowBox(const SDL_MessageBoxData& box, int* pressed) {
    static const bool forksSeen = pthread_atfork(OnForkDuringBox, nullptr, OnBoxChildStarted) == 0;
    if (g_boxEndedBySignal) return SDL_SetError("the program is ending");
    bool anyCaught = false;
    for (int i = 0; i < kBoxEndingCount; ++i) {
        g_caughtDuringBox[i] =
            sigaction(kBoxEndingSignals[i], nullptr, &g_beforeBox[i]) == 0 && !IsIgnored(g_beforeBox[i]);
        anyCaught = anyCaught || g_caughtDuringBox[i];
    }
    if (!forksSeen || !anyCaught || pipe2(g_boxPipe, O_CLOEXEC) != 0) return SDL_ShowMessageBox(&box, pressed);
    fcntl(g_boxPipe[0], F_SETFL, O_NONBLOCK);
    g_boxForks = 0;
    g_boxChildrenEnded = 0;
    struct sigaction during = {};
    during.sa_sigaction = OnSignalDuringBox;
    during.sa_flags = SA_SIGINFO | SA_RESTART;
    // One ending signal at a time: the children are counted off once.
    sigemptyset(&during.sa_mask);
    for (int sig : kBoxEndingSignals) sigaddset(&during.sa_mask, sig);
    for (int i = 0; i < kBoxEndingCount; ++i) {
        g_boxSignalSeen[i] = 0;
        if (g_caughtDuringBox[i]) sigaction(kBoxEndingSignals[i], &during, nullptr);
    }

    const int result = SDL_ShowMessageBox(&box, pressed);

    for (int i = 0; i < kBoxEndingCount; ++i)
        if (g_caughtDuringBox[i]) sigaction(kBoxEndingSignals[i], &g_beforeBox[i], nullptr);
    const int pipeEnds[2] = {g_boxPipe[0], g_boxPipe[1]};
    g_boxPipe[0] = g_boxPipe[1] = -1;
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    for (int i = 0; i < kBoxEndingCount; ++i)
        if (g_boxSignalSeen[i] && g_caughtDuringBox[i] && !HasHandler(g_beforeBox[i])) raise(kBoxEndingSignals[i]);
    return result;
}

}  // namespace

SdlHost::SdlHost() {
    // A window's close button and Alt+F4 under Windows: the program decides.
    SDL_SetHint(SDL_HINT_WINDOWS_NO_CLOSE_ON_ALT_F4, "1");
    CatchHangup();
}

SdlHost::~SdlHost() {
    input_.reset();
    audio_.Close();
    display_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

uint8_t SdlHost::KeyCode(SDL_Scancode scancode) { return SdlInput::KeyCode(scancode); }

bool SdlHost::CanShowBoxes() const {
    const char* driver = videoStarted_ ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

MessageAnswer SdlHost::ShowMessage(const char* text, const char* caption, MessageButtons buttons, MessageIcon icon) {
    const MessageAnswer fallback = buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    if (CanShowBoxes()) {
        const SDL_MessageBoxButtonData ok[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"}};
        const SDL_MessageBoxButtonData yesNo[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
                                                  {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "No"}};
        const bool question = buttons == MessageButtons::YesNo;
        const SDL_MessageBoxData box = {
            static_cast<Uint32>(icon == MessageIcon::Warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION),
            window_,
            caption,
            text,
            question ? 2 : 1,
            question ? yesNo : ok,
            nullptr};
        int pressed = -1;
        if (ShowBox(box, &pressed) == 0) {
            if (!question) return MessageAnswer::Ok;
            return pressed == 1 ? MessageAnswer::Yes : MessageAnswer::No;
        }
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return fallback;
}

bool SdlHost::CreateMainWindow(bool fullscreen, const char* title) {
    if (!videoStarted_) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
            return false;
        }
        videoStarted_ = true;
    }
    // Full screen starts as a borderless 1024 x 768 window; the display
    // switches it to the chosen mode.
    const Uint32 flags = SDL_WINDOW_SHOWN | (fullscreen ? SDL_WINDOW_BORDERLESS : 0);
    window_ =
        SDL_CreateWindow(title, fullscreen ? 0 : SDL_WINDOWPOS_UNDEFINED, fullscreen ? 0 : SDL_WINDOWPOS_UNDEFINED,
                         fullscreen ? 1024 : 800, fullscreen ? 768 : 600, flags);
    if (window_ == nullptr) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return false;
    }
    display_ = std::make_unique<SdlDisplay>(window_);
    input_ = std::make_unique<SdlInput>(window_);
    return true;
}

bool SdlHost::PumpMessages(HostEventSink& sink) {
    if (g_hangupSeen) return true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) return true;
        // Releases go to the menu's view also while it is closed, so that a key
        // or button let go while the machine runs is not held in the menu.
        if (IsMenuOpen() || e.type == SDL_KEYUP || e.type == SDL_MOUSEBUTTONUP) MenuView::OnSdlEvent(e);
        HostEvent h{};
        switch (e.type) {
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    h.type = HostEvent::Close;
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    AudioOut::SetFocus(true);
                    h.type = HostEvent::Activate;
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    AudioOut::SetFocus(false);
                    continue;
                } else {
                    continue;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                h.key = KeyCode(e.key.keysym.scancode);
                if (e.type == SDL_KEYUP)
                    h.type = HostEvent::KeyUp;
                else if ((e.key.keysym.mod & KMOD_ALT) != 0 || e.key.keysym.scancode == SDL_SCANCODE_F10)
                    h.type = HostEvent::SystemKeyDown;
                else
                    h.type = HostEvent::KeyDown;
                break;
            case SDL_TEXTINPUT:
                h.type = HostEvent::Text;
                std::snprintf(h.text, sizeof h.text, "%s", e.text.text);
                break;
            case SDL_MOUSEMOTION:
                h.type = HostEvent::MouseMove;
                h.x = e.motion.x;
                h.y = e.motion.y;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                h.type = e.type == SDL_MOUSEBUTTONDOWN ? HostEvent::MouseDown : HostEvent::MouseUp;
                h.x = e.button.x;
                h.y = e.button.y;
                h.button = e.button.button;
                break;
            case SDL_MOUSEWHEEL: {
                h.type = HostEvent::MouseWheel;
                h.wheel = e.wheel.y;
                SDL_GetMouseState(&h.x, &h.y);
                break;
            }
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                if (display_) display_->OnRenderReset(e.type == SDL_RENDER_DEVICE_RESET);
                continue;
            default: continue;
        }
        sink.OnHostEvent(h);
    }
    return false;
}

void SdlHost::ShowCursor(bool visible) {
    if (videoStarted_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlHost::PaintMenu() {
    SDL_Renderer* renderer = display_ ? display_->Renderer() : nullptr;
    if (renderer == nullptr || display_->TestCooperativeLevel() != DeviceState::Ok) return;
    int w = 800, h = 600;
    SDL_RenderGetLogicalSize(renderer, &w, &h);
    MenuView::Paint(renderer, w > 0 ? w : 800, h > 0 ? h : 600);
    SDL_RenderPresent(renderer);
}

DisplayBackend* SdlHost::Display() { return display_.get(); }

InputBackend* SdlHost::Input() { return input_.get(); }

AudioDevice* SdlHost::AudioOutput() { return &audio_; }

void SdlHost::Sleep(uint32_t milliseconds) { SDL_Delay(milliseconds); }

uint32_t SdlHost::TimeMs() { return SDL_GetTicks(); }
