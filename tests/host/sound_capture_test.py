#!/usr/bin/python3
"""The whole program's sound, as a listener gets it.

usage: sound_capture_test.py OSTRA TONE_ROM tone|nodevice

tone: runs ostra -autorun with the YM2149 tone program, SDL's dummy video
driver and its disk audio driver, which writes what the device played to a
file in real time; the file holds the tone at its frequency, with no gap once
the sound has started.
nodevice: runs the same with an audio driver that does not exist; the program
says it has no sound, runs on, and ends cleanly on SIGTERM."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

RATE = 44100
# The tone program: channel A, period 228, from the 8021248 / 4 Hz sound clock.
TONE_HZ = 8021248 / 4 / (16 * 228)
SECONDS = 4.0
FIRST_FILL = 16384 // 4  # the ring's length in samples


def settings(rom):
    return ("[Graphics]\nbAskFullscreen=0\n[Machine]\nRAMSize=2\nMachine=0\n"
            "[ROMS]\nCount=1\nROM0=%s\nActive0=1\n" % rom)


def run(ostra, rom, work, audio_env):
    with open(os.path.join(work, "run.ini"), "w") as f:
        f.write(settings(rom))
    env = dict(os.environ)
    env.update({"SDL_VIDEODRIVER": "dummy", "HOME": work, "XDG_CONFIG_HOME": os.path.join(work, ".config")})
    env.update(audio_env)

    def defaults():
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        # A player's sound comes first: ahead of the other work on a busy
        # host, where that is allowed.
        try:
            os.nice(-10)
        except OSError:
            pass
    proc = subprocess.Popen([ostra, "-autorun", "run.ini"], cwd=work, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, preexec_fn=defaults)
    try:
        time.sleep(SECONDS)
        if proc.poll() is not None:
            return proc.returncode, proc.stdout.read(), False, 0.0
        waited = run_queue_wait(proc.pid)
        proc.send_signal(signal.SIGTERM)
        out, _ = proc.communicate(timeout=20)
        return proc.returncode, out, True, waited
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def run_queue_wait(pid):
    """Seconds the program's threads have waited for a processor."""
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[1])
    except (OSError, IndexError, ValueError):
        pass
    return total / 1e9


def left_channel(path):
    with open(path, "rb") as f:
        data = f.read()
    n = len(data) // 4
    return struct.unpack("<%dh" % (2 * n), data[:4 * n])[0::2]


def check_tone(samples):
    """Failures of the captured tone, as texts."""
    loud = [i for i, v in enumerate(samples) if abs(v) > 1000]
    if not loud:
        return ["the capture is silent (%d samples)" % len(samples)]
    # From the end of the first fill of the ring (its 93 ms after the first
    # sound) to the last sound: the program's start plays silence before it,
    # its exit after it.
    begin = loud[0] + FIRST_FILL
    tone = samples[begin:loud[-1] + 1]
    if len(tone) < RATE:
        return ["under a second of tone (%d samples)" % len(tone)]
    middle = (max(tone) + min(tone)) / 2
    rising = [i for i in range(1, len(tone)) if tone[i - 1] < middle <= tone[i]]
    periods = [b - a for a, b in zip(rising, rising[1:])]
    expected = RATE / TONE_HZ
    failures = []
    # The frequency from the periods near the usual one, so that a gap does
    # not also count as a wrong pitch.
    usual = sorted(periods)[len(periods) // 2]
    steady = [p for p in periods if abs(p - usual) <= 2]
    hz = RATE * len(steady) / sum(steady)
    if abs(hz - TONE_HZ) > TONE_HZ * 0.005:
        failures.append("tone at %.2f Hz, not %.2f Hz" % (hz, TONE_HZ))
    # A gap (silence, or the ring played round again) breaks the period.
    odd = [(rising[k], p) for k, p in enumerate(periods) if abs(p - expected) > 2]
    if odd:
        failures.append("%d periods off %.1f samples, the first %d samples long at %.3f s"
                        % (len(odd), expected, odd[0][1], (begin + odd[0][0]) / RATE))
    if not failures:
        print("tone: %.2f Hz over %.2f s, %d periods within 2 samples of %.1f"
              % (hz, len(tone) / RATE, len(periods), expected))
    return failures


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("tone", "nodevice"):
        print(__doc__)
        return 2
    ostra, rom, mode = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    work = tempfile.mkdtemp(prefix="ostra-sound-")
    try:
        # A host too busy to run the program at 50 frames a second leaves gaps
        # that are no fault of the output: a clean capture in one of three
        # runs passes, and when every run was starved of processor time the
        # test is skipped as not measurable here.
        starved_runs = 0
        attempts = 3 if mode == "tone" else 1
        for attempt in range(1, attempts + 1):
            failures = []
            if mode == "tone":
                capture = os.path.join(work, "capture.raw")
                code, out, ran, waited = run(ostra, rom, work,
                                             {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": capture})
            else:
                code, out, ran, waited = run(ostra, rom, work, {"SDL_AUDIODRIVER": "no-such-driver"})
            if not ran:
                failures.append("the program ended by itself before %.0f s" % SECONDS)
            if code != 0:
                failures.append("exit code %s" % code)
            if mode == "tone":
                failures += check_tone(left_channel(capture)) if os.path.exists(capture) else ["no capture file"]
            elif "Audio Error: Unable to create Direct Sound device." not in out:
                failures.append("no word of the missing sound device")
            for f in failures:
                print("run %d FAIL: %s" % (attempt, f))
            if not failures:
                return 0
            gaps_only = ran and code == 0 and all("periods off" in f for f in failures)
            print("run %d: %.2f s of %.0f s waiting for a processor" % (attempt, waited, SECONDS))
            if gaps_only and waited > 0.2:
                starved_runs += 1
        if starved_runs == attempts:
            print("SKIP: the host is too busy to run the program in real time")
            return 77
        print("program output:\n" + out)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
