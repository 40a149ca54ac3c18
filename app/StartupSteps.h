#pragma once

#include "appcore/Dialogs.h"

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace quill {

// The product's home page, opened now and then at start-up.
inline const QUrl kHomePage{QStringLiteral("https://quillmere.example.com/")};

// The optional skin "x/o.cjs" beside the program, a Qt style sheet. When the file is
// there the window and its frames, option buttons, check boxes and labels take the
// button-face colour and the sheet is applied; otherwise nothing changes.
// Returns whether the skin file was found.
bool ApplySkin(QWidget& window, const QString& programFolder);

// A whole number from 1 to 100 with equal chances, from a generator seeded by the time of day.
int drawOneToHundred();

// Opens the home page when the draw gives 7: about one start in a hundred.
void OpenHomePageByChance(Dialogs& dialogs, const std::function<int()>& draw);

} // namespace quill
