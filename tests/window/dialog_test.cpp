// SPDX-License-Identifier: MIT
// The real file dialogs, shown and typed into as a user would: each opening offers "*.*" selected in the
// name box so that a typed path replaces it, and closing the dialog leaves no window of it behind.
#include "app/mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// What one opening of a dialog showed and what typing into it gave.
struct Opening {
  QString nameBox;          // the text of the focused name box when the dialog came up
  QString selected;         // the part of it that was selected
  bool completions = false; // whether the completion list was showing when Enter was pressed
  std::optional<std::u16string> chosen;
  QStringList windowsAfter; // visible windows other than the main window once the dialog is closed
};

// Opens the dialog as its command does and, once it is up, types path into the focused name box and
// presses Enter while the completion list shows. A dialog that does not close on its own is cancelled, so
// a failing check never leaves the test waiting.
Opening OpenAndType(TForm1 &form, DialogId id, const QString &path) {
  Opening seen;
  QFileDialog *dialog = form.dialog(id);
  QTimer::singleShot(0, dialog, [&seen, dialog, path] {
    const bool focused = QTest::qWaitFor(
        [dialog] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog; });
    auto *box = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!focused || !box)
      return dialog->reject();
    seen.nameBox = box->text();
    seen.selected = box->selectedText();
    // The list of matching names shows once a background scan has read the folder; the rest of the name
    // is typed while it shows.
    const qsizetype folder = path.lastIndexOf(u'/') + 2;
    QTest::keyClicks(box, path.left(folder));
    seen.completions = QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 3000);
    QTest::keyClicks(QApplication::focusWidget(), path.mid(folder));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    if (dialog->isVisible())
      dialog->reject();
  });
  seen.chosen = form.RunDialog(id, u"*.*");
  QTest::qWait(50);
  for (QWidget *window : QApplication::topLevelWidgets())
    if (window != &form && window->isVisible())
      seen.windowsAfter << QString::fromLatin1(window->metaObject()->className());
  return seen;
}

} // namespace

class DialogTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;

private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    // Names that share a beginning, so the completion list has something to offer.
    for (const char *name : {"grid.txt", "grid-north.txt", "points.txt"}) {
      QFile file(folder_.filePath(QString::fromLatin1(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
  }

  void typedPathReplacesTheNameOnEveryOpening_data() {
    QTest::addColumn<int>("dialog");
    QTest::newRow("OpenDialog1") << int(DialogId::OpenDialog1);
    QTest::newRow("OpenDialog2") << int(DialogId::OpenDialog2);
    QTest::newRow("SaveDialog1") << int(DialogId::SaveDialog1);
  }
  void typedPathReplacesTheNameOnEveryOpening() {
    QFETCH(int, dialog);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QString path = folder_.filePath(QStringLiteral("grid.txt"));
    for (int opening = 1; opening <= 3; ++opening) {
      const Opening seen = OpenAndType(form, static_cast<DialogId>(dialog), path);
      QCOMPARE(seen.nameBox, QStringLiteral("*.*"));
      QCOMPARE(seen.selected, QStringLiteral("*.*"));
      QCOMPARE(seen.chosen, std::optional<std::u16string>(path.toStdU16String()));
      QVERIFY2(seen.completions, qPrintable(QStringLiteral("no completion list at opening %1").arg(opening)));
    }
  }

  void completionListClosesWithTheDialog_data() { typedPathReplacesTheNameOnEveryOpening_data(); }
  void completionListClosesWithTheDialog() {
    QFETCH(int, dialog);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const Opening seen =
        OpenAndType(form, static_cast<DialogId>(dialog), folder_.filePath(QStringLiteral("grid-north.txt")));
    QVERIFY2(seen.completions, "the completion list never showed");
    QCOMPARE(seen.windowsAfter, QStringList());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
  }
};

QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
