/*
 * Picks the constant text for a write answer code; the result is never null and needs no freeing,
 * as it points to static storage.
 */
#include "k1/answer_texts.h"

#include "k1/sysex.h"

namespace vorquill {

const char* answerTextOf(int replyCode) {
  switch (replyCode) {
    case 0: return answerText::kNotResponding;
    case sysex::kWriteComplete: return answerText::kSent;
    case sysex::kWriteError: return answerText::kWriteError;
    case sysex::kWriteProtected: return answerText::kMemoryProtect;
    case sysex::kNoCard: return answerText::kNoCard;
    default: return "";
  }
}

}  // namespace vorquill
