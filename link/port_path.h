#pragma once
#include <string>

// The path a port name leads to, the same for the window, px550ctl and px550-sim. A name with a
// slash is a path (a relative one is taken from the current directory); a bare name is
// /dev/NAME when that exists, else the file of that name in the current directory. Relative
// paths come back absolute, so an error can name exactly what was tried. On Windows a name
// (COM3) is the system's own and stays as it is.
std::string ResolvePortPath(const std::string &name);
