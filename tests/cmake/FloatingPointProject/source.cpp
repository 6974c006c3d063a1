// A source file for the targets of the project the check is tried on; never compiled.
