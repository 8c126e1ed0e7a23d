// SPDX-License-Identifier: MIT
// The window drives the real commands: Select grid through its dialog, the position fields key by key into
// the live value in Label15, and a failing keystroke into the error box.
#include "window/test_form.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <bit>

namespace {

const QString kGrid = QStringLiteral(TEST_DATA_DIR "/window_grid.txt"); // 10..11 N, 120..121 E, one cell

// Types text into a field key by key; each keystroke runs the field's change handler.
void Type(TestForm &form, EditId field, const QString &text) {
  QTest::keyClicks(form.edit(field), text);
}

// Clicks "Select grid" and answers the dialog with the fixture; the grid must load without an error box.
#define LOAD_GRID(form)                                                                                      \
  do {                                                                                                       \
    (form).answers.push_back(kGrid);                                                                         \
    QTest::mouseClick((form).button(1), Qt::LeftButton);                                                     \
    QCOMPARE((form).boxes.size(), size_t(0));                                                                \
    QVERIFY((form).state().GridValid);                                                                       \
  } while (false)

// Loads the grid and types 10 into Edit1: the latitude must parse, or the field is not wired to its handler.
#define REQUIRE_COMMANDS(form)                                                                               \
  do {                                                                                                       \
    LOAD_GRID(form);                                                                                         \
    Type((form), EditId::Edit1, QStringLiteral("10"));                                                       \
    QVERIFY2((form).state().LatitudeValid, "typing into Edit1 left the latitude unset");                     \
  } while (false)

} // namespace

class EntryWiringTest : public QObject {
  Q_OBJECT

private slots:
  void selectGridAsksWithAllFilesAndLoads() {
    TestForm form;
    LOAD_GRID(form);
    QCOMPARE(form.dialogs.size(), size_t(1));
    QCOMPARE(form.dialogs[0].name, QStringLiteral("OpenDialog1"));
    QCOMPARE(form.dialogs[0].fileName, QStringLiteral("*.*"));
    QVERIFY(form.state().GridValid);
    QCOMPARE(form.label(LabelId::Label7)->text(), kGrid);
    QCOMPARE(form.label(LabelId::Label7)->pos(), QPoint(184, 80));
  }

  void typingShowsTheLiveValue() {
    TestForm form;
    REQUIRE_COMMANDS(form); // types 10 into Edit1
    Type(form, EditId::Edit3, "30");
    QCOMPARE(form.label(LabelId::Label15)->text(), QString(18, ' ')); // no longitude yet
    Type(form, EditId::Edit2, "120");
    Type(form, EditId::Edit4, "30");
    QCOMPARE(form.label(LabelId::Label15)->text(), QStringLiteral("     2.500"));
    Type(form, EditId::Edit6, "x"); // unparsable: the display freezes
    QCOMPARE(form.label(LabelId::Label15)->text(), QStringLiteral("     2.500"));
    QTest::keyClick(form.edit(EditId::Edit6), Qt::Key_Backspace); // empty counts as 0: alive again
    QCOMPARE(form.label(LabelId::Label15)->text(), QStringLiteral("     2.500"));
    Type(form, EditId::Edit1, "0"); // latitude 100.5: off the grid
    QCOMPARE(form.label(LabelId::Label15)->text(), QStringLiteral("point outside grid"));
    QCOMPARE(form.boxes.size(), size_t(0));
  }

  // Each field alone, typed into a fresh window: only its own component and its own coordinate move.
  void eachFieldMovesItsOwnComponent_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("component"); // index into latDeg, latMin, latSec, lonDeg, lonMin, lonSec
    QTest::addColumn<bool>("latitude");
    QTest::newRow("Edit1") << 1 << 0 << true;
    QTest::newRow("Edit2") << 2 << 3 << false;
    QTest::newRow("Edit3") << 3 << 1 << true;
    QTest::newRow("Edit4") << 4 << 4 << false;
    QTest::newRow("Edit5") << 5 << 2 << true;
    QTest::newRow("Edit6") << 6 << 5 << false;
  }
  void eachFieldMovesItsOwnComponent() {
    QFETCH(int, field);
    QFETCH(int, component);
    QFETCH(bool, latitude);
    TestForm form;
    Type(form, static_cast<EditId>(field), "36");
    const AppState &state = form.state();
    const double components[] = {state.latDeg, state.latMin, state.latSec,
                                 state.lonDeg, state.lonMin, state.lonSec};
    for (int k = 0; k < 6; ++k)
      QCOMPARE(std::bit_cast<quint64>(components[k]), std::bit_cast<quint64>(k == component ? 36.0 : 0.0));
    QCOMPARE(state.LatitudeValid, latitude);
    QCOMPARE(state.LongitudeValid, !latitude);
    QVERIFY((latitude ? state.latitude : state.longitude) > 0);
    QCOMPARE(std::bit_cast<quint64>(latitude ? state.longitude : state.latitude),
             std::bit_cast<quint64>(0.0));
  }

  void overflowingKeystrokeShowsTheErrorBox() {
    TestForm form;
    REQUIRE_COMMANDS(form); // types 10 into Edit1
    Type(form, EditId::Edit2, "120");
    Type(form, EditId::Edit5, "1e40");
    const QString shown = form.label(LabelId::Label15)->text();
    Type(form, EditId::Edit5, "0"); // 1e400 seconds: beyond the 64-bit range
    QCOMPARE(form.boxes.size(), size_t(1));
    QCOMPARE(form.boxes[0].text, QStringLiteral("Floating point overflow."));
    QCOMPARE(form.boxes[0].title, QStringLiteral("Grid Interpolation"));
    QCOMPARE(form.label(LabelId::Label15)->text(), shown);
    QCOMPARE(form.edit(EditId::Edit5)->text(), QStringLiteral("1e400")); // the window goes on
  }
};

QTEST_MAIN(EntryWiringTest)
#include "entry_wiring_test.moc"
