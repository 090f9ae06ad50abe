#!/usr/bin/env python3
"""Synthesises the alarm sounds shipped in data/sounds/.

The sounds are made from plain sine tones here, so they are ours and carry the
program's licence. Run it again after a change and commit the .wav files:

    python3 scripts/make-sounds.py
"""
import math
import os
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "sounds")


def bell(freq, t):
    """A struck bell: a few inharmonic partials, each dying away at its own pace."""
    partials = ((1.0, 1.0, 2.2), (2.0, 0.5, 3.5), (2.76, 0.3, 5.0), (5.4, 0.12, 8.0))
    return sum(a * math.exp(-d * t) * math.sin(2 * math.pi * freq * r * t) for r, a, d in partials)


def render(length, notes):
    """notes: (start seconds, function of time since the start)."""
    samples = [0.0] * int(length * RATE)
    for start, voice in notes:
        first = int(start * RATE)
        for i in range(first, len(samples)):
            samples[i] += voice((i - first) / RATE)
    peak = max(abs(s) for s in samples) or 1.0
    # Fade the last 20 ms so the loop joins without a click.
    fade = int(0.02 * RATE)
    for i in range(fade):
        samples[-1 - i] *= i / fade
    return [s / peak * 0.8 for s in samples]


def beep(freq, length):
    ramp = 0.005

    def voice(t):
        if t >= length:
            return 0.0
        env = min(1.0, t / ramp, (length - t) / ramp)
        # A little of the third harmonic gives the hard edge of a clock beeper.
        return env * (math.sin(2 * math.pi * freq * t) + 0.25 * math.sin(2 * math.pi * 3 * freq * t))

    return voice


def write(name, samples):
    path = os.path.join(OUT, name)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))
    print(path, os.path.getsize(path), "bytes")


def main():
    os.makedirs(OUT, exist_ok=True)
    # Two falling bell notes, then a pause before the loop rings again.
    write("Chime.wav", render(1.8, [(0.0, lambda t: bell(1318.5, t)), (0.45, lambda t: bell(1046.5, t))]))
    # Four quick beeps and a rest, like a bedside alarm clock.
    write("Beeper.wav", render(1.0, [(i * 0.13, beep(2000.0, 0.08)) for i in range(4)]))
    # A rising C major arpeggio on soft bells.
    write("Bells.wav", render(1.9, [(0.0, lambda t: bell(523.25, t)), (0.25, lambda t: bell(659.25, t)),
                                    (0.5, lambda t: bell(783.99, t))]))


if __name__ == "__main__":
    main()
