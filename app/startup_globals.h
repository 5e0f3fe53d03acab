#pragma once
// The process-wide globals that the application itself owns, and the one function that builds
// them at start, before the application object and its main window exist.
//
// The other globals of the start-up table live with the code that reads them and need no
// ordered construction: the read-only tables (CodePageTable, EdgeUserAgent, TextHeightSample,
// the pinyin syllables) are constants; SavedMainWindowTitle, RenderedIconCache (IconSetCache),
// the text-measuring caches, AppSettings, the URL redirect object, HtmlCommentRegExp,
// AppTimeMeasurement and the brand values are plain objects that start empty and are only filled
// in place later. What their construction did beyond that (COM apartments, the tick of the
// stopwatch) has no meaning or no reader here. The three static clocks seed the C random
// generator; that seeding is done here, in their place.

#include "dialogs/app_help_text.h"
#include "framework/core/containers.h"
#include "framework/core/text.h"

// The application's name: empty until StartApplication sets it ("澄枫·软件匣舟", or the brand's
// form in a branded build). Built by BuildStartupGlobals.
extern CWString& AppName;
// AppHelpText (dialogs/app_help_text.h) and AppInputBox (dialogs/input_box.h) live with the input
// box that reads them; BuildStartupGlobals constructs them in their place: AppName, AppInputBox,
// AppHelpText.

// Builds the globals above in their order, registers their destruction (reverse order at
// process end) and seeds the random generator three times as the static clocks did. Runs once;
// later calls do nothing. Main thread, before any other thread exists.
void BuildStartupGlobals();
// The names of the globals BuildStartupGlobals built, in construction order (empty before).
const WenBenShuZuLei& StartupGlobalsBuilt();
