// SPDX-License-Identifier: MIT
// Program entry: answer --help and --version without a screen, check the arguments, make sure a display
// can be opened, start
// Qt, create the main window Form1 (its creation runs initbool), show it centred and run the event loop
// until the window is closed. Nothing is saved on the way out. If the state cannot be reserved at start,
// one line says so and the exit status is 1.
#include "app/jpegimage.h"
#include "app/mainwindow.h"
#include "app/options.h"
#include "console/options.h"
#include "console/program.h"

#include <QApplication>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifndef GRIDINTERP_VERSION
#define GRIDINTERP_VERSION "unknown"
#endif
#ifndef GRIDINTERP_DESKTOP_ID
#define GRIDINTERP_DESKTOP_ID "io.github.gridinterp.GridInterpolation"
#endif

namespace {

constexpr char kProgram[] = "gridinterp";

constexpr std::string_view kHelpHead = R"(Usage: gridinterp [QT-OPTION]...
       gridinterp --help | --version

Grid Interpolation: geoid heights by bilinear interpolation in a latitude/longitude grid, in a window.
Select a grid file, type a position in degrees, minutes and seconds and read the height at once, or run a
file of named points into a results file. gridinterp-cli runs the same commands without a window.

)";

constexpr std::string_view kHelpTail = R"(
The window needs a display. Without one (DISPLAY and WAYLAND_DISPLAY unset, or the display cannot be
opened) the program says so and ends with status 1; run it under a virtual X display instead:
    xvfb-run -a gridinterp

Exit status: 0 the window was closed; 1 no display could be opened (or --help or --version could not be
written); 2 usage error.
)";

std::string HelpText() {
  return std::string(kHelpHead) +
         OptionHelpList(std::span<const OptionEntry<AppOption>>(kAppOptions), 2, 20) + std::string(kHelpTail);
}

// Writes text to standard output and makes sure it got there: a failed write is one line on standard error
// (led by the program's name, as the window program's messages are) and exit status 1.
int WriteStandardOutput(std::string_view text) {
  return PrintToOutput(text, stdout, stderr, "gridinterp: cannot write standard output: ");
}

// Qt's own command-line options, which QApplication takes out of the arguments before the program sees
// them: the name (written with one dash or two) and whether a value follows it. The X11 plug-in's options
// (-display, -geometry...) are listed too, although Qt takes them only on that plug-in: whatever Qt leaves
// is still refused once it has started.
struct QtOption {
  std::string_view name;
  bool takesValue;
  bool valueAfterEquals; // -NAME=VALUE is taken too
};
constexpr QtOption kQtOptions[] = {
    // Every platform.
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowicon", true, false},
    {"qwindowtitle", true, false},
    {"session", true, false},
    {"reverse", false, false},
    {"testability", false, false},
    {"qmljsdebugger", true, true},
    // Widgets.
    {"style", true, true},
    {"stylesheet", true, true},
    {"widgetcount", false, false},
    {"qdevel", false, false},
    {"qdebug", false, false},
    // The X11 plug-in.
    {"display", true, false},
    {"geometry", true, false},
    {"icon", true, false},
    {"title", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"nograb", false, false},
    {"dograb", false, false},
};

// What is wrong with the arguments (after --help and --version, which win over everything): the first one
// that is not one of Qt's options, or one of Qt's options without its value. Empty when every argument is
// understood. Checked before any display is needed, so a usage error is status 2 everywhere.
std::string UsageProblem(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    std::string_view name = argument;
    if (name.size() > 1 && name[0] == '-')
      name.remove_prefix(name.size() > 2 && name[1] == '-' ? 2 : 1);
    else
      return "unknown argument '" + std::string(argument) + "'";
    const auto known = [&](const QtOption &option) {
      return name == option.name || (option.valueAfterEquals && name.size() > option.name.size() &&
                                     name.starts_with(option.name) && name[option.name.size()] == '=');
    };
    const QtOption *option = std::find_if(std::begin(kQtOptions), std::end(kQtOptions), known);
    if (option == std::end(kQtOptions))
      return "unknown argument '" + std::string(argument) + "'";
    if (option->takesValue && name == option->name && ++i >= argc)
      return "option '" + std::string(argument) + "' needs a value";
  }
  return {};
}

// Where the hint to use a virtual display points: the program as it was started.
const char *g_programPath = kProgram;

void PrintNoDisplay(const std::string &reason) {
  std::fprintf(stderr, "gridinterp: needs a display, but %s; run it under a virtual one: xvfb-run -a %s\n",
               reason.c_str(), g_programPath);
  std::fflush(stderr);
}

