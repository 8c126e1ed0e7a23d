// Program entry: start Qt, create the main window Form1 (its creation runs initbool), show it centred and
// run the event loop until the window is closed. Nothing is saved on the way out.
#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  TForm1 form;
  Form1 = &form;
  form.CentreOnScreen();
  form.show();
  const int code = QApplication::exec();
  Form1 = nullptr;
  return code;
}
