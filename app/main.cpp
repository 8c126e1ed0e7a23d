// Program entry: start Qt, create the main window Form1 (its creation runs initbool), show it centred and
// run the event loop until the window is closed. Nothing is saved on the way out.
#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  TForm1 Form1;
  Form1.CentreOnScreen();
  Form1.show();
  return QApplication::exec();
}
