#!/usr/bin/env python3
"""The Windows leg's GUI checks: the package, unzipped into a fresh Wine prefix on Xvfb, runs
against two simulated heaters on COM3 and COM7 and is driven with clicks and keys from outside;
then once against a heater behind the host's ser2net on 127.0.0.1, over tcp://.
Everything is checked from outside: what reaches the heaters (their --trace files), what the
screen shows, what the registry keeps, the files the panel saves. Where to click and what the
panel sends come from the program itself (pyrmeld.exe --dump-layout, run in the same prefix, so
in the fonts the clicks meet).

    scripts/windows_gui_leg.py ZIP HEATER MODEM_LINES WORK

HEATER is the host's pyrmeld-heater; MODEM_LINES the pty-modem-lines.so preloaded into Wine, whose
serial driver gives up on a pseudo-terminal's missing modem lines; WORK a scratch folder, made
anew. WORK/window.png is the picture of the connected panel on the screen.
"""

import argparse
import json
import pathlib
import re
import socket
import sys
import time

from wine_session import CheckFailed, Picture, missing_dlls, png_file, run, run_leg, wait_until

# The port chosen on the command line at the first start, and one before it in the list, which
# a next start that forgot the choice would take.
CHOSEN_PORT = "COM7"
OTHER_PORT = "COM3"
PORTS = (OTHER_PORT, CHOSEN_PORT)
MAIN_WINDOW = "^VELMORAND CALDRIVE"
# The question before closing with an actuator left on.
QUESTION = "^Pyrmeld$"
TRENDS_WINDOW = "^Графика$"
SERVICE_WINDOW = "^Сервиз$"
PROTOCOL_DIALOG = "^Сервизен протокол$"
# The name the heater behind ser2net goes by in the work folder.
NETWORK_HEATER = "net"
# The first page's bars of the voltage and the temperature.
READING_BARS = ("ProgressBar8", "ProgressBar9")
# The water pump's check step runs this long: long enough to tell from an at-once off, and for
# the poll cycle to read the voltage under the load.
STEP_SECONDS = 4
# The picture of a reopened recording is its window, opened at this size.
RECORDING_PICTURE = (900, 560)


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on at the moment."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port):
    """True when a socket listens on 127.0.0.1:port, read from the kernel's table, so that nothing
    connects to ser2net (a connection would open its device)."""
    local = f"0100007F:{port:04X}"
    with open("/proc/net/tcp") as table:
        return any(fields[1] == local and fields[3] == "0A"
                   for fields in (line.split() for line in list(table)[1:]))


def hex_codes(codes):
    return " ".join(f"0x{code:02X}" for code in codes) or "nothing"


def trace_lines(trace):
    """(milliseconds, command code) of each request a heater got, in order."""
    if not trace.exists():
        return []
    lines = []
    for line in trace.read_text().splitlines():
        fields = line.split()
        if len(fields) >= 2:
            lines.append((int(fields[0]), int(fields[1], 16)))
    return lines


def requests(trace):
    return [code for _, code in trace_lines(trace)]


class Layout:
    """What pyrmeld.exe --dump-layout wrote: the windows' controls, the codes, the colours."""

    def __init__(self, path):
        data = json.loads(path.read_text(encoding="utf-8"))
        self.windows = data["windows"]
        self.commands = data["commands"]
        self.actuators = data["actuators"]
        ticks = data["ticks"]
        # From its first request on, a heater hears what the panel's first ticks send.
        self.first_requests = [code for tick in ticks for code in tick]
        self.polls = {code for tick in ticks[1:] for code in tick}
        self.chart = {name: bytes.fromhex(colour.lstrip("#")) for name, colour in data["colours"]["chart"].items()}

    def codes(self, *names):
        return [self.commands[name] for name in names]

    def client(self, window):
        size = self.windows[window]["client"]
        return size["width"], size["height"]

    def place(self, window, control):
        controls = self.windows[window]["controls"]
        if control not in controls:
            raise CheckFailed(f"the layout has no {control} in {window}")
        return controls[control]

    def centre(self, window, control):
        place = self.place(window, control)
        return place["x"] + place["width"] // 2, place["y"] + place["height"] // 2

    def tab_centre(self, window, pages, text):
        for tab in self.windows[window]["tabs"][pages]:
            if tab["text"] == text:
                return tab["x"] + tab["width"] // 2, tab["y"] + tab["height"] // 2
        raise CheckFailed(f"the layout has no tab {text} in {window}'s {pages}")


