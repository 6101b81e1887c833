"""The command line of the basin generators: help on -h or --help, and a slip (no folder, an
option the script does not know, too many arguments) stopped with the usage line instead of
becoming the name of the folder it writes."""
import sys


def positional_arguments(doc, usage, most, flags=()):
    """The arguments other than `flags`, at least one and at most `most` of them."""
    arguments = sys.argv[1:]
    if any(a in ("-h", "--help") for a in arguments):
        print(doc)
        sys.exit(0)
    positional = [a for a in arguments if a not in flags]
    if not positional or len(positional) > most or any(a.startswith("-") for a in positional):
        sys.exit(usage)
    return positional
