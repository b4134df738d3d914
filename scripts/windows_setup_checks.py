#!/usr/bin/env python3
"""The Windows leg's checks of the setup: it installs silently into a fresh Wine prefix, with the
program, its DLLs and their licences in the user's folder, a Start-menu shortcut and an uninstall
entry; the installed panel draws what the unzipped package draws; it does not overwrite a running
panel; its silent uninstall removes it all but the user's own data; and a newer setup over an
older install leaves one installation, of the newer version.

    scripts/windows_setup_checks.py ZIP SETUP WORK [--first-page PICTURE]

WORK is a scratch folder, made anew; PICTURE, if given, gets the installer's first page.
"""

import argparse
import pathlib
import shutil
import sys
import time

from wine_session import CheckFailed, missing_dlls, png_file, run, run_leg, wait_until

SCRIPTS = pathlib.Path(__file__).resolve().parent
UNINSTALL = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"
ENTRY = UNINSTALL + r"\Pyrmeld"
# The saved port and the kept values: the user's, not the program's.
USER_DATA = r"HKCU\Software\Pyrmeld"
INSTALLED = ("AppData", "Local", "Programs", "Pyrmeld")
START_MENU = ("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")
DESKTOP = ("Desktop",)
SHORTCUT = "Pyrmeld.lnk"
# What NSIS exits with when the script gives up.
SETUP_GAVE_UP = 2
# A DLL the older version shipped and the newer does not.
OLDER_VERSION_ONLY = "styles/qwindowsvistastyle.dll"


def files_of(folder):
    return {path.relative_to(folder).as_posix() for path in folder.rglob("*") if path.is_file()}


