#!/usr/bin/python3
"""Writes the oscillators' band-limiting tables computed independently with numpy: a windowed
sinc of +-7.2 zero crossings (8 crossings, 8 points per crossing, 129 points) with a Blackman
window, made minimum phase through its real cepstrum, integrated once (step) and twice (ramp),
normalised, and turned into the residuals of a unit step and a unit ramp.

Usage: make_effects_references.py <output folder>
File: minblep.csv (i, step, ramp)."""

import os
import sys

import numpy as np


def tables():
    zero_crossings = 8
    oversampling = np.float32(8.0)
    n = int(np.float32(2 * zero_crossings) * oversampling + np.float32(1.0))
    i = np.arange(n, dtype=np.float64)
    point_nine = float(np.float32(0.9))

    x = 2.0 * zero_crossings * point_nine * i / (n - 1) - zero_crossings * point_nine
    s = np.sinc(x)   # sin(pi x) / (pi x), 1 at 0

    w = (float(np.float32(0.42)) - 0.5 * np.cos(2 * np.pi * i / (n - 1))
         + float(np.float32(0.08)) * np.cos(4 * np.pi * i / (n - 1)))
    s = s * w

    cepstrum = np.fft.ifft(np.log(np.abs(np.fft.fft(s)))).real
    folded = np.zeros(n)
    folded[0] = cepstrum[0]
    folded[1:n // 2] = 2.0 * cepstrum[1:n // 2]
    if n % 2 == 0:
        folded[n // 2] = cepstrum[n // 2]
    h = np.fft.ifft(np.exp(np.fft.fft(folded))).real

    step = np.cumsum(h).astype(np.float32)
    ramp = np.cumsum(np.cumsum(h)).astype(np.float32)
    step = np.float32(1.0) - step * (np.float32(1.0) / step[-1])
    ramp = ramp * (np.float32(1.0) / ramp[-1]) - (np.arange(n, dtype=np.float32) / np.float32(n))
    return step, ramp


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    step, ramp = tables()
    with open(os.path.join(folder, "minblep.csv"), "w") as out:
        out.write("i,step,ramp\n")
        for k, (a, b) in enumerate(zip(step, ramp)):
            out.write(f"{k},{float(a)!r},{float(b)!r}\n")


if __name__ == "__main__":
    main()
