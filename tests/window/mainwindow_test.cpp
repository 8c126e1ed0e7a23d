// SPDX-License-Identifier: MIT
// The main window's controls, texts, fonts, colours, order and wiring, checked against the designed layout.
#include "window/test_form.h"

#include "base/failure.h"
#include "state/command.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QColor kYellow(255, 255, 0), kWhite(255, 255, 255), kBlack(0, 0, 0), kNavy(0, 0, 128), kRed(255, 0, 0);

// Transparent means the label must not fill its own background. White and Yellow mean it fills,
// and they name the colour expected in its palette's Window role.
enum class Back { Transparent, White, Yellow };

// The designed labels: place, size with the designed font, initial text and look.
struct LabelRow {
  // Used twice by labels(): it forms the object name, so 7 gives "Label7", and it is cast to
  // LabelId. The enumerator's value and the number in the name must therefore agree.
  int number;
  // The position is compared exactly. The width and height are exact only when MS Sans Serif is in
  // use; otherwise labels() allows some slack.
  int left, top, width, height;
  const char16_t *text;
  Back back;
  QColor ink; // invalid: the system's window-text colour
  int pixels;
  bool bold;
};

// labels_data() makes one test row from each entry and passes only its index. The order here
// affects nothing but the order of the runs, since stacking is checked from kControls.
const LabelRow kLabels[] = {
    {7, 184, 80, 96, 16, u"no grid selected", Back::White, kBlack, 13, false},
    {3, 472, 88, 42, 16, u"  lon 1", Back::Transparent, kWhite, 13, true},
    {16, 520, 38, 270, 20, u"Area                          Grid spacing", Back::Transparent, kNavy, 16, true},
    {1, 520, 64, 38, 16, u"  lat 2", Back::Transparent, kWhite, 13, true},
    {4, 568, 88, 42, 16, u"  lon 2", Back::Transparent, kWhite, 13, true},
    {2, 520, 110, 38, 16, u"  lat 1", Back::Transparent, kWhite, 13, true},
    {6, 720, 104, 43, 16, u"  d lon", Back::Transparent, kWhite, 13, true},
    {5, 720, 64, 39, 16, u"  d lat", Back::Transparent, kWhite, 13, true},
    {9, 160, 168, 162, 20, u"Input from keyboard", Back::Transparent, kYellow, 16, true},
    {13, 72, 232, 56, 16, u"Latitude", Back::Transparent, kYellow, 15, true},
    {14, 72, 312, 69, 16, u"Longitude", Back::Transparent, kYellow, 15, true},
    {15, 160, 384, 91, 20, u"                  ", Back::White, kRed, 16, true},
    {11, 592, 264, 90, 16, u"no file selected", Back::White, kBlack, 13, false},
    {12, 592, 376, 93, 16, u"no file specified", Back::White, kBlack, 13, false},
    {8, 184, 104, 3, 16, u"", Back::Yellow, QColor(), 13, false},
    {10, 592, 168, 113, 20, u"Input from file", Back::Transparent, kYellow, 16, true},
    {17, 592, 400, 3, 16, u"", Back::Yellow, QColor(), 13, false},
    {18, 592, 288, 3, 16, u"", Back::Yellow, kBlack, 13, false},
    {19, 72, 388, 87, 16, u"Geoid Value", Back::Transparent, kYellow, 15, true},
    {20, 176, 272, 167, 16, u"Deg         min             sec", Back::Transparent, kYellow, 13, true},
};

// Every control from back to front, with the exact geometry of those that do not size themselves.
struct ControlRow {
  // The widget's objectName, used both for the stacking comparison and for finding the widget.
  const char *name;
  QRect geometry; // empty for labels
};

