#!/usr/bin/python3
"""Writes reference responses of the IIR designs, computed independently with scipy.signal:
the cookbook biquads from their textbook formulas through freqz, and Butterworth filters
from scipy's own zpk design through freqz_zpk.

Usage: make_dsp_references.py <output folder>
Files: rbj.csv (design, fs, three parameters, f, re, im), butterworth.csv
(kind, fs, order, cutoff, f, re, im) and shelves.csv (kind, fs, order, frequency,
bandwidth, gain, f, re, im): Butterworth shelves from buttap's poles with the zeros moved
out and the poles in by the gain's (2 order)-th root, lp2lp/lp2hp/lp2bp at pre-warped
edges, then bilinear_zpk. bands.csv (kind, fs, order, centre, bandwidth, f, re, im): scipy's
Butterworth band-pass and band-stop with the edges centre -/+ bandwidth / 2. chebyshev.csv
(kind, fs, order, frequency, bandwidth, level, f, re, im): scipy's cheby1 (level the ripple)
and cheby2 (level the stopband attenuation), low and high pass at the frequency, band pass and
band stop between frequency -/+ bandwidth / 2. elliptic.csv (kind, fs, order, frequency, bandwidth, ripple, stop,
f, re, im): scipy's ellip. bessel.csv (kind, fs, order, frequency, bandwidth, f, re, im):
scipy's bessel with norm='mag'. legendre.csv (same columns): Papoulis's optimum-L prototype
built with numpy.polynomial.legendre, then lp2*_zpk at pre-warped edges and bilinear_zpk.
chebyshev_shelves.csv (kind, fs, order, frequency, bandwidth, gain, level, f, re, im): the
Chebyshev shelves of docs/dsp.md, rebuilt from cheb1ap's and cheb2ap's poles.
custom.csv (kind, fs, frequency, q, f, re, im):
the one-pole low pass and the two-pole resonator from their formulas in docs/dsp.md."""

import math
import os
import sys

import numpy as np
from scipy import signal

RATES = (44100.0, 48000.0, 96000.0)


def row(name, *values):
    return ",".join([name] + [repr(float(v)) for v in values]) + "\n"


def frequencies(fs, extra):
    grid = np.geomspace(20.0, 0.45 * fs, 80)
    return np.unique(np.concatenate([grid, np.asarray(extra, dtype=float)]))


def cookbook(kind, fs, f0, p, s=None):
    """b, a of one cookbook section. p is Q, bandwidth in octaves or gain in dB;
    s is the shelf slope or the band shelf's bandwidth."""
    w0 = 2.0 * math.pi * f0 / fs
    cw, sw = math.cos(w0), math.sin(w0)

    def alpha_q(q):
        return sw / (2.0 * q)

    def alpha_bw(bw):
        return sw * math.sinh(math.log(2.0) / 2.0 * bw * w0 / sw)

    if kind == "LowPass":
        al = alpha_q(p)
        b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
        a = [1 + al, -2 * cw, 1 - al]
    elif kind == "HighPass":
        al = alpha_q(p)
        b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
        a = [1 + al, -2 * cw, 1 - al]
    elif kind == "BandPass1":
        al = alpha_bw(p)
        b = [sw / 2, 0.0, -sw / 2]
        a = [1 + al, -2 * cw, 1 - al]
    elif kind == "BandPass2":
        al = alpha_bw(p)
        b = [al, 0.0, -al]
        a = [1 + al, -2 * cw, 1 - al]
    elif kind == "BandStop":
        al = alpha_bw(p)
        b = [1.0, -2 * cw, 1.0]
        a = [1 + al, -2 * cw, 1 - al]
    elif kind == "AllPass":
        al = alpha_q(p)
        b = [1 - al, -2 * cw, 1 + al]
        a = [1 + al, -2 * cw, 1 - al]
    elif kind == "BandShelf":
        big_a = 10.0 ** (p / 40.0)
        al = alpha_bw(s)
        b = [1 + al * big_a, -2 * cw, 1 - al * big_a]
        a = [1 + al / big_a, -2 * cw, 1 - al / big_a]
    elif kind in ("LowShelf", "HighShelf"):
        big_a = 10.0 ** (p / 40.0)
        al = sw / 2 * math.sqrt((big_a + 1 / big_a) * (1 / s - 1) + 2)
        k = 2 * math.sqrt(big_a) * al
        if kind == "LowShelf":
            b = [big_a * ((big_a + 1) - (big_a - 1) * cw + k),
                 2 * big_a * ((big_a - 1) - (big_a + 1) * cw),
                 big_a * ((big_a + 1) - (big_a - 1) * cw - k)]
            a = [(big_a + 1) + (big_a - 1) * cw + k,
                 -2 * ((big_a - 1) + (big_a + 1) * cw),
                 (big_a + 1) + (big_a - 1) * cw - k]
        else:
            b = [big_a * ((big_a + 1) + (big_a - 1) * cw + k),
                 -2 * big_a * ((big_a - 1) + (big_a + 1) * cw),
                 big_a * ((big_a + 1) + (big_a - 1) * cw - k)]
            a = [(big_a + 1) - (big_a - 1) * cw + k,
                 2 * ((big_a - 1) - (big_a + 1) * cw),
                 (big_a + 1) - (big_a - 1) * cw - k]
    else:
        raise ValueError(kind)
    return np.asarray(b), np.asarray(a)