def write_recording(path, damaged=False):
    """Two minutes of burn 2 as the panel records it: the supply stepping between two voltages,
    the housing warming; a damaged one has a few garbage lines in its middle."""
    lines = ["\ufeffвреме,режим,режим текст,напрежение V,температура °C,байтове,събитие"]
    for second in range(120):
        lines.append(f"2026-12-16T22:{second // 60:02}:{second % 60:02}.000+02:00,3,Горене 2,"
                     f"{12.2 + 0.3 * (second // 6 % 2):.2f},{20 + second // 2},,")
    if damaged:
        lines[60:60] = ["@@@,,garbage", "\x01\x02 not a line", "2026-99-99T99:99:99,zz,,nan"]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def bar_filled(picture, x, y, place):
    """A progress bar, in a picture whose client area starts at x, y, shows a reading: its left
    end is the ruby of a filled bar, not the dark of an empty one."""
    red, green, _ = picture.pixel(x + place["x"] + 8, y + place["y"] + place["height"] // 2)
    return red >= 100 and red >= 2 * green


def focused_window(session):
    """The id of the window with the keyboard, or None."""
    focused = run(["xdotool", "getwindowfocus", "-f"], 10, env=session.env).stdout.strip()
    return int(focused) if focused.isdigit() else None


def alike(before, after):
    """Whether two pictures' pixels differ in no more than a blinking caret's."""
    return len(before) == len(after) and \
        sum(1 for at in range(0, len(after), 3) if before[at:at + 3] != after[at:at + 3]) < 200


def settled_window(session, title, seconds):
    """The window titled so once it has the keyboard and has looked the same for a second, but for
    a blinking caret; None if that does not come. Wine shows a file dialog before it has filled it
    in, and keys typed meanwhile may be lost or its name field set anew. Two windows bear the
    dialog's title, and the first is made before the dialog is up: the one with the keyboard is it."""
    deadline = time.monotonic() + seconds
    file = session.folder / "settling.png"
    pictures = []
    while time.monotonic() < deadline:
        window = focused_window(session)
        if window in {int(titled) for titled in session.find_windows(title)}:
            session.window_picture(str(window), file)
            pictures = pictures[-2:] + [Picture(file).pixels]
            if len(pictures) == 3 and all(alike(before, pictures[-1]) for before in pictures[:2]):
                return str(window)
        else:
            pictures = []
        time.sleep(0.5)
    return None


def type_into_field(session, text, attempts=5):
    """Types text over what the focused edit field holds, and reads it back through the clipboard
    until the field holds just that: on a busy machine a key typed may go missing. A Win32 edit
    field knows no Ctrl+A; the field's caret is on its one line."""
    for _ in range(attempts):
        press(session, None, "End", "shift+Home")
        run(["xdotool", "type", "--delay", "30", text], 30, env=session.env)
        press(session, None, "End", "shift+Home", "ctrl+c")
        copied = lambda: run(["xclip", "-o", "-selection", "clipboard"], 10, env=session.env).stdout == text
        if wait_until(copied, 5, step=0.5):
            press(session, None, "End")
            return True
    return False


def press(session, window, *keys):
    """Keys as typed into a window, or into whatever has the focus when no window is named."""
    if window:
        run(["xdotool", "windowfocus", "--sync", window], 10, env=session.env)
    run(["xdotool", "key", "--clearmodifiers", *keys], 10, env=session.env)


class ScreenWindow:
    """A window of the panel on the screen. Wine draws the frame (Managed=N), as wide on each
    side; the client area of the layout's size sits at its bottom, under the title bar."""

    def __init__(self, session, window, layout, name):
        self.session = session
        self.window = window
        width, height = layout.client(name)
        self.geometry = session.window_geometry(window)
        self.frame = (self.geometry["WIDTH"] - width) // 2
        if not 0 <= self.frame < 20 or self.geometry["HEIGHT"] < height + 2 * self.frame:
            raise CheckFailed(f"{name} is {self.geometry['WIDTH']}x{self.geometry['HEIGHT']} on the screen, "
                              f"its layout {width}x{height}: the clicks would miss")
        self.x = self.geometry["X"] + self.frame
        self.y = self.geometry["Y"] + self.geometry["HEIGHT"] - self.frame - height
        self.layout = layout
        self.name = name

    def click_at(self, x, y):
        run(["xdotool", "mousemove", "--sync", str(self.x + x), str(self.y + y), "click", "1"], 10,
            env=self.session.env)
        time.sleep(0.3)

    def click(self, control):
        self.click_at(*self.layout.centre(self.name, control))

    def click_tab(self, pages, text):
        self.click_at(*self.layout.tab_centre(self.name, pages, text))

    def keys(self, *keys):
        press(self.session, self.window, *keys)

    def picture(self, file):
        """The window's picture and where its client area starts in it."""
        self.session.window_picture(self.window, file)
        return Picture(file), self.x - self.geometry["X"], self.y - self.geometry["Y"]


class GuiLeg:
    def __init__(self, session, package, heater, modem_lines, work):
        self.session = session
        self.package = package
        self.program = package / "pyrmeld.exe"
        self.heater = heater
        self.modem_lines = modem_lines
        self.work = work
        self.layout = None
        self.heaters = []
        self.panel = None
        self.main = None
        self.run_name = None
        self.network_address = None

    # -- what the checks share

    def trace(self, port):
        return self.work / f"{self.run_name}-{port.lower()}.trace"

    def start_heaters(self, run_name):
        self.run_name = run_name
        for port in PORTS:
            link = self.work / port.lower()
            self.heaters.append(self.session.start_host(
                [str(self.heater), "--link", str(link), "--trace", str(self.trace(port))],
                log=self.work / f"{run_name}-{port.lower()}.log"))
        if not wait_until(lambda: all((self.work / port.lower()).is_symlink() for port in PORTS), 10):
            raise CheckFailed("the simulated heaters did not start")
        return f"simulated heaters on {' and '.join(PORTS)}"

    def start_network_heater(self):
        """One heater on a pseudo-terminal with the host's ser2net in front of it, raw TCP on
        127.0.0.1 only; the address the panel is to be given."""
        self.run_name = "network"
        link = self.work / NETWORK_HEATER
        self.heaters.append(self.session.start_host(
            [str(self.heater), "--link", str(link), "--trace", str(self.trace(NETWORK_HEATER))],
            log=self.work / "network-heater.log"))
        if not wait_until(link.is_symlink, 10):
            raise CheckFailed("the simulated heater did not start")
        port = free_port()
        config = self.work / "ser2net.yaml"
        config.write_text("connection: &heater\n"
                          f"  accepter: tcp,127.0.0.1,{port}\n"
                          f"  connector: serialdev,{link.resolve()},9600n81,local\n")
        self.heaters.append(self.session.start_host(
            ["ser2net", "-n", "-d", "-c", str(config), "-P", str(self.work / "ser2net.pid")],
            log=self.work / "ser2net.log"))
        if not wait_until(lambda: listening(port), 20):
            raise CheckFailed(f"ser2net did not listen on 127.0.0.1:{port} (its log: {self.work / 'ser2net.log'})")
        self.network_address = f"tcp://127.0.0.1:{port}"
        return f"a simulated heater behind ser2net at {self.network_address}"

    def stop_heaters(self):
        for heater in self.heaters:
            self.session.end_process(heater)
        self.heaters = []

    def start_panel(self, *arguments):
        self.panel = self.session.start(str(self.program), *arguments, log=self.work / "panel.log",
                                        env={"LD_PRELOAD": str(self.modem_lines)})

    def panel_running(self):
        return self.panel is not None and self.panel.poll() is None

    def commands_since(self, before, port=CHOSEN_PORT):
        """The commands a heater got after its first `before` requests, less the polls."""
        return [code for code in requests(self.trace(port))[before:] if code not in self.layout.polls]

    def between_polls(self, action, port=CHOSEN_PORT):
        # The panel drops a command asked for while a poll's exchange is under way, as a person
        # clicking at that moment would see too; a click just after a poll never meets one.
        seen = len(requests(self.trace(port)))
        if not wait_until(lambda: any(code in self.layout.polls for code in requests(self.trace(port))[seen:]), 5):
            raise CheckFailed(f"no poll reached {port} for 5 s")
        time.sleep(0.15)
        action()

    def pump_step(self):
        """The check's step of the water pump: the steps go in the order of the actuators."""
        on = self.layout.commands["WaterPumpOn"]
        return next(index for index, actuator in enumerate(self.layout.actuators) if actuator["on"] == on)

    def close_panel(self):
        """Closes the main window as a person would, answering the question about what is left
        on should it come (its default answer switches it off); True when it came."""
        self.main.keys("alt+F4")
        asked = False
        deadline = time.monotonic() + 30
        while self.panel_running():
            if time.monotonic() > deadline:
                raise CheckFailed("the panel did not end within 30 s of alt+F4")
            if not asked and self.session.find_window(QUESTION):
                press(self.session, None, "Return")
                asked = True
            time.sleep(0.2)
        return asked

    def open_window(self, keys, title):
        """Opens a window of the panel's with keys on the main window; its id."""
        self.main.keys(keys)
        if not wait_until(lambda: self.session.find_window(title) is not None, 10):
            raise CheckFailed(f"{keys} opened no window titled {title.strip('^$')}")
        time.sleep(1)  # drawn, and a poll or two in it
        return self.session.find_window(title)

    def close_window(self, title):
        """Closes a window of the panel's, which leaves the panel running."""
        window = self.session.find_window(title)
        if window is None:
            raise CheckFailed(f"no {title.strip('^$')} window to close")
        press(self.session, window, "alt+F4")
        if not wait_until(lambda: self.session.find_window(title) is None, 10):
            raise CheckFailed(f"alt+F4 left the {title.strip('^$')} window open")
        if not self.panel_running():
            raise CheckFailed(f"the panel ended with the {title.strip('^$')} window")
        return f"alt+F4 closed the {title.strip('^$')} window, not the panel"

    # -- the checks, each returning what it saw or raising

    def check_dlls(self):
        missing = missing_dlls(self.package)
        if missing:
            raise CheckFailed(f"the unzipped package lacks DLLs: {missing}")
        return "the unzipped package brings every DLL it needs"

    def check_layout(self):
        file = self.work / "layout.json"
        result = self.session.wine(str(self.program), "--dump-layout", str(file), timeout=90)
        if result.returncode != 0 or not file.is_file():
            raise CheckFailed(f"pyrmeld.exe --dump-layout ended with {result.returncode}: {result.stderr[-300:]}")
        self.layout = Layout(file)
        width, height = self.layout.client("Form1")
        return (f"pyrmeld.exe --dump-layout: the panel's client area {width}x{height}, on connecting "
                f"{hex_codes(self.layout.first_requests[:8])}..., polls {hex_codes(sorted(self.layout.polls))}")

    def link_ports(self):
        self.session.import_registry("[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n" + "".join(
            f'"{port}"="{self.work / port.lower()}"\n' for port in PORTS))
        # Wine's serial driver links the COM ports and gives the machine's own serial ports the
        # numbers left, each time it starts: so it starts again, with them known.
        self.session.restart_wine()

    def check_connects(self, port, how):
        expected = self.layout.first_requests
        trace = self.trace(port)
        if not wait_until(lambda: requests(trace)[:len(expected)] == expected, 60):
            raise CheckFailed(f"{how}: {port} got {hex_codes(requests(trace)[:len(expected)])},"
                              f" not {hex_codes(expected)}")
        return f"{how}: {port} got the connect sequence and the polls, {hex_codes(expected[:6])}..."

    def check_idle(self, port):
        got = requests(self.trace(port))
        if got:
            raise CheckFailed(f"{port} got requests too: {hex_codes(got[:10])}")
        return f"{port} got none"

    def find_main_window(self):
        if not wait_until(lambda: self.session.find_window(MAIN_WINDOW) is not None, 20):
            tree = self.work / "windows.txt"
            tree.write_text(run(["xwininfo", "-root", "-tree"], 10, env=self.session.env).stdout)
            raise CheckFailed(f"no window titled VELMORAND CALDRIVE (the screen's windows: {tree})")
        self.main = ScreenWindow(self.session, self.session.find_window(MAIN_WINDOW), self.layout, "Form1")
        return f"the panel's window at {self.main.x},{self.main.y}, its frame {self.main.frame} px"

    def check_screen_shows_readings(self):
        file = self.work / "window.png"
        picture, x, y = self.main.picture(file)
        bars = [self.layout.place("Form1", bar) for bar in READING_BARS]
        if not all(bar_filled(picture, x, y, bar) for bar in bars):
            raise CheckFailed(f"the screen shows no voltage or temperature on the first page: {file}")
        return f"the screen shows the first page with the voltage and temperature read: {file}"

    def check_clicks(self, what, expected, buttons, tab=None):
        expected = self.layout.codes(*expected)
        if tab:
            self.main.click_tab("PageControl1", tab)
        before = len(requests(self.trace(CHOSEN_PORT)))
        for button in buttons:
            self.between_polls(lambda: self.main.click(button))
        if not wait_until(lambda: self.commands_since(before) == expected, 5):
            raise CheckFailed(f"a click on {what} sent {hex_codes(self.commands_since(before))}, not {hex_codes(expected)}")
        return f"a click on {what} reached the heater as {hex_codes(expected)}"

    def check_closes(self):
        self.close_panel()
        return "alt+F4 closed the panel"

    def check_saved_port(self):
        port = (self.session.registry_values(r"HKCU\Software\Pyrmeld") or {}).get("Port")
        if port != CHOSEN_PORT:
            raise CheckFailed(f"HKCU\\Software\\Pyrmeld Port is {port!r}, not {CHOSEN_PORT}")
        return f"the registry keeps Port={CHOSEN_PORT}"

    def check_trends_window(self):
        trends = self.open_window("ctrl+g", TRENDS_WINDOW)
        file = self.work / "trends.png"
        self.session.window_picture(trends, file)
        picture = Picture(file)
        drawn = {name: picture.count(colour) for name, colour in self.layout.chart.items()}
        if min(drawn.values()) <= 20:
            raise CheckFailed(f"the Графика window draws {drawn} pixels of the lines' colours: {file}")
        return f"Ctrl+G opened the Графика window, whose chart draws {drawn} pixels: {file}"

    def check_service_step(self):
        service = ScreenWindow(self.session, self.open_window("ctrl+e", SERVICE_WINDOW), self.layout, "Service")
        on, off = self.layout.codes("WaterPumpOn", "WaterPumpOff")
        step = self.pump_step()
        service.click(f"Step{step}Seconds")
        service.keys("ctrl+a", str(STEP_SECONDS))
        trace = self.trace(CHOSEN_PORT)
        before = len(requests(trace))
        self.between_polls(lambda: service.click(f"Step{step}Run"))
        if not wait_until(lambda: self.commands_since(before) == [on, off], STEP_SECONDS + 10):
            raise CheckFailed(f"the Сервиз window's {self.layout.actuators[step]['name']} step sent"
                              f" {hex_codes(self.commands_since(before))}, not {hex_codes([on, off])}")
        times = {code: at for at, code in trace_lines(trace)[before:] if code in (on, off)}
        held = times[off] - times[on]
        if not STEP_SECONDS * 1000 - 300 <= held <= STEP_SECONDS * 1000 + 2000:
            raise CheckFailed(f"the step held the water pump on for {held} ms, not {STEP_SECONDS} s")
        # The step is measured once the voltage and the temperature have been read after the off.
        readings = set(self.layout.codes("ReadVoltage", "ReadTemperature"))
        if not wait_until(lambda: readings <= {code for at, code in trace_lines(trace) if at > times[off]}, 10):
            raise CheckFailed("no voltage and temperature read after the step's off")
        time.sleep(0.5)
        return (f"Ctrl+E opened the Сервиз window, and its {self.layout.actuators[step]['name']} step of"
                f" {STEP_SECONDS} s switched it on and off ({hex_codes([on, off])}) {held} ms apart")

    def check_service_refused(self):
        """A check step asked for while the heater runs (START was clicked just before) is refused:
        nothing but the poll reaches the heater."""
        trace = self.trace(CHOSEN_PORT)
        (start,) = self.layout.codes("Start")
        # The panel knows the heater runs once a poll of its mode has come after the START.
        if not wait_until(lambda: start in requests(trace) and
                          set(requests(trace)[requests(trace).index(start) + 1:]) >= self.layout.polls, 10):
            raise CheckFailed("no whole poll cycle reached the heater after START")
        service = ScreenWindow(self.session, self.open_window("ctrl+e", SERVICE_WINDOW), self.layout, "Service")
        step = self.pump_step()
        before = len(requests(trace))
        self.between_polls(lambda: service.click(f"Step{step}Run"))
        clicked = len(requests(trace))
        # Two whole poll cycles after the click: a step let through would have sent its on by then.
        if not wait_until(lambda: len(requests(trace)) >= clicked + 2 * len(self.layout.polls), 10):
            raise CheckFailed("the poll stopped after the click on the step")
        if self.commands_since(before):
            raise CheckFailed(f"the {self.layout.actuators[step]['name']} step on a running heater sent"
                              f" {hex_codes(self.commands_since(before))}")
        file = self.work / "service-refused.png"
        self.session.window_picture(service.window, file)
        return (f"the {self.layout.actuators[step]['name']} step asked for while the heater runs sent nothing"
                f" but the poll: {file}")

    def check_device_returns(self):
        """The heater's pseudo-terminal and its link removed under the running panel and made
        again at the same place after a while, as a pulled and replugged adapter: the panel takes
        COM7 again by itself and runs its connect sequence."""
        index = PORTS.index(CHOSEN_PORT)
        link = self.work / CHOSEN_PORT.lower()
        trace = self.trace(CHOSEN_PORT)
        self.session.end_process(self.heaters[index])
        if not wait_until(lambda: not link.is_symlink(), 10):
            raise CheckFailed(f"the heater of {CHOSEN_PORT} left its link behind")
        # The heater back is a new one, with a trace of its own at the same place for the checks
        # after this one: what it hears starts empty.
        trace.rename(trace.with_suffix(".before-unplug.trace"))
        time.sleep(2)  # the adapter stays out a while, as a person replugs it
        self.heaters[index] = self.session.start_host(
            [str(self.heater), "--link", str(link), "--trace", str(trace)],
            log=self.work / f"{self.run_name}-{CHOSEN_PORT.lower()}-back.log")
        # The whole connect sequence and the polls after it, as at the first start: the checks
        # after this one would count a sequence still under way among what their clicks sent.
        expected = self.layout.first_requests
        if not wait_until(lambda: requests(trace)[:len(expected)] == expected, 60):
            raise CheckFailed(f"back at {CHOSEN_PORT}, the heater heard {hex_codes(requests(trace)[:len(expected)])},"
                              f" not the connect sequence's {hex_codes(expected)}")
        if not self.panel_running():
            raise CheckFailed("the panel ended while the device was gone")
        return (f"{CHOSEN_PORT} pulled for 2 s and put back: the panel took it again by itself"
                f" ({hex_codes(expected[:5])}...)")

    def check_protocol_saved(self):
        service = ScreenWindow(self.session, self.session.find_window(SERVICE_WINDOW), self.layout, "Service")
        service.click_tab("ServicePages", "Протокол")
        service.click("SaveProtocol")
        if not wait_until(lambda: self.session.find_window(PROTOCOL_DIALOG) is not None, 10):
            raise CheckFailed("Запис PDF opened no dialog titled Сервизен протокол")
        if settled_window(self.session, PROTOCOL_DIALOG, 30) is None:
            raise CheckFailed("the dialog Сервизен протокол never had the keyboard and stood still")
        pdf = self.work / "protocol.pdf"
        # Wine's Z: drive is the host's root.
        name = "Z:" + str(pdf).replace("/", "\\")
        if not type_into_field(self.session, name):
            raise CheckFailed(f"the dialog's file name field would not take {name}")
        press(self.session, None, "Return")
        asked = time.monotonic()
        # Laying the document out page by page takes Wine a while on a busy machine.
        if not wait_until(lambda: pdf.is_file() and pdf.stat().st_size > 0, 90):
            screen = self.work / "protocol-dialog.png"
            self.session.screen_picture(screen)
            raise CheckFailed(f"no {pdf} after typing its name into the dialog (the screen: {screen})")
        # Then the question whether to open it, which always follows a save: no.
        if not wait_until(lambda: len(self.session.find_windows(SERVICE_WINDOW)) > 1, 30):
            raise CheckFailed(f"{pdf} was saved, but no question whether to open it came")
        press(self.session, None, "Escape")
        if not wait_until(lambda: len(self.session.find_windows(SERVICE_WINDOW)) == 1, 10):
            raise CheckFailed("Escape left the question whether to open the protocol open")
        saved_after = time.monotonic() - asked
        if pdf.read_bytes()[:4] != b"%PDF":
            raise CheckFailed(f"{pdf} is no PDF")
        # In the order the cells were written: a cell's text wrapped over lines stays together.
        text = run(["pdftotext", "-raw", str(pdf), "-"], 60).stdout
        missing = [actuator["name"] for actuator in self.layout.actuators if actuator["name"] not in text]
        if missing:
            raise CheckFailed(f"the protocol {pdf} does not name {', '.join(missing)}")
        # The step's row: the voltage before, the lowest under the load and after.
        pump = self.layout.actuators[self.pump_step()]["name"]
        volts = r"(\d+(?:[.,]\d+)?)"
        row = re.search(re.escape(pump) + rf"\s+{volts}\s*/\s*{volts}\s*/\s*{volts}", text)
        if not row:
            line = next((line for line in text.splitlines() if pump in line), "")
            raise CheckFailed(f"the protocol's {pump} row has not the step's three voltages: {line.strip()!r}")
        return (f"Запис PDF and the dialog saved the protocol in {saved_after:.1f} s, naming the four actuators,"
                f" the {pump}'s voltages {' / '.join(row.groups())} V: {pdf}")

    def check_close_switches_off(self):
        before = len(requests(self.trace(CHOSEN_PORT)))
        asked = self.close_panel()
        expected = self.layout.codes("GlowPlugOff")
        if not asked or not wait_until(lambda: self.commands_since(before) == expected, 5):
            raise CheckFailed(f"closing with the glow plug on: asked {asked}, then sent {hex_codes(self.commands_since(before))}")
        return f"closing asked about the glow plug left on, and the answer switched it off ({hex_codes(expected)})"

    def check_demo_picture(self):
        file = self.work / "demo.png"
        result = self.session.wine(str(self.program), "--demo", "--screenshot", str(file), timeout=60)
        if result.returncode != 0 or not png_file(file):
            raise CheckFailed(f"pyrmeld.exe --demo --screenshot ended with {result.returncode} and no PNG")
        picture = Picture(file)
        # The picture is the window's inside: the menu bar and the client area under it.
        size = (picture.width, picture.height)
        bars = [self.layout.place("Form1", bar) for bar in READING_BARS]
        if size != self.layout.client("Form1") or not all(bar_filled(picture, 0, 0, bar) for bar in bars):
            raise CheckFailed(f"the demo's picture, {size[0]}x{size[1]}, shows no readings: {file}")
        return f"the demo's picture, {size[0]}x{size[1]}, shows the readings of its heater: {file}"

    def check_recording_picture(self, damaged):
        name = "damaged" if damaged else "recording"
        recording, file = self.work / f"{name}.csv", self.work / f"{name}.png"
        write_recording(recording, damaged)
        result = self.session.wine(str(self.program), "--open", str(recording), "--screenshot", str(file), timeout=60)
        if result.returncode != 0 or not png_file(file):
            raise CheckFailed(f"pyrmeld.exe --open {recording.name} --screenshot ended with {result.returncode} "
                              f"and no PNG: {result.stderr[-300:]}")
        picture = Picture(file)
        size = (picture.width, picture.height)
        drawn = {line: picture.count(colour) for line, colour in self.layout.chart.items()}
        # A line across the whole chart colours a pixel a column at least; its axis's label and
        # ticks, in the same colour, come to a fraction of that.
        if size != RECORDING_PICTURE or min(drawn.values()) < size[0] // 2:
            raise CheckFailed(f"the picture of {recording.name} is {size[0]}x{size[1]} with {drawn} pixels "
                              f"of the lines' colours: {file}")
        return f"--open {recording.name} --screenshot drew a {size[0]}x{size[1]} picture with {drawn} pixels: {file}"

    # -- the run

    def run(self, tally):
        tally.check(self.check_dlls)
        if not tally.check(self.check_layout):
            return
        self.link_ports()

        print(f"== GUI leg: first start, --port {CHOSEN_PORT}", flush=True)
        if not tally.check(self.start_heaters, "first"):
            return
        self.start_panel("--port", CHOSEN_PORT)
        if tally.check(self.check_connects, CHOSEN_PORT, f"the panel opened {CHOSEN_PORT}") and \
                tally.check(self.find_main_window):
            tally.check(self.check_idle, OTHER_PORT)
            tally.check(self.check_screen_shows_readings)
            # The actuators by hand while the heater is stopped: after STOP it purges, and the
            # panel keeps every button disabled until it has.
            tally.check(self.check_clicks, "the glow plug on and off", ("GlowPlugOn", "GlowPlugOff"), ("Button3", "Button4"))
            tally.check(self.check_clicks, "the fuel pump on and off, on the ГОРИВО page",
                        ("FuelPumpOn", "FuelPumpOff"), ("Button16", "Button15"), "ГОРИВО")
            if tally.check(self.check_clicks, "START", ("Start",), ("Button1",), "ПЕЧКА"):
                tally.check(self.check_service_refused)
                tally.check(self.close_window, SERVICE_WINDOW)
            tally.check(self.check_clicks, "STOP", ("Stop",), ("Button2",))
            if tally.check(self.check_closes):
                tally.check(self.check_saved_port)
        self.stop_heaters()

        # Without the saved port the panel would take the first it lists: COM3, or one of the
        # machine's own before it; COM7 never.
        print("== GUI leg: second start, no --port", flush=True)
        if not tally.check(self.start_heaters, "second"):
            return
        self.start_panel()
        if tally.check(self.check_connects, CHOSEN_PORT, f"the next start opened the saved {CHOSEN_PORT} by itself") and \
                tally.check(self.find_main_window):
            tally.check(self.check_idle, OTHER_PORT)
            # Each window is closed whatever its checks found, as it would stand in the way of
            # the clicks after it.
            tally.check(self.check_trends_window)
            tally.check(self.close_window, TRENDS_WINDOW)
            if tally.check(self.check_service_step):
                tally.check(self.check_protocol_saved)
            tally.check(self.close_window, SERVICE_WINDOW)
            tally.check(self.check_device_returns)
            # Closing with the glow plug left on asks first; the default answer switches it off.
            tally.check(self.check_clicks, "the glow plug on, left on", ("GlowPlugOn",), ("Button3",))
            tally.check(self.check_close_switches_off)
        self.stop_heaters()

        print("== GUI leg: a heater behind ser2net, --port tcp://", flush=True)
        if tally.check(self.start_network_heater):
            self.start_panel("--port", self.network_address)
            if tally.check(self.check_connects, NETWORK_HEATER, f"the panel connected to {self.network_address}") and \
                    tally.check(self.find_main_window):
                tally.check(self.check_screen_shows_readings)
                tally.check(self.check_closes)
        self.stop_heaters()

        print("== GUI leg: --demo --screenshot", flush=True)
        tally.check(self.check_demo_picture)
        print("== GUI leg: --open --screenshot", flush=True)
        tally.check(self.check_recording_picture, False)
        tally.check(self.check_recording_picture, True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("zip", type=pathlib.Path)
    parser.add_argument("heater", type=pathlib.Path)
    parser.add_argument("modem_lines", type=pathlib.Path)
    parser.add_argument("work", type=pathlib.Path)
    arguments = parser.parse_args()
    heater, modem_lines = arguments.heater.resolve(), arguments.modem_lines.resolve()
    return run_leg("GUI leg", arguments.zip, arguments.work,
                   lambda session, package, work, tally: GuiLeg(session, package, heater, modem_lines, work).run(tally))


if __name__ == "__main__":
    sys.exit(main())
