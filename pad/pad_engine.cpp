/*
 * Names and zeroes the engine's variables, which count from 1 while the name array counts from 0.
 */
#include "pad/pad_engine.h"

#include <string>

namespace sumlet {

void SetUpPadEngine(TMathsParser& engine, int language) {
  for (int i = 1; i <= TMathsParser::kVariables; ++i) {
    engine.SetVariableName(i, std::string(kPadVariableNames[i - 1]));
    engine.SetVariable(i, 0);
  }
  engine.SetLanguage(language);
}

}  // namespace sumlet
