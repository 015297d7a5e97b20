#pragma once

#include "base/errors.h"

namespace sumlet {

// Raised by the engine with a Japanese or English text chosen by its Language.
SUMLET_DECLARE_EXCEPTION(EMissMatchingBracket)
SUMLET_DECLARE_EXCEPTION(ESyntaxError)
SUMLET_DECLARE_EXCEPTION(EInvalidInterval)
SUMLET_DECLARE_EXCEPTION(ETooLongExpression)

}  // namespace sumlet
