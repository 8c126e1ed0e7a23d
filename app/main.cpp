// Program entry: start Qt, create the main window Form1 (its creation runs initbool), show it centred and
// run the event loop until the window is closed. Nothing is saved on the way out. If the state cannot be
// reserved at start, one line says so and the exit status is 1.
#include "app/mainwindow.h"

#include <QApplication>

#include <cstdio>
#include <new>

int main(int argc, char **argv) try {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  TForm1 Form1;
  Form1.CentreOnScreen();
  Form1.show();
  return QApplication::exec();
} catch (const std::bad_alloc &) {
  // Commands report running out of memory in the error box; what reaches here is the start, when the
  // window's state (almost all of it the grid store) cannot be reserved.
  std::fputs("gridinterp: Out of memory: the grid store cannot be reserved.\n", stderr);
  return 1;
}
