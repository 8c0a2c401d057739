#!/usr/bin/env python3
"""The layer check fails, naming what it found, on small graphs and trees that break the rules,
and passes on ones that keep them."""

import json
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check_layers.py")


def dot(nodes, edges):
    """A graph in the form cmake --graphviz writes: nodes are (name, shape)."""
    ids = {name: f"node{i}" for i, (name, _) in enumerate(nodes)}
    lines = ['digraph "T" {', 'node [', '  fontsize = "12"', '];']
    lines += [f'    "{ids[n]}" [ label = "{n}", shape = {shape} ];' for n, shape in nodes]
    lines += [f'    "{ids[a]}" -> "{ids[b]}" [ style = dotted ] // {a} -> {b}' for a, b in edges]
    return "\n".join(lines + ["}"]) + "\n"


class CheckLayers(unittest.TestCase):
    def run_check(self, graph, sources=None, files=None):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "g.dot"), "w") as f:
                f.write(graph)
            args = [sys.executable, SCRIPT, "--dot", os.path.join(root, "g.dot")]
            if sources is not None:
                tree = os.path.join(root, "src")
                for path, text in (files or {}).items():
                    os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
                    with open(os.path.join(tree, path), "w") as f:
                        f.write(textwrap.dedent(text))
                with open(os.path.join(root, "s.json"), "w") as f:
                    json.dump(sources, f)
                args += ["--sources", os.path.join(root, "s.json"), "--root", tree]
            done = subprocess.run(args, capture_output=True, text=True)
            return done.returncode, done.stdout

    def test_cycles_are_named_and_fail(self):
        libs = [("tb_a", "octagon"), ("tb_b", "octagon"), ("tb_c", "octagon"), ("tb_d", "octagon"), ("app", "egg")]
        rows = [
            # edges, expected exit, texts that must appear
            ([("tb_a", "tb_b"), ("tb_b", "tb_c"), ("tb_c", "tb_a")], 1, ["tb_a -> tb_b -> tb_c -> tb_a"]),
            ([("tb_a", "tb_b"), ("tb_b", "tb_a"), ("tb_c", "tb_d"), ("tb_d", "tb_c")], 1,
             ["tb_a -> tb_b -> tb_a", "tb_c -> tb_d -> tb_c"]),
            ([("tb_d", "tb_d")], 1, ["tb_d -> tb_d"]),
            ([("app", "tb_a"), ("tb_a", "tb_b"), ("tb_b", "tb_c"), ("tb_a", "tb_c")], 0, ["no cycle"]),
        ]
        for edges, status, texts in rows:
            code, out = self.run_check(dot(libs, edges))
            self.assertEqual(code, status, (edges, out))
            for text in texts:
                self.assertIn(text, out, edges)

    def test_a_library_without_windows_does_not_reach_the_gui_part(self):
        libs = [("tinderbolt_juce_base", "octagon"), ("tinderbolt_juce", "octagon"), ("tb_engine", "octagon"),
                ("tb_plugins", "octagon"), ("tb_effects", "octagon")]
        base = [("tinderbolt_juce", "tinderbolt_juce_base"), ("tb_engine", "tinderbolt_juce_base"),
                ("tb_plugins", "tinderbolt_juce"), ("tb_plugins", "tb_engine")]
        code, out = self.run_check(dot(libs, base + [("tb_effects", "tinderbolt_juce"), ("tb_effects", "tb_plugins")]))
        self.assertEqual(code, 0, out)
        code, out = self.run_check(dot(libs, base + [("tb_effects", "tinderbolt_juce_base"), ("tb_effects", "tb_plugins")]))
        self.assertEqual(code, 1, out)
        self.assertIn("tb_effects links tinderbolt_juce_base but reaches the GUI modules (tinderbolt_juce) through tb_plugins", out)
        # A program takes what its libraries bring.
        code, out = self.run_check(dot(libs + [("bench", "egg")],
                                       base + [("bench", "tinderbolt_juce_base"), ("bench", "tb_plugins")]))
        self.assertEqual(code, 0, out)

    def test_outside_targets_are_not_part_of_the_graph(self):
        # Imported and system libraries may link each other any way; only the project's count.
        nodes = [("tb_a", "octagon"), ("PkgConfig::X", "pentagon"), ("/usr/lib/libx.so", "septagon")]
        code, out = self.run_check(dot(nodes, [("tb_a", "PkgConfig::X"), ("PkgConfig::X", "/usr/lib/libx.so"),
                                               ("/usr/lib/libx.so", "PkgConfig::X")]))
        self.assertEqual(code, 0, out)

    def test_an_include_of_an_unlinked_library_fails(self):
        graph = dot([("tb_low", "octagon"), ("tb_high", "octagon"), ("tool", "egg")],
                    [("tb_high", "tb_low"), ("tool", "tb_high")])
        files = {
            "low/Low.h": "#pragma once\n",
            "low/Low.cpp": '#include "low/Low.h"\n',
            "low/Names.h": "#pragma once\n",                       # header-only: the folder's library
            "high/High.h": '#pragma once\n#include "low/Low.h"\n',  # through the link: fine
            "high/High.cpp": '#include "high/High.h"\n',
            "high/Shared.h": "#pragma once\n",                     # listed under tb_low: tb_low's
            "tool/Tool.cpp": '#include "high/High.h"\n#include "low/Names.h"\n',
        }
        sources = {"tb_low": ["low/Low.cpp", "high/Shared.h"], "tb_high": ["high/High.cpp"], "tool": ["tool/Tool.cpp"]}
        code, out = self.run_check(graph, sources, files)
        self.assertEqual(code, 0, out)

        # The low library reaching up, directly and through a header the folder rule gives it.
        files["low/Low.cpp"] = '#include "low/Low.h"\n#include "high/High.h"\n'
        files["low/Names.h"] = '#pragma once\n#include "high/High.h"\n'
        code, out = self.run_check(graph, sources, files)
        self.assertEqual(code, 1, out)
        self.assertIn("low/Low.cpp (tb_low) includes high/High.h of tb_high", out)
        self.assertIn("low/Names.h (tb_low) includes high/High.h of tb_high", out)

        # A listed header is its target's, whatever its folder.
        files["low/Low.cpp"] = '#include "low/Low.h"\n#include "high/Shared.h"\n'
        files["low/Names.h"] = "#pragma once\n"
        code, out = self.run_check(graph, sources, files)
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
