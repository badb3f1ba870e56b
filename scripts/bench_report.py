#!/usr/bin/env python3
"""Turns the benchmark results into the table of ratios and goals."""
import json
import sys


def medians(path):
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        name = b.get("run_name", b["name"])
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
        out[name] = b["real_time"] * unit  # seconds per iteration
    return out


def memory(path):
    values = {}
    with open(path) as f:
        for line in f:
            key, value = line.split()
            values[key] = int(value)
    return values


def main():
    t = medians(sys.argv[1])
    mem = memory(sys.argv[2])
    rows = []

    def ratio(name, value, goal, higher_is_better=True, note=""):
        holds = value >= goal if higher_is_better else value <= goal
        sign = ">=" if higher_is_better else "<="
        rows.append((name, f"{value:.2f}", f"{sign} {goal}", "holds" if holds else "MISSED", note))

    bare = t.get("BM_BareRoundTrip")
    if bare and "BM_GenRandom16" in t:
        ratio("SKF_GenRandom(16) rate / bare round trip rate", bare / t["BM_GenRandom16"], 0.8)
    if "BM_OpenSslSm2Sign" in t and "BM_EccSignData" in t:
        ratio("SKF_ECCSignData rate / OpenSSL SM2 sign rate", t["BM_OpenSslSm2Sign"] / t["BM_EccSignData"], 0.75)
    if bare and "BM_Sm4EncryptUpdate64K" in t:
        floor = 512 * bare  # 64 KiB in 128-byte exchanges
        ratio("SKF_EncryptUpdate 64 KiB rate / (128 B per bare round trip)", floor / t["BM_Sm4EncryptUpdate64K"], 0.8)
    if bare and "BM_ExportCertificate2048" in t:
        ratio("2048-byte certificate read / 17 bare round trips", t["BM_ExportCertificate2048"] / (17 * bare), 1.25,
              higher_is_better=False, note="the read also selects its application first")
    for count in (1, 4, 16):
        key = f"BM_EnumDev/{count}"
        if key in t:
            rows.append((f"SKF_EnumDev with {count} token(s), per listed token",
                         f"{t[key] / count * 1e6:.0f} us", "(reported)", "", ""))
    if "BM_WrongPin" in t and "BM_PinInfo" in t:
        rows.append(("wrong PIN (durable change) / PIN information (no change)",
                     f"{t['BM_WrongPin'] / t['BM_PinInfo']:.1f}x", "(reported)", "",
                     "a PIN is judged by its key derivation, 100,000 PBKDF2 rounds"))
    if "tokend_peak_kib_10k" in mem:
        peak = mem["tokend_peak_kib_10k"] / 1024
        ratio("velm-tokend peak RSS after 10,000 commands (MiB)", peak, 16, higher_is_better=False)
        growth = mem["tokend_peak_kib_100k"] / mem["tokend_peak_kib_10k"]
        ratio("velm-tokend peak RSS 100,000 / 10,000 commands", growth, 1.0, higher_is_better=False)

    width = max(len(r[0]) for r in rows)
    print(f"{'figure'.ljust(width)}  {'value':>10}  {'goal':>12}  result")
    for name, value, goal, result, note in rows:
        line = f"{name.ljust(width)}  {value:>10}  {goal:>12}  {result}"
        print(line + (f"  ({note})" if note else ""))


if __name__ == "__main__":
    main()