std::string Environment(const char *name) {
  const char *value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The platform Qt is asked for: "-platform NAME" on the command line wins over QT_QPA_PLATFORM; empty when
// neither is given (Qt then picks its default, the X11 plug-in xcb, or Wayland in a Wayland session).
std::string RequestedPlatform(int argc, char **argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
      return argv[i + 1];
  return Environment("QT_QPA_PLATFORM");
}

// True when every plug-in of the request (a ';'-separated list, each NAME or NAME:OPTIONS) talks to a
// display server: xcb or a wayland variant. Others (offscreen, minimal, vnc, eglfs, linuxfb...) need no
// DISPLAY; if they fail, the start-up guard below still reports it.
bool NeedsDisplayServer(const std::string &request) {
  if (request.empty())
    return true;
  std::size_t start = 0;
  while (start <= request.size()) {
    std::size_t end = request.find(';', start);
    if (end == std::string::npos)
      end = request.size();
    std::string name = request.substr(start, end - start);
    name = name.substr(0, name.find(':'));
    if (!name.empty() && name != "xcb" && name.rfind("wayland", 0) != 0)
      return false;
    start = end + 1;
  }
  return true;
}

// Qt ends the program with a fatal message (and SIGABRT) when no platform plug-in can be started. While
// QApplication is being constructed this handler holds the messages back; a fatal one about the platform
// becomes our one-line report and exit status 1, the others are passed on once the application exists.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
QtMessageHandler g_previousHandler = nullptr;
std::vector<HeldMessage> g_heldMessages;
std::string g_platformForReport;

void HoldStartupMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
    std::string reason = "Qt could not start its \"" + g_platformForReport + "\" platform";
    const std::string display = Environment("DISPLAY");
    if (!display.empty())
      reason += " (DISPLAY=" + display + ")";
    PrintNoDisplay(reason);
    std::fflush(stdout);
    std::_Exit(kExitFailure);
  }
  if (type == QtFatalMsg) {
    g_previousHandler(type, context, text);
    return;
  }
  g_heldMessages.push_back({type, context.category != nullptr ? context.category : "", text});
}

void ReleaseStartupMessages() {
  qInstallMessageHandler(g_previousHandler);
  for (const HeldMessage &message : g_heldMessages) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
    g_previousHandler(message.type, context, message.text);
  }
  g_heldMessages.clear();
}

QString VersionText() {
  return QStringLiteral("gridinterp " GRIDINTERP_VERSION "\nQt %1 (built with " QT_VERSION_STR ")\n%2\n")
      .arg(QString::fromLatin1(qVersion()), JpegLibraryVersion());
}

} // namespace

int main(int argc, char **argv) try {
  g_programPath = argc > 0 ? argv[0] : kProgram;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
      return WriteStandardOutput(HelpText());
    if (std::strcmp(argv[i], "--version") == 0)
      return WriteStandardOutput(VersionText().toLocal8Bit().toStdString());
  }
  if (const std::string problem = UsageProblem(argc, argv); !problem.empty())
    return ReportUsageError(kProgram, problem, stderr);

  const std::string platform = RequestedPlatform(argc, argv);
  if (NeedsDisplayServer(platform) && Environment("DISPLAY").empty() &&
      Environment("WAYLAND_DISPLAY").empty()) {
    PrintNoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
    return kExitFailure;
  }
  g_platformForReport = platform.empty() ? "xcb" : platform;
  g_previousHandler = qInstallMessageHandler(HoldStartupMessage);
  QApplication application(argc, argv);
  ReleaseStartupMessages();

  // Qt has taken its own options out of the arguments; anything left (an option of the X11 plug-in given to
  // another plug-in, say) is not ours either.
  const QStringList rest = QApplication::arguments().mid(1);
  if (!rest.isEmpty())
    return ReportUsageError(kProgram, "unknown argument '" + rest.first().toLocal8Bit().toStdString() + "'",
                            stderr);

  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  // Ties the window to its desktop entry (the Wayland app id, the taskbar's icon and name).
  QGuiApplication::setDesktopFileName(QStringLiteral(GRIDINTERP_DESKTOP_ID));
  TForm1 Form1;
  Form1.CentreOnScreen();
  Form1.show();
  return QApplication::exec();
} catch (const std::bad_alloc &) {
  // Commands report running out of memory in the error box; what reaches here is the start, when the
  // window's state (almost all of it the grid store) cannot be reserved.
  std::fputs("gridinterp: Out of memory: the grid store cannot be reserved.\n", stderr);
  return kExitFailure;
}