// The order of the rows is itself checked: the names must equal the whole list from StackingOrder.
// A control added to the form, or raised above another, needs its row added or moved to the same
// place here.
const ControlRow kControls[] = {
    {"Image1", QRect(-8, 0, 890, 593)},
    {"Splitter1", QRect(0, 0, 3, 585)},
    {"Label7", {}},
    {"Label3", {}},
    {"Label16", {}},
    {"Label1", {}},
    {"Label4", {}},
    {"Label2", {}},
    {"Label6", {}},
    {"Label5", {}},
    {"Label9", {}},
    {"Label13", {}},
    {"Label14", {}},
    {"Label15", {}},
    {"Label11", {}},
    {"Label12", {}},
    {"Shape1", QRect(88, 144, 753, 5)},
    {"Shape2", QRect(464, 176, 5, 273)},
    {"Label8", {}},
    {"Label10", {}},
    {"Label17", {}},
    {"Label18", {}},
    {"Label19", {}},
    {"Label20", {}},
    {"Button1", QRect(184, 32, 121, 33)},
    {"Button2", QRect(592, 224, 121, 33)},
    {"Button3", QRect(592, 336, 121, 33)},
    {"Edit1", QRect(160, 224, 57, 24)},
    {"Edit2", QRect(160, 304, 57, 24)},
    {"Edit3", QRect(232, 224, 41, 24)},
    {"Edit4", QRect(232, 304, 41, 24)},
    {"Edit5", QRect(296, 224, 65, 24)},
    {"Edit6", QRect(296, 304, 65, 24)},
};

QString Text(const char16_t *text) {
  // Without a length, fromUtf16 reads up to the terminating zero, so the table's texts need no
  // stored size. Their leading and trailing spaces are kept and count in the comparison.
  return QString::fromUtf16(text);
}

// The visible child controls of the form in stacking order, back to front (dialogs are windows of their own).
QStringList StackingOrder(const QWidget &form) {
  QStringList names;
  // Qt keeps a widget's children in stacking order: raising a child moves it to the end of the
  // list and lowering it moves it to the front. Reading the list forwards therefore gives back to
  // front.
  for (QObject *child : form.children()) {
    // children() may also hold objects that are no widgets; the cast gives null for those and they
    // are left out.
    auto *widget = qobject_cast<QWidget *>(child);
    if (widget && !widget->isWindow())
      names << widget->objectName();
  }
  return names;
}

// Form1 whose error boxes are shown for a moment and measured, then closed.
class MeasuringForm : public TForm1 {
public:
  using TForm1::TForm1;
  // Stays 0 when no box was shown or the box was never exposed, so the width check in
  // errorBoxLeavesRoomForItsCaption then fails instead of passing on a stale value.
  int boxWidth = 0;

protected:
  // Uses show() rather than a blocking exec(), so nobody has to click. The width is read only once
  // the window is exposed, when the box has been laid out, and the box is closed before control
  // returns to the caller.
  void ExecErrorBox(QMessageBox &box) override {
    box.show();
    if (QTest::qWaitForWindowExposed(&box))
      boxWidth = box.width();
    box.close();
  }
};

} // namespace

