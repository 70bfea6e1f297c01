#pragma once

#include "provisioning/operation/registry_operation.h"

#include <QString>

// The program's message boxes. All are modal and centred on the screen.
namespace gui::message_boxes {

// No icon, the program's title as caption, one "OK" that Enter and Escape press. A note, when
// given, stands below the message (e.g. where the copy made before the operation is).
void showPlain(const QString& message, const QString& note = {});

// Question icon, caption "Confirm", one "Yes" (Y, Alt+Y and Enter press it; Escape does
// nothing). Returns false when the box was dismissed with its close box instead.
bool confirm(const QString& message);

// Question icon, the program's title as caption, "&Igen" and "&Nem", and with offerAccountOnly
// "Csak a &fiók beállítása" between them; "Nem" is the default and the escape button, so Enter,
// Escape and the close box keep the data.
provisioning::DataLossAnswer askBeforeDataLoss(const QString& question, bool offerAccountOnly = false);

// Where a copy asked for goes, as the user answered.
enum class CopyPlace { copyFolder, otherFolder, none };

// Question icon, the program's title as caption, "&Ide" (the copy folder, the default),
// "&Másik mappa…" and "Mégse", the escape button, which the close box presses too.
CopyPlace askWhereToCopy(const QString& question);

// Warning icon, the program's title as caption, one "OK" that Enter and Escape press; for what
// keeps an operation from starting or stopped it. A note, when given, stands below the message.
void showWarning(const QString& message, const QString& note = {});

// Error icon, the program's title as caption, the text ended by the full-stop rule, one "OK";
// a note, when given, below it.
void showError(const QString& failureText, const QString& note = {});

// The full-stop rule: a full stop is appended when the last character's code is above '.'.
QString withFullStop(const QString& text);

} // namespace gui::message_boxes
