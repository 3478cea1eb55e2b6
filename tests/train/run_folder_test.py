"""Tests of tools/train/run_folder.py: presets (comments, one taking in another, one taking itself in), where a
run's checkpoint is, and the progress CSV and options file of a run, on files made for each case."""
import contextlib
import csv
import io
import json
import math
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools/train"))
import run_folder  # noqa: E402


class Presets(unittest.TestCase):
    CASES = {  # name: ({preset name: text}, the preset read, its options)
        "comments and lines": ({"a": "# a comment\n--push-interval 4  # pushes\n\n--bumpers 0.4 --seed 2\n"}, "a",
                               ["--push-interval", "4", "--bumpers", "0.4", "--seed", "2"]),
        # the lines after a --preset win over what it takes in
        "taking in another": ({"a": "--preset b\n--push-speed 0.5\n", "b": "--push-speed 0.2 --bumpers 0.1\n"}, "a",
                              ["--push-speed", "0.2", "--bumpers", "0.1", "--push-speed", "0.5"]),
        "two deep": ({"a": "--preset b", "b": "--preset c --x 1", "c": "--y 2"}, "a", ["--y", "2", "--x", "1"]),
    }

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.saved = run_folder.PRESETS
        run_folder.PRESETS = pathlib.Path(self.tmp.name)

    def tearDown(self):
        run_folder.PRESETS = self.saved
        self.tmp.cleanup()

    def write(self, presets):
        for name, text in presets.items():
            (run_folder.PRESETS / f"{name}.preset").write_text(text)

    def test_read(self):
        for name, (presets, which, expected) in self.CASES.items():
            with self.subTest(name):
                self.write(presets)
                self.assertEqual(run_folder.read_preset(which), expected)
                # by its file's path as well as by its name
                self.assertEqual(run_folder.read_preset(str(run_folder.PRESETS / f"{which}.preset")), expected)

    def test_refused(self):
        for name, presets, which, says in (("taking itself in", {"a": "--preset b", "b": "--preset a"}, "a",
                                            "takes itself in"),
                                           ("missing", {"a": "--x 1"}, "nonesuch", "the presets: a")):
            with self.subTest(name):
                self.write(presets)
                with self.assertRaises(SystemExit) as stop:
                    run_folder.read_preset(which)
                self.assertIn(says, str(stop.exception))

    def test_shipped_presets_read(self):
        for path in sorted(self.saved.glob("*.preset")):
            with self.subTest(path.stem):
                run_folder.PRESETS = self.saved
                words = run_folder.read_preset(path.stem)
                self.assertTrue(words and words[0].startswith("--") and "--preset" not in words, words)


class Runs(unittest.TestCase):
    def test_checkpoint_of(self):
        for run, expected in (("mine", run_folder.RUNS / "mine/walk.pt"),
                              ("some/folder", pathlib.Path("some/folder/walk.pt")),
                              ("/abs/run", pathlib.Path("/abs/run/walk.pt"))):
            with self.subTest(run):
                self.assertEqual(run_folder.checkpoint_of(run), expected)
        self.assertTrue(run_folder.is_shipped(run_folder.SHIPPED))
        self.assertFalse(run_folder.is_shipped(run_folder.checkpoint_of("mine")))

    def test_csv_and_options(self):
        history = [dict(it=k, samples=100 * k, sps=50.0, ended=0.0 if k == 6 else 2.0,
                        ret=math.nan if k == 6 else 1.5, gain=1.0) for k in range(3, 7)]
        with tempfile.TemporaryDirectory() as tmp:
            path = pathlib.Path(tmp) / "run/walk.pt"
            # a run that began at iteration 4: its CSV holds 5 and 6 only, then what is added
            files = run_folder.RunFiles(path, 4, history, tensorboard=False)
            files.add(dict(it=7, samples=700, sps=50.0, ended=1.0, ret=2.0, gain=1.0))
            for k in range(2):
                files.note_start(["--run", "run"], dict(path=path, seed=k), None if k == 0 else str(path))
            with open(path.with_suffix(".csv"), newline="") as f:
                rows = list(csv.DictReader(f))
            self.assertEqual([r["it"] for r in rows], ["5", "6", "7"])
            self.assertEqual([r["ret"] for r in rows], ["1.5", "", "2"])  # no figure: an empty field
            self.assertEqual(rows[0]["v_err"], "")
            starts = json.loads(path.with_name("walk.options.json").read_text())
            self.assertEqual([s["options"]["seed"] for s in starts], [0, 1])
            self.assertEqual(starts[1]["started_from"], str(path))
            self.assertEqual(starts[0]["options"]["path"], str(path))
            # the plot is of the run only; without matplotlib it is said so
            with contextlib.redirect_stdout(io.StringIO()):
                files.plot(history)
            files.close()


if __name__ == "__main__":
    unittest.main()
