#include "gui/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QtDebug>

namespace gui {

HungarianQtTexts::HungarianQtTexts()
{
    // qtbase_hu.qm itself, not the catalogue qt_hu.qm, which would also ask for modules the
    // program does not use.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    loaded_ = translator_.load(QStringLiteral("qtbase_hu"), folder)
              && QCoreApplication::installTranslator(&translator_);
    if (!loaded_)
        qWarning("Qt's Hungarian texts (qtbase_hu.qm) are not in %s", qUtf8Printable(folder));
}

} // namespace gui
