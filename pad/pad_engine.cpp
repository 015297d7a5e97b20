#include "pad/pad_engine.h"

#include <string>

#include "engine/engine_texts.h"

namespace sumlet {

void SetUpPadEngine(TMathsParser& engine, int language) {
  for (int i = 1; i <= TMathsParser::kVariables; ++i) {
    engine.SetVariableName(i, std::string(kPadVariableNames[i - 1]));
    engine.SetVariable(i, 0);
  }
  engine.SetLanguage(language);
}

void UsePadLanguage(TMathsParser& engine, int language) {
  texts::SetProgramLanguage(language);
  engine.SetLanguage(language);
}

}  // namespace sumlet