// Each private slot is a test, and a slot with the same name plus _data supplies its rows. Every
// test builds a form of its own, so recorded dialogs, boxes and state never carry over from one
// test or row to the next. Tests that open dialogs queue the answers first, then click or call,
// then read what the form recorded.
class MainWindowTest : public QObject {
  Q_OBJECT

private slots:
  void windowFrame() {
    TestForm form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Grid Interpolation"));
    QCOMPARE(form.size(), QSize(878, 585));
    QVERIFY(!form.windowIcon().isNull());
    // value(0) gives an invalid QSize when the icon offers no size, so an empty list fails the
    // comparison instead of being read out of range.
    QCOMPARE(form.windowIcon().availableSizes().value(0), QSize(180, 158));
    QVERIFY(form.HasBackground());
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(form.palette().color(QPalette::WindowText), kYellow);
    QCOMPARE(form.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    // A fixed-size window has its minimum and maximum equal to its size. A minimum below 878 and a
    // maximum above it show that the width can change both ways.
    QVERIFY(form.minimumSize().width() < 878 && form.maximumSize().width() > 878); // resizable
  }

  void controlsStackBackToFrontWithTheirGeometry() {
    TestForm form;
    QStringList expected;
    for (const ControlRow &row : kControls)
      expected << QString::fromLatin1(row.name);
    // Compared before any geometry: a missing, extra or misplaced control ends the test here with
    // the two lists reported.
    QCOMPARE(StackingOrder(form), expected);
    for (const ControlRow &row : kControls) {
      // Label rows hold a default QRect, which is empty. Labels size themselves by their font, so
      // labels() checks them with its own tolerances.
      if (row.geometry.isEmpty())
        continue;
      auto *widget = form.findChild<QWidget *>(QString::fromLatin1(row.name));
      QVERIFY2(widget, row.name);
      QCOMPARE(widget->geometry(), row.geometry);
    }
    QCOMPARE(form.findChild<QWidget *>("Splitter1")->cursor().shape(), Qt::SplitHCursor);
  }

  void opensCentredWithItsFrame() {
    // The offscreen platform puts a frame around each window, known only once the window is on screen, as
    // a window manager does. Its screen is 800 pixels wide: the window is made smaller to fit.
    TestForm form;
    form.resize(700, 500);
    // Called before show(), while the frame's size is still unknown. The checks below therefore
    // cover the position reached once the frame has appeared.
    form.CentreOnScreen();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect screen = form.screen()->availableGeometry();
    // Until the platform reports a frame, frameGeometry() equals geometry(). Waiting for them to
    // differ keeps the centring check from passing or failing on a window without its frame.
    QTRY_VERIFY(form.frameGeometry() != form.geometry());
    // The frame's margins to the screen's edges: equal on either side, up to the odd pixel.
    const auto centred = [&] {
      // Read anew at each call, because QTRY_VERIFY2 repeats the call until it holds or time runs
      // out, and the window may move in between.
      const QRect frame = form.frameGeometry();
      const int left = frame.left() - screen.left(), right = screen.right() - frame.right();
      const int top = frame.top() - screen.top(), bottom = screen.bottom() - frame.bottom();
      // A difference of 1 is unavoidable when the free space is odd: a frame 705 wide on a screen
      // 800 wide leaves 95 pixels, which split into 47 and 48.
      return std::abs(left - right) <= 1 && std::abs(top - bottom) <= 1;
    };
    QTRY_VERIFY2(centred(), qPrintable(QStringLiteral("frame %1,%2 %3x%4 on screen %5x%6")
                                           .arg(form.frameGeometry().x())
                                           .arg(form.frameGeometry().y())
                                           .arg(form.frameGeometry().width())
                                           .arg(form.frameGeometry().height())
                                           .arg(screen.width())
                                           .arg(screen.height())));
    QCOMPARE(form.size(), QSize(700, 500));
  }

  void controlsKeepTopLeftWhenResized() {
    TestForm form;
    form.show();
    form.resize(1100, 800);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.findChild<QWidget *>("Edit6")->geometry(), QRect(296, 304, 65, 24));
    QCOMPARE(form.findChild<QWidget *>("Image1")->geometry(), QRect(-8, 0, 890, 593));
    // The splitter is the exception: it keeps its place and its width of 3, but its height follows
    // the window from 585 to 800.
    QCOMPARE(form.findChild<QWidget *>("Splitter1")->geometry(), QRect(0, 0, 3, 800));
  }

