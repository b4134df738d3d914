"""What the Windows leg's Python checks share: a tally of checks, tools run with time limits, the
pixels of a picture, and a fresh Wine prefix on its own Xvfb screen with its windows found and
pictured, everything it starts ended by one cleanup stack."""

import contextlib
import os
import pathlib
import pwd
import shutil
import signal
import subprocess
import time
import traceback
import zipfile

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"


class CheckFailed(Exception):
    """A check's verdict, with what it saw."""


class Tally:
    """Runs checks, each a function returning what it saw or raising: any exception is one failed
    check, and the run goes on to the next."""

    def __init__(self, leg):
        self.leg = leg
        self.passed = 0
        self.failed = 0

    def check(self, function, *arguments):
        """True when the check passed, so a check that later ones need can end their part early."""
        try:
            seen = function(*arguments)
        except CheckFailed as failure:
            self._fail(function, str(failure))
        except Exception:  # a tool that hung or a file that is not there fails this check only
            self._fail(function, traceback.format_exc(limit=3).strip())
        else:
            self.passed += 1
            print(f"{self.leg} ok: {seen}", flush=True)
            return True
        return False

    def _fail(self, function, why):
        self.failed += 1
        print(f"{self.leg} FAILED ({function.__name__}): {why}", flush=True)

    def total(self):
        print(f"{self.leg}: {self.passed} passed, {self.failed} failed", flush=True)
        return 0 if self.failed == 0 and self.passed > 0 else 1


def run(command, timeout, **options):
    """Runs a tool to its end, within timeout seconds; its output, as text, is in the result."""
    return subprocess.run(command, timeout=timeout, capture_output=True, text=True,
                          errors="replace", **options)


def wait_until(condition, seconds, step=0.2):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(step)
    return True


class Picture:
    """The pixels of a picture file, read through ImageMagick as plain RGB."""

    def __init__(self, path):
        result = subprocess.run(["convert", str(path), "-depth", "8", "ppm:-"], timeout=60,
                                capture_output=True, check=True)
        # P6, width, height, 255, one blank, then the pixels: they end the output.
        fields = result.stdout.split(maxsplit=3)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = result.stdout[-3 * self.width * self.height:]

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self.pixels[at:at + 3])

    def count(self, rgb):
        """How many pixels have exactly this colour."""
        wanted = bytes(rgb)
        return sum(1 for at in range(0, len(self.pixels), 3) if self.pixels[at:at + 3] == wanted)


def missing_dlls(folder):
    """What scripts/windows-dlls.sh finds missing for the programs of a Windows folder: empty
    when each DLL they import is in the folder or part of Windows."""
    checked = run(["bash", "-c", 'source "$0/windows-dlls.sh" && check_windows_dlls "$1"',
                   str(pathlib.Path(__file__).resolve().parent), str(folder)], 120)
    return "" if checked.returncode == 0 else checked.stderr.strip() or f"status {checked.returncode}"


def png_file(path):
    path = pathlib.Path(path)
    return path.is_file() and path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


class WineSession:
    """A fresh Wine prefix in `folder`, on an Xvfb screen of its own. Used as a context manager:
    leaving it ends the wineserver, every program started through it and Xvfb."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder).resolve()
        self.prefix = self.folder / "prefix"
        self.cleanup = contextlib.ExitStack()
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG="-all",
                        # No Mono or Gecko prompts, and no menu entries of the host written for
                        # the prefix's shortcuts.
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    def __enter__(self):
        self.cleanup.__enter__()
        try:
            self._start_xvfb()
            self.prefix.mkdir(parents=True)
            self.cleanup.callback(self._end_wine)
            booted = self.wine("wineboot", "--init", timeout=300)
            if booted.returncode != 0:
                raise RuntimeError(f"wineboot ended with {booted.returncode}")
            self._stand_in_for_a_pc()
        except BaseException:
            self.cleanup.close()
            raise
        return self

    def __exit__(self, *exception):
        return self.cleanup.__exit__(*exception)

    def _start_xvfb(self):
        # Xvfb picks a free display and names it on the pipe; before Wine's first program, whose
        # desktop process keeps the display it started on.
        reader, writer = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], pass_fds=(writer,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(writer)
        self.cleanup.callback(self.end_process, xvfb)
        with os.fdopen(reader) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"

    def _stand_in_for_a_pc(self):
        # A Windows PC's fonts: dialogs in DejaVu Sans, Liberation for Arial and Times New Roman,
        # for whose widths the window is laid out, Wine's own Marlett for the title bar's buttons;
        # and no stalls waiting for a window manager there is none of.
        fonts = self.prefix / "drive_c/windows/Fonts"
        (fonts / "marlett.ttf").write_bytes(pathlib.Path("/usr/share/wine/fonts/marlett.ttf").read_bytes())
        self.import_registry("""\
