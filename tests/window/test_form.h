// SPDX-License-Identifier: MIT
// Form1 for window tests: dialogs answer from a script and error boxes are recorded instead of shown, so no
// test ever waits for a click. What the hooks receive is the fully prepared dialog and box.
#pragma once

#include "app/mainwindow.h"

#include <QFileDialog>
#include <QMessageBox>

#include <deque>
#include <optional>
#include <vector>

struct ShownBox {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  bool modal;
};

struct ShownDialog {
  QString name;
  QString fileName;
  QFileDialog::FileMode fileMode;
  QFileDialog::AcceptMode acceptMode;
  QFileDialog::Options options;
  QStringList nameFilters;
  QString title;
  QString defaultSuffix;
};

class TestForm : public TForm1 {
public:
  using TForm1::TForm1;

  std::deque<QString> answers; // each dialog takes the next; a null QString (or none left) means Cancel
  std::vector<ShownDialog> dialogs;
  std::vector<ShownBox> boxes;

protected:
  std::optional<QString> ExecDialog(QFileDialog &dialog, const QString &fileName) override {
    dialogs.push_back({dialog.objectName(), fileName, dialog.fileMode(), dialog.acceptMode(),
                       dialog.options(), dialog.nameFilters(), dialog.windowTitle(), dialog.defaultSuffix()});
    if (answers.empty())
      return std::nullopt;
    const QString answer = answers.front();
    answers.pop_front();
    if (answer.isNull())
      return std::nullopt;
    return answer;
  }
  void ExecErrorBox(QMessageBox &box) override {
    boxes.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                     box.windowModality() == Qt::ApplicationModal});
  }
};
