#!/usr/bin/env python3
"""A measuring run (not a test): the windowless client's start, from the
moment its process is started to its "driver: in room" line, against the
local meeting service on loopback. The service runs for the whole run; the
driver signs in to room 1001 as alice N times (default 10) after one run
that is not counted (a user's first start, which makes the settings), each
leaving at once. Prints each run, the median, the
driver's CPU time beside each, and the load average. With --load, the runs
are taken again with busy processes on every processor but two.

Usage: start-to-room.py BUILD_DIR SOURCE_DIR [N] [--load]
The goal: the median within 40 ms."""
import multiprocessing
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def start_service(build, source, work):
    with open(os.path.join(source, "localservice", "localservice.xml")) as f:
        xml = f.read()
    xml = re.sub(r"<Network [^>]*/>",
                 '<Network host="127.0.0.1" loginPort="0" roomPort="0" groupPorts="0 0" filePort="0"/>', xml,
                 count=1)
    config = os.path.join(work, "localservice.xml")
    with open(config, "w") as f:
        f.write(xml)
    ports = os.path.join(work, "ports")
    out = open(os.path.join(work, "service.out"), "w")
    service = subprocess.Popen(
        [os.path.join(build, "qv-localservice"), "--config", config, "--quiet", "--ports-file", ports,
         "--log-dir", os.path.join(work, "log"), "--log", os.path.join(work, "service.log"),
         "--files-dir", os.path.join(work, "files")],
        stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 15
    while not os.path.exists(ports):
        if service.poll() is not None or time.monotonic() > deadline:
            sys.exit("the service did not start: see " + out.name)
        time.sleep(0.01)
    with open(ports) as f:
        values = dict(line.strip().split("=", 1) for line in f if "=" in line)
    return service, int(values["login"])


def one_start(build, work, port, index):
    """Milliseconds to "driver: in room", and the driver's CPU milliseconds."""
    # One user for every run: the first (not counted) makes the settings and the password key, as a
    # user's first start does.
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "PULSE_", "QV_AUDIO_")) and k != "HOME"}
    env["HOME"] = home
    env["PULSE_SERVER"] = "unix:" + os.path.join(home, "no-sound-server")
    driver = os.path.join(build, "Quorvane.app", "Contents", "MacOS", "qv-driver")
    start = time.monotonic()
    p = subprocess.Popen([driver, "--server", "127.0.0.1", "--port", str(port), "--account", "alice",
                          "--password", "alice-1089", "--room", "1001", "--stay", "0", "--timeout", "30000"],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    entered = None
    text = b""
    fd = p.stdout.fileno()
    deadline = start + 30
    while entered is None and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 1.0)
        if not ready:
            continue
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        text += chunk
        if b"driver: in room" in text:
            entered = (time.monotonic() - start) * 1000
    while os.read(fd, 65536):
        pass
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    if entered is None or p.returncode != 0:
        sys.exit("run %d: no \"driver: in room\" or exit %s:\n%s" % (index, p.returncode, text.decode(errors="replace")))
    return entered, (usage.ru_utime + usage.ru_stime) * 1000


def busy():
    while True:
        pass


def series(build, work, port, n, label):
    one_start(build, work, port, 0)
    times, cpus = [], []
    for i in range(1, n + 1):
        ms, cpu = one_start(build, work, port, i)
        times.append(ms)
        cpus.append(cpu)
        print("%s run %2d: in room after %6.1f ms, driver CPU %5.1f ms" % (label, i, ms, cpu))
    print("%s: median %.1f ms (%.1f to %.1f), driver CPU median %.1f ms; load average %s" %
          (label, statistics.median(times), min(times), max(times), statistics.median(cpus), load_average()))
    return statistics.median(times)


def main():
    args = [a for a in sys.argv[1:] if a != "--load"]
    if len(args) < 2:
        sys.exit(__doc__)
    build, source = os.path.abspath(args[0]), os.path.abspath(args[1])
    n = int(args[2]) if len(args) > 2 else 10
    with tempfile.TemporaryDirectory(prefix="qv-start-") as work:
        service, port = start_service(build, source, work)
        try:
            print("load average at the start: " + load_average())
            series(build, work, port, n, "idle")
            if "--load" in sys.argv:
                count = max(1, (len(os.sched_getaffinity(0)) - 2))
                loaders = [multiprocessing.Process(target=busy, daemon=True) for _ in range(count)]
                for l in loaders:
                    l.start()
                try:
                    time.sleep(0.2)
                    series(build, work, port, n, "under load (%d busy processes)" % count)
                finally:
                    for l in loaders:
                        l.kill()
                        l.join()
        finally:
            service.send_signal(signal.SIGTERM)
            try:
                code = service.wait(10)
            except subprocess.TimeoutExpired:
                service.kill()
                code = service.wait()
            if code != 0:
                sys.exit("the service ended with %s" % code)


if __name__ == "__main__":
    main()
