// SPDX-License-Identifier: MIT
// Screenshot driver: builds Form1 as the program does, clicks "Select grid" answering the dialog with the
// given grid file, types a position into the six fields key by key and saves what the screen shows of
// the window as a PNG. An error box is shown for real and the whole screen, window manager frames included,
// is saved with it as OUTPUT_PNG's name with "-error" before ".png"; then the box is closed, so the run
// never waits for a click.
//
// Usage: screenshot_driver GRID_FILE OUTPUT_PNG [LATDEG LATMIN LATSEC LONDEG LONMIN LONSEC]
#include "app/mainwindow.h"
#include "base/texts.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace {

class ScriptedForm : public TForm1 {
public:
  ScriptedForm(QString gridPath, QString errorShot)
      : gridPath_(std::move(gridPath)), errorShot_(std::move(errorShot)) {}

protected:
  std::optional<QString> ExecDialog(QFileDialog &, const QString &) override { return gridPath_; }
  void ExecErrorBox(QMessageBox &box) override {
    std::fprintf(stderr, "error box: %s\n", qPrintable(box.text()));
    box.show();
    if (!QTest::qWaitForWindowExposed(&box))
      return;
    QTest::qWait(500); // the window manager frames and places the box
    const QPixmap shot = box.screen()->grabWindow(0);
    if (shot.save(errorShot_, "PNG"))
      std::printf("wrote %s (%d x %d): box %d x %d, framed %d x %d\n", qPrintable(errorShot_), shot.width(),
                  shot.height(), box.width(), box.height(), box.frameGeometry().width(),
                  box.frameGeometry().height());
    box.close();
  }

private:
  QString gridPath_;
  QString errorShot_;
};

} // namespace

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 3 && args.size() != 9) {
    std::fprintf(
        stderr,
        "usage: screenshot_driver GRID_FILE OUTPUT_PNG [LATDEG LATMIN LATSEC LONDEG LONMIN LONSEC]\n");
    return 2;
  }
  const QStringList position = args.size() == 9 ? args.mid(3) : QStringList{"14", "30", "0", "121", "0", "0"};

  QString errorShot = args[2];
  errorShot.insert(errorShot.endsWith(QLatin1String(".png")) ? errorShot.size() - 4 : errorShot.size(),
                   QLatin1String("-error"));
  ScriptedForm form(args[1], errorShot);
  form.CentreOnScreen();
  form.show();
  if (!QTest::qWaitForWindowExposed(&form))
    return 1;

  QTest::mouseClick(form.button(1), Qt::LeftButton);
  for (int i = 0; i < 6; ++i)
    QTest::keyClicks(form.edit(kTypingOrder[i]), position[i]);
  form.edit(EditId::Edit6)->clearFocus();
  QTest::qWait(200);

  QPixmap shot = form.screen()->grabWindow(form.winId());
  if (shot.isNull())
    shot = form.grab();
  if (!shot.save(args[2], "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
    return 1;
  }
  std::printf("wrote %s (%d x %d)\n", qPrintable(args[2]), shot.width(), shot.height());
  return 0;
}
