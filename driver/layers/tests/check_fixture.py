"""What the checks' own tests share: running a check on a fixture and comparing what it names."""
import subprocess
import sys


def run(check, args, keep):
    """The check's exit status and the lines of its output that keep() selects."""
    result = subprocess.run([sys.executable, check] + list(args), capture_output=True, text=True)
    return result.returncode, [line for line in result.stdout.splitlines() if keep(line)]


def expect(failures, what, outcome, status, lines, any_order=False):
    """Adds to failures when outcome (status, lines) is not the status and lines expected."""
    got_status, got_lines = outcome
    same = sorted(got_lines) == sorted(lines) if any_order else got_lines == lines
    if got_status != status or not same:
        failures.append("%s: status %d, offenders %r, expected %r" % (what, got_status, got_lines, lines))


def finish(failures):
    for failure in failures:
        print(failure)
    return 1 if failures else 0