class SetupChecks:
    def __init__(self, session, package, setup, work):
        self.session = session
        self.package = package
        self.setup = setup
        self.work = work
        # pyrmeld-1.0.0-setup.exe
        self.version = setup.name.removeprefix("pyrmeld-").removesuffix("-setup.exe")
        self.installed = session.user_folder(*INSTALLED)

    def install(self, setup, panel_running=False):
        result = self.session.wine(str(setup), "/S", timeout=180)
        # Waiting for the prefix's programs to end would wait for a running panel too.
        if not panel_running:
            self.session.wait_for_programs(120)
        return result.returncode

    def shortcuts(self):
        return [self.session.user_folder(*place, SHORTCUT) for place in (START_MENU, DESKTOP)]

    def demo_picture(self, program, name):
        picture = self.work / name
        result = self.session.wine(str(program), "--demo", "--screenshot", str(picture), timeout=90)
        if result.returncode != 0 or not png_file(picture):
            raise CheckFailed(f"{program} --demo --screenshot ended with {result.returncode} and no PNG")
        return picture

    def check_licences(self, folder):
        index = folder / "licenses" / "README.txt"
        if not index.is_file():
            raise CheckFailed(f"no licenses/README.txt in {folder}")
        named = {}
        for line in index.read_text(encoding="utf-8").splitlines():
            file, colon, text = line.strip().partition(": ")
            if colon and text.endswith(".txt"):
                named[file] = text
        programs = sorted(name for name in files_of(folder)
                          if name.lower().endswith((".exe", ".dll")) and name != "uninstall.exe")
        missing = [name for name in programs if name not in named]
        if missing:
            raise CheckFailed(f"licenses/README.txt names no licence for {', '.join(missing)}")
        texts = sorted(set(named[name] for name in programs))
        for text in texts:
            path = folder / "licenses" / text
            if not path.is_file() or "licen" not in path.read_text(encoding="utf-8").lower():
                raise CheckFailed(f"licenses/{text} is missing or holds no licence")
        qt = (folder / "licenses" / "Qt.txt").read_text(encoding="utf-8")
        if "apt-get source qt6-base=" not in qt or "GNU LESSER GENERAL PUBLIC LICENSE" not in qt:
            raise CheckFailed("licenses/Qt.txt has not the LGPL-3.0 and where Qt's source is")
        return f"in {folder.name}, each of the {len(programs)} programs and DLLs has its licence: {', '.join(texts)}"

    def check_silent_install(self):
        status = self.install(self.setup)
        if status != 0:
            raise CheckFailed(f"{self.setup.name} /S ended with {status}")
        expected = files_of(self.package) | {"uninstall.exe"}
        found = files_of(self.installed) if self.installed.is_dir() else set()
        if found != expected:
            raise CheckFailed(f"in {self.installed}: missing {sorted(expected - found)}, extra {sorted(found - expected)}")
        missing = missing_dlls(self.installed)
        if missing:
            raise CheckFailed(f"the installed folder lacks DLLs: {missing}")
        return f"{self.setup.name} /S installed the {len(found)} files in {self.installed}, every DLL they import"

    def check_shortcuts(self):
        start_menu, desktop = self.shortcuts()
        if not start_menu.is_file():
            raise CheckFailed(f"no {start_menu}")
        link = start_menu.read_bytes()
        target = "Pyrmeld\\pyrmeld.exe"
        if target.encode("utf-16-le") not in link and target.encode() not in link:
            raise CheckFailed(f"{start_menu.name} does not lead to {target}")
        if desktop.exists():
            raise CheckFailed(f"{desktop} though a silent install leaves the desktop alone")
        return f"the Start menu has {SHORTCUT}, to {target}; no desktop shortcut unasked"

    def check_uninstall_entry(self):
        values = self.session.registry_values(ENTRY)
        if values is None:
            raise CheckFailed(f"no {ENTRY}")
        program = self.installed / "pyrmeld.exe"
        uninstaller = self.installed / "uninstall.exe"
        wrong = []

        def expect(name, good):
            if name not in values or not good(values[name]):
                wrong.append(f"{name}={values.get(name)!r}")

        expect("DisplayName", lambda value: value == "Pyrmeld")
        expect("DisplayVersion", lambda value: value == self.version)
        expect("Publisher", lambda value: value != "")
        expect("DisplayIcon", lambda value: self.session.unix_path(value.removesuffix(",0")) == program)
        expect("UninstallString", lambda value: self.session.unix_path(value.strip('"')) == uninstaller)
        expect("QuietUninstallString", lambda value: value.endswith(" /S")
               and self.session.unix_path(value.removesuffix(" /S").strip('"')) == uninstaller)
        size = sum(path.stat().st_size for path in self.installed.rglob("*") if path.is_file()) // 1024
        expect("EstimatedSize", lambda value: abs(value - size) <= size // 20)
        if wrong:
            raise CheckFailed(f"{ENTRY} has {', '.join(wrong)} (the folder holds {size} KiB)")
        return f"{ENTRY}: {values['DisplayName']} {values['DisplayVersion']}, {values['Publisher']}, {values['EstimatedSize']} KiB"

    def check_installed_panel_renders(self):
        # The GUI leg checks the unzipped program's picture for the readings of its heater; the
        # installed one, in this prefix, must draw the same.
        installed = self.demo_picture(self.installed / "pyrmeld.exe", "installed-demo.png")
        unzipped = self.demo_picture(self.package / "pyrmeld.exe", "unzipped-demo.png")
        sizes = [run(["identify", "-format", "%w %h", str(picture)], 60).stdout.split() for picture in (installed, unzipped)]
        if sizes[0] != sizes[1]:
            raise CheckFailed(f"{installed} is {'x'.join(sizes[0])}, {unzipped} {'x'.join(sizes[1])}")
        compared = run(["compare", "-metric", "AE", str(installed), str(unzipped), "null:"], 60)
        differing = int(float(compared.stderr.split()[0]))
        # The simulated supply's ripple moves the voltage's digits and bar between two runs, and
        # nothing else: a few hundred pixels of a window of some 360,000.
        width, height = map(int, sizes[0])
        if differing > width * height // 200:
            raise CheckFailed(f"{installed} and {unzipped} differ in {differing} pixels")
        return f"the installed pyrmeld.exe --demo --screenshot draws what the unzipped one does ({differing} pixels of the readings apart): {installed}"

    def check_setup_waits_for_running_panel(self):
        program = self.installed / "pyrmeld.exe"
        before = program.stat().st_mtime_ns
        panel = self.session.start(str(program), "--demo", log=self.work / "running-panel.log")
        try:
            if not wait_until(lambda: self.session.find_window("^VELMORAND CALDRIVE") is not None, 60):
                raise CheckFailed("the installed panel showed no window")
            status = self.install(self.setup, panel_running=True)
            touched = program.stat().st_mtime_ns != before
        finally:
            # The panel closes on SIGTERM as on alt+F4; the next checks need it gone.
            panel.terminate()
            panel.wait(timeout=30)
            self.session.wait_for_programs(60)
        if status != SETUP_GAVE_UP or touched:
            raise CheckFailed(f"with the panel running, {self.setup.name} /S ended with {status}"
                              f" and {'replaced' if touched else 'left'} pyrmeld.exe")
        return f"with the panel running, {self.setup.name} /S gave up ({status}) and left it whole"

    def check_silent_uninstall(self):
        added = self.session.wine("reg", "add", USER_DATA, "/v", "Port", "/t", "REG_SZ", "/d", "COM7",
                                  "/f", timeout=60)
        if added.returncode != 0:
            raise CheckFailed(f"could not write {USER_DATA}")
        values = self.session.registry_values(ENTRY) or {}
        quiet = values.get("QuietUninstallString", "")
        if not quiet.endswith(" /S"):
            raise CheckFailed(f"{ENTRY} has no QuietUninstallString to run: {quiet!r}")
        uninstaller = self.session.unix_path(quiet.removesuffix(" /S").strip('"'))
        self.session.wine(str(uninstaller), "/S", timeout=120)
        # It runs from a copy of itself in the temporary folder, so as to remove its own file.
        self.session.wait_for_programs(120)
        left = [str(path) for path in [self.installed, *self.shortcuts()] if path.exists()]
        if self.session.registry_values(ENTRY) is not None:
            left.append(ENTRY)
        port = (self.session.registry_values(USER_DATA) or {}).get("Port")
        if left or port != "COM7":
            raise CheckFailed(f"after the silent uninstall: left {left}; {USER_DATA} Port={port!r}")
        return f"the silent uninstall removed the folder, the shortcut and the entry, and kept {USER_DATA} Port=COM7"

    def check_upgrade(self):
        older_package = self.work / "older"
        shutil.copytree(self.package, older_package)
        older_only = older_package / OLDER_VERSION_ONLY
        older_only.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(older_package / "platforms" / "qwindows.dll", older_only)
        older_setup = self.work / "pyrmeld-0.9.0-setup.exe"
        made = run([str(SCRIPTS / "windows-setup"), str(older_package), "0.9.0", str(older_setup)], 180)
        if made.returncode != 0:
            raise CheckFailed(f"scripts/windows-setup made no older setup: {made.stderr[-500:]}")
        older_status = self.install(older_setup)
        older = (self.session.registry_values(ENTRY) or {}).get("DisplayVersion")
        if older_status != 0 or older != "0.9.0" or not (self.installed / OLDER_VERSION_ONLY).is_file():
            raise CheckFailed(f"the older setup did not install: status {older_status}, version {older!r}")

        status = self.install(self.setup)
        version = (self.session.registry_values(ENTRY) or {}).get("DisplayVersion")
        entries = [key for key in self.session.subkeys(UNINSTALL) if "pyrmeld" in key.lower()]
        links = [path for path in self.session.user_folder().rglob("*.lnk") if "pyrmeld" in path.name.lower()]
        found = files_of(self.installed)
        expected = files_of(self.package) | {"uninstall.exe"}
        if status != 0 or version != self.version or entries != ["Pyrmeld"] or len(links) != 1 or found != expected:
            raise CheckFailed(f"over 0.9.0, {self.setup.name} ended with {status}: version {version!r},"
                              f" entries {entries}, shortcuts {[str(link) for link in links]},"
                              f" files missing {sorted(expected - found)}, extra {sorted(found - expected)}")
        return f"{self.setup.name} over 0.9.0 left one installation of {self.version}, without the older's {OLDER_VERSION_ONLY}"

    def first_page_picture(self, picture):
        setup = self.session.start(str(self.setup), log=self.work / "first-page.log")
        if not wait_until(lambda: self.session.find_window("Pyrmeld") is not None, 60):
            raise CheckFailed("the setup showed no window")
        time.sleep(2)  # the page's picture and texts drawn
        try:
            self.session.window_picture(self.session.find_window("Pyrmeld"), picture)
        finally:
            setup.terminate()
        return f"the setup's first page: {picture}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("zip", type=pathlib.Path)
    parser.add_argument("setup", type=pathlib.Path)
    parser.add_argument("work", type=pathlib.Path)
    parser.add_argument("--first-page", type=pathlib.Path)
    arguments = parser.parse_args()

    def checks(session, package, work, tally):
        setup = SetupChecks(session, package, arguments.setup.resolve(), work)
        tally.check(setup.check_licences, package)
        tally.check(setup.check_silent_install)
        tally.check(setup.check_licences, setup.installed)
        tally.check(setup.check_shortcuts)
        tally.check(setup.check_uninstall_entry)
        tally.check(setup.check_installed_panel_renders)
        tally.check(setup.check_setup_waits_for_running_panel)
        tally.check(setup.check_silent_uninstall)
        tally.check(setup.check_upgrade)
        if arguments.first_page:
            tally.check(setup.first_page_picture, arguments.first_page.resolve())

    return run_leg("setup checks", arguments.zip, arguments.work, checks)


if __name__ == "__main__":
    sys.exit(main())