  void labels_data() {
    // The column carries an index into kLabels, so LabelRow need not be registered as a type that
    // Qt's test data can hold.
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(kLabels)); ++i)
      QTest::newRow(qPrintable(QStringLiteral("Label%1").arg(kLabels[i].number))) << i;
  }
  void labels() {
    QFETCH(int, row);
    const LabelRow &want = kLabels[row];
    TestForm form;
    QLabel *label = form.findChild<QLabel *>(QStringLiteral("Label%1").arg(want.number));
    QVERIFY(label);
    // The lookup by object name and the lookup by LabelId must lead to the same widget.
    QCOMPARE(label, form.label(static_cast<LabelId>(want.number)));
    QCOMPARE(label->text(), Text(want.text));
    QCOMPARE(label->font().family(), DefaultFontFamily());
    QCOMPARE(label->font().pixelSize(), want.pixels);
    QCOMPARE(label->font().bold(), want.bold);
    QCOMPARE(label->pos(), QPoint(want.left, want.top));
    // The size follows the text in the font in use: exact with the designed font, close with its stand-in.
    const int widthSlack = DefaultFontFamily() == "MS Sans Serif" ? 0 : std::max(2, want.width * 16 / 100);
    const int heightSlack = DefaultFontFamily() == "MS Sans Serif" ? 0 : 3;
    QVERIFY2(std::abs(label->width() - want.width) <= widthSlack,
             qPrintable(QString::number(label->width())));
    QVERIFY2(std::abs(label->height() - want.height) <= heightSlack,
             qPrintable(QString::number(label->height())));
    // Label8 and Label17 leave the ink invalid. Their colour is taken from the application's
    // palette when the test runs, so it follows the system's theme.
    const QColor ink = want.ink.isValid() ? want.ink : QApplication::palette().color(QPalette::WindowText);
    QCOMPARE(label->palette().color(QPalette::WindowText), ink);
    QCOMPARE(label->autoFillBackground(), want.back != Back::Transparent);
    // The Window colour of a transparent label is never painted, so it is not compared.
    if (want.back != Back::Transparent)
      QCOMPARE(label->palette().color(QPalette::Window), want.back == Back::White ? kWhite : kYellow);
  }

  void labelsGrowToTheRightWithTheirText() {
    TestForm form;
    for (LabelId id : {LabelId::Label7, LabelId::Label11, LabelId::Label12, LabelId::Label17}) {
      QLabel *label = form.label(id);
      // A copy taken before the text changes, so the position and height can be compared with it
      // after the label has resized itself.
      const QRect before = label->geometry();
      const std::u16string path = u"/home/surveyor/projects/geoid/egm2008-philippines-2.5min.grd";
      form.SetText(id, path);
      QCOMPARE(label->text(), QString::fromStdU16String(path));
      QCOMPARE(label->pos(), before.topLeft());
      QCOMPARE(label->height(), before.height());
      // The width is exactly the text's advance in the label's own font, with no margin added. The
      // check against 300 below makes sure that the path really is long enough to show growth.
      QCOMPARE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()));
      QVERIFY(label->width() > 300);
      form.SetText(id, u"");
      // An empty text is given the width of one space, not 0, so the label's coloured box stays
      // visible.
      QCOMPARE(label->width(), QFontMetrics(label->font()).horizontalAdvance(' ')); // back to a thin strip
    }
  }

  void buttonsAndFields() {
    TestForm form;
    const char *captions[] = {"Select grid", "Select point file", "Output to file"};
    for (int n = 1; n <= 3; ++n) {
      QPushButton *button = form.button(n);
      QCOMPARE(button->objectName(), QStringLiteral("Button%1").arg(n));
      QCOMPARE(button->text(), QString::fromLatin1(captions[n - 1]));
      QCOMPARE(button->font().pixelSize(), 13);
      QVERIFY(!button->font().bold());
    }
    for (int n = 1; n <= 6; ++n) {
      QLineEdit *edit = form.edit(static_cast<EditId>(n));
      QCOMPARE(edit->objectName(), QStringLiteral("Edit%1").arg(n));
      QCOMPARE(edit->text(), QString());
      // The form's own accessor must agree with the widget that an untouched field is empty.
      QCOMPARE(form.FieldText(static_cast<EditId>(n)), std::u16string());
      QCOMPARE(edit->font().pixelSize(), 13);
      QVERIFY(!edit->font().bold());
    }
  }

  void tabOrder() {
    TestForm form;
    form.show();
    QApplication::setActiveWindow(&form);
    // Qt gives keyboard focus only within the active window. Without this wait focusWidget() could
    // be null in the loop below, which calls through it.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.button(1)->setFocus();
    QStringList visited;
    // There are nine stops, so the tenth entry shows the focus wrapping round to Button1. Each
    // name is noted before Tab is sent. Following the numbers, focus moves from Edit1 down to
    // Edit2 in the row below before it goes on to the next column.
    for (int i = 0; i < 10; ++i) {
      visited << QApplication::focusWidget()->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, QStringList({"Button1", "Button2", "Button3", "Edit1", "Edit2", "Edit3", "Edit4",
                                   "Edit5", "Edit6", "Button1"}));
  }

  void keysPressTheFocusedButton_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("dialog");
    const char *dialogs[] = {"OpenDialog1", "OpenDialog2", "SaveDialog1"};
    // Three buttons times three keys give nine rows. Button n must open dialogs[n - 1], so Button3
    // leads to SaveDialog1.
    for (int n = 1; n <= 3; ++n)
      for (auto [key, name] : {std::pair{Qt::Key_Space, "Space"}, std::pair{Qt::Key_Return, "Return"},
                               std::pair{Qt::Key_Enter, "Enter"}})
        QTest::addRow("Button%d %s", n, name) << n << int(key) << QString::fromLatin1(dialogs[n - 1]);
  }
  void keysPressTheFocusedButton() {
    QFETCH(int, button);
    QFETCH(int, key);
    QFETCH(QString, dialog);
    TestForm form;
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.button(button)->setFocus();
    QCOMPARE(QApplication::focusWidget(), form.button(button));
    // Enter on the number pad comes with the keypad modifier.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    // Press and release are sent separately, because the test needs to see the state between them:
    // the button held down and no command run yet.
    QTest::keyPress(form.button(button), Qt::Key(key), modifiers);
    QVERIFY(form.button(button)->isDown());
    QCOMPARE(form.dialogs.size(), size_t(0)); // pressed, not yet clicked
    QTest::keyRelease(form.button(button), Qt::Key(key), modifiers);
    QCOMPARE(form.dialogs.size(), size_t(1)); // the button's command ran and showed its dialog (cancelled)
    // The size check above ends the test when nothing was recorded, so entry 0 exists here.
    QCOMPARE(form.dialogs[0].name, dialog);
    QVERIFY(!form.button(button)->isDown());
  }

  void enterInAFieldPressesNoButton() {
    TestForm form;
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    for (int n = 1; n <= 6; ++n) {
      form.edit(static_cast<EditId>(n))->setFocus();
      QTest::keyClick(form.edit(static_cast<EditId>(n)), Qt::Key_Return);
      // Return and the number pad's Enter are different keys in Qt, so each is tried in every
      // field. A button pressed by either would leave a recorded dialog, which the count after the
      // loop would show.
      QTest::keyClick(form.edit(static_cast<EditId>(n)), Qt::Key_Enter, Qt::KeypadModifier);
    }
    QCOMPARE(form.dialogs.size(), size_t(0));
  }

  void initboolRanAtCreation() {
    TestForm form;
    const AppState &state = form.state();
    // The one flag that starts out true; the other five checked here start out false.
    QVERIFY(state.PointsValid);
    QVERIFY(!state.GridValid && !state.LatitudeValid && !state.LongitudeValid);
    QVERIFY(!state.PointFileOpen && !state.OutputFileOpen);
  }

  void dialogsHaveDefaultSettings_data() {
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("save");
    QTest::newRow("grid") << int(DialogId::OpenDialog1) << "OpenDialog1" << false;
    QTest::newRow("points") << int(DialogId::OpenDialog2) << "OpenDialog2" << false;
    QTest::newRow("results") << int(DialogId::SaveDialog1) << "SaveDialog1" << true;
  }
  void dialogsHaveDefaultSettings() {
    QFETCH(int, dialog);
    QFETCH(QString, name);
    QFETCH(bool, save);
    TestForm form;
    QFileDialog *chooser = form.dialog(static_cast<DialogId>(dialog));
    // The dialog found by name must be the very object that the DialogId stands for, not a second
    // one with the same name.
    QCOMPARE(form.findChild<QFileDialog *>(name), chooser);
    // A path with a byte that was not UTF-8 (held as a lone surrogate) comes back unit for unit.
    const std::u16string path = u"/tmp/r\xDCE9sultat.txt";
    // The answers are taken in order: the first RunDialog call gets the path, and the second gets
    // a null QString, which the test form turns into Cancel and RunDialog must report as an empty
    // optional.
    form.answers.push_back(QString::fromStdU16String(path));
    form.answers.push_back(QString());
    QCOMPARE(form.RunDialog(static_cast<DialogId>(dialog), u"*.*"), std::optional<std::u16string>(path));
    QCOMPARE(form.RunDialog(static_cast<DialogId>(dialog), u"*.*"), std::optional<std::u16string>());
    QCOMPARE(form.dialogs.size(), size_t(2));
    // Taken only after both calls: the second one appends to the vector, which may move its
    // elements and leave an earlier reference dangling.
    const ShownDialog &shown = form.dialogs[0];
    QCOMPARE(shown.name, name);
    QCOMPARE(shown.fileName, QStringLiteral("*.*"));
    QCOMPARE(shown.fileMode, QFileDialog::AnyFile); // the file need not exist
    QCOMPARE(shown.acceptMode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Expected of the opening dialogs as well as the saving one, as no column makes a difference
    // here.
    QVERIFY(shown.options.testFlag(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(shown.nameFilters, QStringList({"All Files (*)"})); // Qt's "no filter"
    QCOMPARE(shown.title, QString());
    QCOMPARE(shown.defaultSuffix, QString());
  }

  void failureShowsTheErrorBox() {
    TestForm form;
    // RunCommand catches the failure and returns false. The first message has no full stop and the
    // box must add one; the second already ends in one, which must not be doubled.
    QVERIFY(!RunCommand(form, [] { throw IoFailure(106, "Invalid numeric input"); }));
    QVERIFY(!RunCommand(form, [] { throw Failure("no full stop after this."); }));
    QCOMPARE(form.boxes.size(), size_t(2));
    const ShownBox &box = form.boxes[0];
    QCOMPARE(box.text, QStringLiteral("Invalid numeric input."));
    QCOMPARE(box.title, QStringLiteral("Grid Interpolation"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(box.modal);
    QCOMPARE(form.boxes[1].text, QStringLiteral("no full stop after this."));
  }

  void errorBoxLeavesRoomForItsCaption_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("short") << "Invalid numeric input";
    // A one-letter message adds almost nothing to the box's width, so the room for the caption has
    // to come from somewhere other than the text.
    QTest::newRow("shortest") << "x";
  }
  void errorBoxLeavesRoomForItsCaption() {
    QFETCH(QString, message);
    MeasuringForm form;
    // The box is shown and measured inside this call, through ExecErrorBox, so boxWidth is set by
    // the time RunCommand returns.
    QVERIFY(!RunCommand(form, [&] { throw Failure(message.toStdString()); }));
    // A window manager's title bar holds the caption, in a bold font often larger than the window's own,
    // beside the window's icon and its minimise, maximise and close buttons.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    const int caption = QFontMetrics(titleFont).horizontalAdvance(QStringLiteral("Grid Interpolation"));
    // Allows 24 pixels each for the icon and the three buttons, 96 in all, on top of the caption's
    // own width.
    const int needed = caption + 4 * 24;
    QVERIFY2(
        form.boxWidth >= needed,
        qPrintable(QStringLiteral("box %1 px wide, caption needs %2 px").arg(form.boxWidth).arg(needed)));
  }

  void buttonClickRunsItsCommandThroughTheRunner() {
    // A grid file that does not exist: the command fails, and its failure reaches the box, not the caller.
    TestForm form;
    form.answers.push_back(QStringLiteral(TEST_DATA_DIR "/no such grid file.grd"));
    QTest::mouseClick(form.button(1), Qt::LeftButton);
    QCOMPARE(form.boxes.size(), size_t(1));
    // Only the closing full stop is checked, not the wording of the message.
    QVERIFY(form.boxes[0].text.endsWith('.'));
    QCOMPARE(form.boxes[0].icon, QMessageBox::Critical);
  }

  void outputToFileRefusesTheGridFileInUse() {
    // The grid file chosen again as the results file: the box names it, and the file and Label12 stay.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString grid = folder.filePath(QStringLiteral("grid.txt"));
    // The test works on a copy in a temporary folder, so the shared data file stays untouched even
    // if the form does overwrite its grid.
    QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/window_grid.txt"), grid));
    // Opens and reads the file again at each call, so the last comparison sees what is on disk
    // then. A file that can no longer be opened gives the marker text, which differs from the
    // grid's earlier contents.
    const auto bytes = [&grid] {
      QFile file(grid);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    };
    const QByteArray before = bytes();
    TestForm form;
    // The first click takes the first entry as the grid to load, and the click on Button3 takes
    // the same path as the results file.
    form.answers = {grid, grid};
    QTest::mouseClick(form.button(1), Qt::LeftButton);
    // The refusal depends on a grid being in use, so the test stops here if the copy did not load.
    QVERIFY(form.state().GridValid);
    QTest::mouseClick(form.button(3), Qt::LeftButton);
    QCOMPARE(form.boxes.size(), size_t(1));
    QCOMPARE(form.boxes[0].text, QStringLiteral("Output file is the grid file in use - ") + grid + u'.');
    QCOMPARE(form.label(LabelId::Label12)->text(), QStringLiteral("no file specified"));
    QCOMPARE(bytes(), before);
  }

  void leftPressOnBareAreaShowsNoDrop() {
    TestForm form;
    form.resize(1000, 700); // bare area beyond the picture
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The picture ends at x = 882 and y = 593, so (950, 650) lies beyond it both ways. (530, 40)
    // falls inside Label16, whose box starts at (520, 38).
    const QPoint bare(950, 650), onPicture(400, 500), onLabel(530, 40);
    QTest::mousePress(&form, Qt::LeftButton, {}, bare);
    // overrideCursor() returns null when no override is set, so this check must come before the
    // shape is read through the pointer.
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
    QTest::mouseRelease(&form, Qt::LeftButton, {}, bare);
    QVERIFY(!QGuiApplication::overrideCursor());
    for (QPoint covered : {onPicture, onLabel}) {
      QWidget *target = form.childAt(covered);
      QVERIFY(target);
      // The press goes to the topmost child at that point, in the child's own coordinates. Qt
      // passes a mouse event that a child ignores on to its parent, so the form may still receive
      // it and must not show the cursor then.
      QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&form, covered));
      QVERIFY(!QGuiApplication::overrideCursor());
      QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&form, covered));
    }
    // Only the left button brings up the forbidden cursor; a right press on the same bare spot
    // must leave the cursor alone.
    QTest::mousePress(&form, Qt::RightButton, {}, bare);
    QVERIFY(!QGuiApplication::overrideCursor());
    QTest::mouseRelease(&form, Qt::RightButton, {}, bare);
  }
};

// Supplies main(), which creates the application object and runs the slots. The include after it
// brings in the generated meta-object code, needed here because the Q_OBJECT class is defined in a
// source file rather than a header.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
