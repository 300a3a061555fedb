"""A private espeak-ng data folder, for `espeak-ng --path=...`, whose voice variants speak dry.

Several installed variants (f2 to f5, m2 and others) add an echo of 40 to 140 ms to every word:
speech that is not dry, whose echo a dereverberator rightly removes and a dry reference would
count as lost. The private folder holds every installed variant without its "echo" lines, plus
any extra variants the caller names; everything else links to the installed data.

    path = espeak_voices.private_data("work/espeak", {"breathy1": "name breathy1\n..."})
    subprocess.run(["espeak-ng", f"--path={path}", "-v", "en-us+breathy1", ...])
"""

import os
import subprocess


def installed_data():
    version = subprocess.run(["espeak-ng", "--version"], check=True, capture_output=True,
                             text=True).stdout
    return version.split("Data at:")[-1].strip()


def private_data(root, extra_variants=None):
    """Creates (or completes) the folder under `root` and returns the path to pass to --path."""
    installed = installed_data()
    data = os.path.join(root, "espeak-ng-data")
    variants = os.path.join(data, "voices", "!v")
    os.makedirs(variants, exist_ok=True)
    _link_entries(installed, data, but="voices")
    _link_entries(os.path.join(installed, "voices"), os.path.join(data, "voices"), but="!v")
    for name in os.listdir(os.path.join(installed, "voices", "!v")):
        with open(os.path.join(installed, "voices", "!v", name), errors="replace") as f:
            lines = [line for line in f if not line.lstrip().startswith("echo")]
        _write_if_changed(os.path.join(variants, name), "".join(lines))
    for name, text in (extra_variants or {}).items():
        _write_if_changed(os.path.join(variants, name), text)
    return os.path.abspath(root)


def _link_entries(source, target, but):
    """Links every entry of the folder `source` but one into `target` (once)."""
    for name in os.listdir(source):
        if name != but and not os.path.lexists(os.path.join(target, name)):
            os.symlink(os.path.join(source, name), os.path.join(target, name))


def _write_if_changed(path, text):
    # Parallel workers may call private_data together: write only what differs, atomically.
    try:
        with open(path, errors="replace") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = f"{path}.{os.getpid()}.tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)
