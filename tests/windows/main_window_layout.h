#pragma once

class TForm1;

// Checks the main window as it first shows: caption, size, fonts, the controls' texts and
// places, and the tab order. Reports with Qt Test's macros; the caller checks
// QTest::currentTestFailed().
void verifyMainWindowLayout(TForm1& form);
