// SPDX-License-Identifier: MIT
// The window program's own options, in the console programs' option table type (console/options.h): its
// --help lists them, and its manual page's OPTIONS section is made from them at build time. Qt's options
// other than -platform are taken too (app/main.cpp) and named in the text of -platform. No Qt here: the
// build tool that writes the manual page includes this without the window.
#pragma once

#include "console/manpage.h"
#include "console/options.h"
#include "console/program.h"

enum class AppOption { Help, Version, Platform };
constexpr OptionEntry<AppOption> kAppOptions[] = {
    {AppOption::Help, "--help", "", "Show this text.", "", OptionUse::Alone},
    {AppOption::Version, "--version", "",
     "Show the version, and the versions of Qt and libjpeg the program runs with.", "", OptionUse::Alone},
    {AppOption::Platform, "-platform", "NAME",
     "Qt's window system plug-in: xcb (X11, the default), wayland, or offscreen (draws\n"
     "into memory and shows nothing). Qt's other standard options (-style, -reverse...)\n"
     "are taken too.",
     "a plug-in name"},
};

// The exit statuses and what each means: the manual page's EXIT STATUS section is made from them.
constexpr ExitStatusEntry kAppExitStatuses[] = {
    {kExitOk, "the window was closed"},
    {kExitFailure, "no display could be opened, or --help or --version could not be written"},
    {kExitUsage, "usage error: an argument that is none of the options above nor one of Qt's, or one of Qt's "
                 "options without its value; found before a display is looked for"},
};