# Parameters in each design's own order after the sample rate.
RBJ_CASES = {
    "LowPass":   [(1000.0, 0.7071), (5000.0, 4.0), (200.0, 0.3)],
    "HighPass":  [(1000.0, 0.7071), (5000.0, 4.0), (200.0, 0.3)],
    "AllPass":   [(1000.0, 0.7071), (5000.0, 4.0), (200.0, 0.3)],
    "BandPass1": [(1000.0, 1.0), (3000.0, 0.25), (300.0, 3.0)],
    "BandPass2": [(1000.0, 1.0), (3000.0, 0.25), (300.0, 3.0)],
    "BandStop":  [(1000.0, 1.0), (3000.0, 0.25), (300.0, 3.0)],
    "LowShelf":  [(1000.0, -6.0, 1.0), (4000.0, 12.0, 0.5), (250.0, -18.0, 1.0)],
    "HighShelf": [(1000.0, -6.0, 1.0), (4000.0, 12.0, 0.5), (250.0, -18.0, 1.0)],
    "BandShelf": [(1000.0, -6.0, 1.0), (4000.0, 12.0, 0.5), (250.0, 18.0, 2.0)],
}

BUTTERWORTH_CUTOFFS = (50.0, 1000.0, 12000.0)


def write_rbj(path):
    with open(path, "w") as out:
        out.write("design,fs,p1,p2,p3,f,re,im\n")
        for kind, cases in RBJ_CASES.items():
            for fs in RATES:
                for case in cases:
                    f0, p = case[0], case[1]
                    s = case[2] if len(case) > 2 else None
                    b, a = cookbook(kind, fs, f0, p, s)
                    f = frequencies(fs, [f0])
                    _, h = signal.freqz(b, a, worN=f, fs=fs)
                    third = s if s is not None else 0.0
                    for fi, hi in zip(f, h):
                        out.write(row(kind, fs, f0, p, third, fi, hi.real, hi.imag))


def write_butterworth(path):
    with open(path, "w") as out:
        out.write("kind,fs,order,cutoff,f,re,im\n")
        for kind, btype in (("LowPass", "lowpass"), ("HighPass", "highpass")):
            for fs in RATES:
                for order in (1, 2, 3, 4):
                    for fc in BUTTERWORTH_CUTOFFS:
                        z, p, k = signal.butter(order, fc, btype=btype, output="zpk", fs=fs)
                        f = frequencies(fs, [fc])
                        _, h = signal.freqz_zpk(z, p, k, worN=f, fs=fs)
                        for fi, hi in zip(f, h):
                            out.write(row(kind, fs, order, fc, fi, hi.real, hi.imag))


SHELF_FREQUENCIES = (100.0, 2000.0, 12000.0)
SHELF_GAINS = (-18.0, 6.0, 24.0)
BAND_SHELF_CASES = [(1000.0, 500.0), (6000.0, 2000.0), (300.0, 400.0)]