[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]
"MS Shell Dlg"="DejaVu Sans"
"MS Shell Dlg 2"="DejaVu Sans"

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"Arial"="Liberation Sans"
"Times New Roman"="Liberation Serif"

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Managed"="N"
""")

    def import_registry(self, text):
        file = self.folder / "import.reg"
        file.write_text("REGEDIT4\n\n" + text)
        result = self.wine("regedit", "/S", str(file), timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"regedit did not take {file}")

    def wine(self, *arguments, timeout):
        return run([WINE, *arguments], timeout, env=self.env)

    def start(self, *arguments, log, env=None):
        """Starts a Windows program without waiting, with `env` added to the session's; it is
        ended on leaving the session."""
        return self.start_host([WINE, *arguments], log=log, env=env)

    def start_host(self, command, log, env=None):
        """Starts a program of the host on the session's screen, ended on leaving the session."""
        with open(log, "ab") as output:
            process = subprocess.Popen(command, env=dict(self.env, **(env or {})), stdout=output,
                                       stderr=subprocess.STDOUT)
        self.cleanup.callback(self.end_process, process)
        return process

    def restart_wine(self):
        """Ends the wineserver, so the next program starts Wine afresh: its serial driver reads
        the COM ports' links only then."""
        self._end_wine()

    def wait_for_programs(self, timeout):
        """Waits until every program of the prefix has ended, those they started included."""
        return run([WINESERVER, "-w"], timeout, env=self.env).returncode == 0

    def registry_values(self, key):
        """The values of a registry key as name: data, or None when there is no such key."""
        result = self.wine("reg", "query", key, timeout=60)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.replace("\r", "").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                data = parts[2] if len(parts) == 3 else ""
                values[parts[0]] = int(data, 16) if parts[1] == "REG_DWORD" else data
        return values

    def subkeys(self, key):
        """The names of a key's subkeys. reg spells the root out (HKEY_CURRENT_USER for HKCU)."""
        result = self.wine("reg", "query", key, timeout=60)
        path = key.split("\\", 1)[1] + "\\"
        names = []
        for line in result.stdout.replace("\r", "").splitlines():
            _, _, rest = line.strip().partition("\\")
            if rest.startswith(path) and "\\" not in rest[len(path):]:
                names.append(rest[len(path):])
        return names

    def unix_path(self, windows_path):
        """The host's path of a C: path of the prefix."""
        drive, _, rest = windows_path.partition(":\\")
        if drive.upper() != "C":
            raise ValueError(f"{windows_path} is not on the prefix's C: drive")
        return self.prefix / "drive_c" / rest.replace("\\", "/")

    def user_folder(self, *parts):
        # Wine names the prefix's user after the host's.
        return self.prefix.joinpath("drive_c/users", pwd.getpwuid(os.getuid()).pw_name, *parts)

    def find_windows(self, name):
        """The ids of the windows whose titles match the regular expression."""
        return run(["xdotool", "search", "--name", name], 10, env=self.env).stdout.split()

    def find_window(self, name):
        """The id of the first window whose title matches the regular expression, or None."""
        found = self.find_windows(name)
        return found[0] if found else None

    def window_geometry(self, window):
        """X, Y, WIDTH and HEIGHT of a window as the screen has it, its frame included."""
        result = run(["xdotool", "getwindowgeometry", "--shell", window], 10, env=self.env)
        values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
        return {name: int(values[name]) for name in ("X", "Y", "WIDTH", "HEIGHT")}

    def window_picture(self, window, file):
        """A picture of the window's part of the screen, frame included; its geometry."""
        geometry = self.window_geometry(window)
        screen = self.folder / "screen.png"
        self.screen_picture(screen)
        crop = f"{geometry['WIDTH']}x{geometry['HEIGHT']}+{geometry['X']}+{geometry['Y']}"
        cropped = run(["convert", str(screen), "-crop", crop, "+repage", str(file)], 60)
        if cropped.returncode != 0 or not png_file(file):
            raise RuntimeError(f"no picture of window {window}: {cropped.stderr.strip()}")
        return geometry

    def screen_picture(self, file):
        result = run(["import", "-window", "root", str(file)], 60, env=self.env)
        if result.returncode != 0 or not png_file(file):
            raise RuntimeError(f"import took no picture of the screen: {result.stderr.strip()}")

    def _end_wine(self):
        run([WINESERVER, "-k"], 60, env=self.env)

    @staticmethod
    def end_process(process):
        """Ends a program started here, if it still runs: politely first."""
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=10)


def run_leg(name, zip_path, work, checks):
    """Unzips the package into a fresh work folder and runs checks(session, package, work, tally)
    in one Wine session there; a session that cannot start counts as one failed check. Returns the
    exit status, after saying how long the leg took."""
    started = time.monotonic()
    work = work.resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(work / "unzipped")
    package = work / "unzipped" / zip_path.stem
    tally = Tally(name)
    try:
        with WineSession(work / "wine") as session:
            print(f"{name}: prefix ready after {time.monotonic() - started:.0f} s", flush=True)
            checks(session, package, work, tally)
    except (OSError, RuntimeError, subprocess.SubprocessError) as failure:
        tally.failed += 1
        print(f"{name} FAILED: no Wine session: {failure}", flush=True)
    print(f"{name} took {time.monotonic() - started:.0f} s", flush=True)
    return tally.total()
