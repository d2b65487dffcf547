#pragma once

#include <string>
#include <vector>

#include "k1/memory_image.h"
#include "k1/memory_transfer.h"
#include "k1/sysex.h"

namespace vorquill::tool {

// What to check when a K1 does not answer: the cable and the setting.
extern const char* const kWhatToCheck;
// What to check after a problem with `memory` (internal or card): the
// interface, the K1's connection, its protect setting for that memory, the
// card; "" after a problem that has no such advice (a write error).
std::string whatToCheck(Problem problem, int memory = sysex::kInternal);

// The text for why a run with the K1 stopped, in the program's words where
// it has them ("K1 memory protect on").
std::string problemText(Problem problem);
// "MIDI interface not responding while looking for the K1".
std::string interfaceSilentWhileLooking();
// Why a read stopped, with what was wrong with its last answer (`detail`,
// "" for nothing more): "the K1's answer broke off; the block stopped
// coming", or the detail alone where it names the problem more exactly
// ("the checksum of record 5 (IA5) does not match").
std::string readProblemText(Problem problem, const std::string& detail);

// Whether the K1 said no (write error, memory protect, no card), so that
// what was sent is known not to be written.
bool isRefusal(Problem problem);

// "3", "3 and 9", "1, 3 and 9".
std::string channelList(const std::vector<int>& channels);
// Why nothing was done on channel `given`, where no K1 answered, when K1s
// answered on `answered` (not empty): "no K1 answered on channel 5; a K1
// answered on channel 3: use --channel 3".
std::string wrongChannel(int given, const std::vector<int>& answered);

// Why a read of banks stopped, naming the bank: "could not read the
// singles IA1-ID8: K1 not responding; check ...".
std::string readFailure(const BankRead& read, const std::vector<Bank>& banks);
// What a K1 that answered on its channel, but not for its card, is asked:
// "is there a card in the K1? ...".
extern const char* const kCardQuestion;

// Why what dumps write could not be read, the failed one in `memory`: "K1
// not responding; check ...", with what was wrong with the last answer.
// When the K1 has answered on the channel (`k1Answered`), no answer for the
// card asks whether there is a card instead.
std::string imageReadProblem(const ImageRead& read, int memory = sysex::kInternal, bool k1Answered = false);
// The banks a read that stopped did not get, from the one that failed on:
// "singles EA1-ED8, singles eA1-eD8 and multis of the card".
std::string banksNotRead(const BankRead& read, const std::vector<Bank>& banks);
// The lines of a read of banks that stopped after some came whole, which
// were used all the same: why it stopped, then `notDone` ("not compared")
// and the banks it lacks.
std::string partialReadReport(const BankRead& read, const std::vector<Bank>& banks, const std::string& notDone);

}  // namespace vorquill::tool