def shelf_prototype(order, gain_db):
    """The analogue low shelf with unit cutoff: gain at DC, unity at infinity."""
    _, p, _ = signal.buttap(order)
    g = (10.0 ** (gain_db / 20.0)) ** (1.0 / (2 * order))
    return g * p, p / g, 1.0


def prewarp(f, fs):
    return 2.0 * fs * math.tan(math.pi * f / fs)


def shelf_zpk(kind, fs, order, f0, bw, gain_db, prototype=None):
    z, p, k = prototype(order, gain_db) if prototype else shelf_prototype(order, gain_db)
    if kind == "LowShelf":
        z, p, k = signal.lp2lp_zpk(z, p, k, prewarp(f0, fs))
    elif kind == "HighShelf":
        z, p, k = signal.lp2hp_zpk(z, p, k, prewarp(f0, fs))
    else:
        w1, w2 = prewarp(f0 - bw / 2, fs), prewarp(f0 + bw / 2, fs)
        z, p, k = signal.lp2bp_zpk(z, p, k, math.sqrt(w1 * w2), w2 - w1)
    return signal.bilinear_zpk(z, p, k, fs)


def write_shelves(path):
    with open(path, "w") as out:
        out.write("kind,fs,order,frequency,bandwidth,gain,f,re,im\n")
        for fs in RATES:
            for kind in ("LowShelf", "HighShelf"):
                for order in (1, 2, 3, 4):
                    for f0 in SHELF_FREQUENCIES:
                        for gain in SHELF_GAINS:
                            z, p, k = shelf_zpk(kind, fs, order, f0, 0.0, gain)
                            f = frequencies(fs, [f0])
                            _, h = signal.freqz_zpk(z, p, k, worN=f, fs=fs)
                            for fi, hi in zip(f, h):
                                out.write(row(kind, fs, order, f0, 0.0, gain, fi, hi.real, hi.imag))
            for order in (1, 2):
                for f0, bw in BAND_SHELF_CASES:
                    for gain in (-12.0, 6.0, 24.0):
                        z, p, k = shelf_zpk("BandShelf", fs, order, f0, bw, gain)
                        f = frequencies(fs, [f0, f0 - bw / 2, f0 + bw / 2])
                        _, h = signal.freqz_zpk(z, p, k, worN=f, fs=fs)
                        for fi, hi in zip(f, h):
                            out.write(row("BandShelf", fs, order, f0, bw, gain, fi, hi.real, hi.imag))


BAND_CASES = [(1000.0, 500.0), (6000.0, 2000.0), (500.0, 400.0), (12000.0, 8000.0)]


def write_bands(path):
    with open(path, "w") as out:
        out.write("kind,fs,order,centre,bandwidth,f,re,im\n")
        for kind, btype in (("BandPass", "bandpass"), ("BandStop", "bandstop")):
            for fs in RATES:
                for order in (1, 2, 3, 4, 5, 6, 7, 8, 50):
                    for f0, bw in BAND_CASES:
                        zpk = signal.butter(order, edges_of(f0, bw), btype=btype, output="zpk", fs=fs)
                        write_response(out, (kind, fs, order, f0, bw), zpk, fs, f0, bw)


CHEBYSHEV_EDGE_CASES = [(1000.0, 0.0), (100.0, 0.0), (12000.0, 0.0)]
CHEBYSHEV_BAND_CASES = [(1000.0, 500.0), (6000.0, 2000.0)]


def write_response(out, values, zpk, fs, f0, bw):
    """The response rows of one setting: the name and values, then f, re, im over the grid with
    extra points around the edge or the band."""
    edges = [f0 - bw / 2, f0 + bw / 2]
    low, high = (f0 * 0.5, f0 * 2.0) if bw == 0.0 else (edges[0] * 0.7, edges[1] * 1.4)
    extra = [f0] + ([] if bw == 0.0 else edges) + list(np.geomspace(low, min(high, 0.45 * fs), 40))
    f = frequencies(fs, extra)
    _, h = signal.freqz_zpk(*zpk, worN=f, fs=fs)
    for fi, hi in zip(f, h):
        out.write(row(values[0], *values[1:], fi, hi.real, hi.imag))


