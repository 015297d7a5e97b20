#include "shell/quick_help.h"

#include "engine/functions.h"
#include "shell/ui_texts.h"
#include "sumlet/app_info.h"

namespace sumlet {
namespace {

// The lines in Japanese are translated when written; the others read alike in every language.
const char* const kQuickHelp[] = {
    QT_TRANSLATE_NOOP("sumlet::TForm1", "[演算子] (上から優先順位の高いもの)"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " ** 累乗"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " /  除算"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " *  乗算"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " %  剰余"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " -  減算"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " +  加算"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " << 左シフト"),
    QT_TRANSLATE_NOOP("sumlet::TForm1", " >> 右シフト"),
    " &  AND",
    " |  OR",
    " ^  XOR",
    "",
    QT_TRANSLATE_NOOP("sumlet::TForm1", "[関数]"),
};

}  // namespace

std::vector<std::string> QuickHelpLines() {
  std::vector<std::string> lines{std::string("<<SUMLET ver ") + kVersionMajorMinor + ">>"};
  for (const char* line : kQuickHelp) lines.push_back(WindowTr(line).toStdString());
  // The function lines come from the engine's table of functions.
  for (const std::string& line : QuickHelpFunctionLines()) lines.push_back(line);
  return lines;
}

}  // namespace sumlet
