#!/usr/bin/env python3
"""Start-up to the first drawn screen, without tracing: the program runs on a pseudo-terminal
of 80x25 and the time from fork to the arrival of the status row's text is measured.
Usage: tests/bench/startup_pty.py [BINARY] [RUNS]"""
import fcntl, os, pty, select, signal, struct, sys, termios, time

binary = sys.argv[1] if len(sys.argv) > 1 else "build/morvanti"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
env = dict(os.environ, LANG="C.UTF-8", TERM="xterm-256color", MORVANTI_AUDIO="none",
           **{f"MORVANTI_COM{n}": "/nonexistent" for n in range(1, 5)})
times = []
for _ in range(runs):
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(sys.stdout.fileno(), termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execve(binary, [binary], env)
    seen = b""
    while b"CNDX:" not in seen:
        ready, _, _ = select.select([fd], [], [], 5)
        if not ready:
            break
        seen += os.read(fd, 65536)
    times.append((time.monotonic() - start) * 1000)
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
    os.close(fd)
times.sort()
print(f"start-up to the first drawn screen: median {times[len(times) // 2]:.1f} ms, "
      f"best {times[0]:.1f} ms, worst {times[-1]:.1f} ms over {runs} runs")
