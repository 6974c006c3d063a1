#pragma once

// What a failure says to the user. The what() of the program's own errors, and of
// most the system reports, is a sentence written for a reader; a few of the standard
// library's are only its own name for the failure ("std::bad_alloc"), which tells a
// user nothing. Those are given a plain sentence here, so that every front end
// (the window, the command line) words them alike.
//
// Thread safety: a pure function.

#include <exception>
#include <string>

namespace vantorel {

// "Not enough memory" for std::bad_alloc (and what derives from it), else what().
std::string errorText(const std::exception& error);

}  // namespace vantorel
