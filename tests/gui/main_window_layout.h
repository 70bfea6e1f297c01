#pragma once

namespace gui {
class MainWindow;
}

// Checks the main window as it first shows: caption, size, fonts, the controls' texts and
// places, and the tab order. Reports with Qt Test's macros; the caller checks
// QTest::currentTestFailed().
void verifyMainWindowLayout(gui::MainWindow& form);
