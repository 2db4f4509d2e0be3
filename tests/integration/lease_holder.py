"""Holds a Linux lease (F_SETLEASE) on a file, as a file server does, for
the tests of programs that must wait one out.

    lease_holder.py read|write PATH [--keep]

takes a read lease (broken by any open for writing) or a write lease
(broken by any open at all), prints "held" and waits. When the system asks
for the lease (SIGIO) it gives it up and prints "released", as a file
server does; with --keep it never does. SIGTERM ends it. When the lease
cannot be had it prints "unavailable: WHY" and exits with status 3."""

import fcntl
import os
import signal
import sys
import time


def main():
    kind, path = sys.argv[1], sys.argv[2]
    keep = "--keep" in sys.argv[3:]
    flags = os.O_RDONLY if kind == "read" else os.O_RDWR
    lease = fcntl.F_RDLCK if kind == "read" else fcntl.F_WRLCK
    fd = os.open(path, flags)

    def give_up(signal_number, frame):
        if keep:
            return
        fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_UNLCK)
        print("released", flush=True)

    signal.signal(signal.SIGIO, give_up)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        fcntl.fcntl(fd, fcntl.F_SETLEASE, lease)
    except OSError as error:
        print("unavailable: F_SETLEASE on %s: %s" % (path, error.strerror),
              flush=True)
        sys.exit(3)
    print("held", flush=True)
    while True:
        time.sleep(60)


if __name__ == "__main__":
    main()
