#pragma once

#include <QTranslator>

namespace gui {

// Qt's own texts in Hungarian whatever the system's locale: the file dialog's labels and
// buttons, a text field's context menu. Loads qtbase_hu.qm from Qt's translations folder
// (QLibraryInfo's TranslationsPath: on Debian the one of qt6-translations-l10n, on Windows the
// "translations" folder beside the exe, where Qt looks when its DLLs are there too) and keeps it
// installed in the application while it lives. Without the file Qt's texts stay English.
class HungarianQtTexts {
public:
    HungarianQtTexts();
    HungarianQtTexts(const HungarianQtTexts&) = delete;
    HungarianQtTexts& operator=(const HungarianQtTexts&) = delete;

    bool loaded() const { return loaded_; }

private:
    QTranslator translator_;  // uninstalls itself when destroyed
    bool loaded_ = false;
};

} // namespace gui
