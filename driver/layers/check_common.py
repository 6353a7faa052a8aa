"""What the driver's layer checks share: the walk over the driver's sources and the report."""
import os
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inc")


def source_files(top, skip=()):
    """(folder, path) of every C/C++ source below top, folders and files in name order; folders
    named in skip are left out with all below them."""
    for folder, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if d not in skip)
        for file in sorted(files):
            if file.endswith(SOURCE_SUFFIXES):
                yield folder, os.path.join(folder, file)


def report(found, failed, passed):
    """Prints each offender and a count (status 1), or the passed line (status 0)."""
    for line in found:
        print(line)
    if found:
        print("%d %s" % (len(found), failed))
        return 1
    print(passed)
    return 0


def check_folder(argv, offenders, failed, passed):
    """The main of a check over a driver folder: offenders(folder) lists what it finds."""
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        sys.stderr.write("usage: %s <driver folder>\n" % os.path.basename(argv[0]))
        return 2
    return report(offenders(argv[1]), failed, passed)