PASS_KINDS = (("LowPass", "lowpass"), ("HighPass", "highpass"), ("BandPass", "bandpass"), ("BandStop", "bandstop"))


def edges_of(f0, bw):
    return f0 if bw == 0.0 else [f0 - bw / 2, f0 + bw / 2]


def cases_of(btype):
    return CHEBYSHEV_EDGE_CASES if btype in ("lowpass", "highpass") else CHEBYSHEV_BAND_CASES


def write_chebyshev(path):
    with open(path, "w") as out:
        out.write("kind,fs,order,frequency,bandwidth,level,f,re,im\n")
        for family, design, levels in (("I", signal.cheby1, (0.5, 3.0)), ("II", signal.cheby2, (48.0, 20.0))):
            for kind, btype in PASS_KINDS:
                for fs in RATES:
                    for order in (1, 2, 3, 4, 5, 6, 7, 8, 50):
                        for f0, bw in cases_of(btype):
                            for level in levels:
                                zpk = design(order, level, edges_of(f0, bw), btype=btype, output="zpk", fs=fs)
                                write_response(out, (family + kind, fs, order, f0, bw, level), zpk, fs, f0, bw)



def write_elliptic(path):
    with open(path, "w") as out:
        out.write("kind,fs,order,frequency,bandwidth,ripple,stop,f,re,im\n")
        for kind, btype in PASS_KINDS:
            for fs in RATES:
                for order in (1, 2, 3, 4, 5, 6, 7, 8, 50):
                    for f0, bw in cases_of(btype):
                        for rp, rs in ((1.0, 48.0), (0.1, 30.0)):
                            zpk = signal.ellip(order, rp, rs, edges_of(f0, bw), btype=btype, output="zpk", fs=fs)
                            write_response(out, (kind, fs, order, f0, bw, rp, rs), zpk, fs, f0, bw)


def write_all_pole(path, top_order, zpk_of):
    """Bessel and Legendre: orders 1 to 8 and the top order of each kind."""
    with open(path, "w") as out:
        out.write("kind,fs,order,frequency,bandwidth,f,re,im\n")
        for kind, btype in PASS_KINDS:
            for fs in RATES:
                for order in (1, 2, 3, 4, 5, 6, 7, 8, top_order):
                    for f0, bw in cases_of(btype):
                        write_response(out, (kind, fs, order, f0, bw), zpk_of(order, edges_of(f0, bw), btype, fs), fs, f0, bw)


def write_bessel(path):
    write_all_pole(path, 25, lambda order, edges, btype, fs: signal.bessel(order, edges, btype=btype, output="zpk", norm="mag", fs=fs))


def legendre_prototype(n):
    """The optimum-L analogue low pass, 3.01 dB down at 1: |H|^2 = 1 / (1 + L(w^2))."""
    from numpy.polynomial import legendre as leg
    from numpy.polynomial import polynomial as poly
    k = (n - 1) // 2
    a = np.zeros(k + 1)
    for i in range(k + 1):
        if n % 2 == 1 or i % 2 == k % 2:
            a[i] = 2 * i + 1
    integrand = leg.legmul(a, a)
    if n % 2 == 0:
        integrand = leg.legadd(leg.legmulx(integrand), integrand)
    antiderivative = leg.legint(integrand, lbnd=-1)
    in_u = np.polynomial.Polynomial(leg.leg2poly(antiderivative))
    in_w = in_u(np.polynomial.Polynomial([-1.0, 2.0]))
    in_w = in_w / in_w(1.0)
    roots = (in_w + 1.0).roots()
    s = np.sqrt(-roots.astype(complex))
    s = np.where(s.real > 0, -s, s)
    k_gain = np.real(np.prod(-s))
    return np.array([]), s, k_gain


