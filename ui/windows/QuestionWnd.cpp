/*
 * The relay's only behaviour: a show request becomes a posted message, never a window.
 */
#include "ui/windows/QuestionWnd.h"

#include "app/runmode/CommandParser.h"
#include "base/WindowMessages.h"

void CQuestionWnd::ShowWnd() {
    if (CCommandParser::Instance()->IsSilent()) ::PostMessageW(mainWnd_, WM_UNINST_RESULT, 3, 1);
}