def legendre_zpk(order, edges, btype, fs):
    z, p, k = legendre_prototype(order)
    if btype in ("lowpass", "highpass"):
        w = prewarp(edges, fs)
        z, p, k = (signal.lp2lp_zpk if btype == "lowpass" else signal.lp2hp_zpk)(z, p, k, w)
    else:
        w1, w2 = prewarp(edges[0], fs), prewarp(edges[1], fs)
        z, p, k = (signal.lp2bp_zpk if btype == "bandpass" else signal.lp2bs_zpk)(z, p, k, math.sqrt(w1 * w2), w2 - w1)
    return signal.bilinear_zpk(z, p, k, fs)


def write_legendre(path):
    # numpy's double-precision roots of the order-25 polynomial miss the edge by 0.3 dB; order 20
    # is the highest they hold to 1e-4 dB.
    write_all_pole(path, 20, legendre_zpk)


def chebyshev_shelf_prototype(poles_of):
    """The shelf of a Chebyshev prototype's poles (its zeros unused): each pole p gives the pole
    p / g and the zero g p, g the gain's (2 order)-th root."""
    def prototype(order, gain_db):
        p = poles_of(order)
        g = (10.0 ** (gain_db / 20.0)) ** (1.0 / (2 * order))
        return g * p, p / g, 1.0
    return prototype


def write_chebyshev_shelves(path):
    with open(path, "w") as out:
        out.write("kind,fs,order,frequency,bandwidth,gain,level,f,re,im\n")
        for family, poles_of, level in (("I", lambda n: signal.cheb1ap(n, 1.0)[1], 1.0),
                                        ("II", lambda n: signal.cheb2ap(n, 40.0)[1], 40.0)):
            prototype = chebyshev_shelf_prototype(poles_of)
            for fs in RATES:
                for kind in ("LowShelf", "HighShelf", "BandShelf"):
                    for order in (1, 2, 3, 4, 5, 6, 7, 8):
                        for f0, bw in ((1000.0, 500.0), (6000.0, 2000.0)):
                            for gain in (-12.0, 6.0):
                                width = bw if kind == "BandShelf" else 0.0
                                z, p, k = shelf_zpk(kind, fs, order, f0, width, gain, prototype)
                                f = frequencies(fs, [f0] + list(np.geomspace(f0 * 0.5, min(f0 * 2.0, 0.45 * fs), 30)))
                                _, h = signal.freqz_zpk(z, p, k, worN=f, fs=fs)
                                for fi, hi in zip(f, h):
                                    out.write(row(family + kind, fs, order, f0, width, gain, level, fi, hi.real, hi.imag))


def write_custom(path):
    with open(path, "w") as out:
        out.write("kind,fs,frequency,q,f,re,im\n")
        for fs in RATES:
            for f0 in (50.0, 1000.0, 15000.0):
                f = frequencies(fs, [f0])
                p = math.exp(-2.0 * math.pi * f0 / fs)
                _, h = signal.freqz([1.0 - p], [1.0, -p], worN=f, fs=fs)
                for fi, hi in zip(f, h):
                    out.write(row("OnePole", fs, f0, 0.0, fi, hi.real, hi.imag))
                for q in (0.5, 2.0, 10.0):
                    w = 2.0 * math.pi * f0 / fs
                    r = math.exp(-math.pi * f0 / (q * fs))
                    a = [1.0, -2.0 * r * math.cos(w), r * r]
                    _, peak = signal.freqz([1.0], a, worN=[f0], fs=fs)
                    _, h = signal.freqz([1.0 / abs(peak[0])], a, worN=f, fs=fs)
                    for fi, hi in zip(f, h):
                        out.write(row("TwoPole", fs, f0, q, fi, hi.real, hi.imag))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_rbj(os.path.join(folder, "rbj.csv"))
    write_butterworth(os.path.join(folder, "butterworth.csv"))
    write_shelves(os.path.join(folder, "shelves.csv"))
    write_bands(os.path.join(folder, "bands.csv"))
    write_chebyshev(os.path.join(folder, "chebyshev.csv"))
    write_custom(os.path.join(folder, "custom.csv"))
    write_elliptic(os.path.join(folder, "elliptic.csv"))
    write_bessel(os.path.join(folder, "bessel.csv"))
    write_legendre(os.path.join(folder, "legendre.csv"))
    write_chebyshev_shelves(os.path.join(folder, "chebyshev_shelves.csv"))


if __name__ == "__main__":
    main()
