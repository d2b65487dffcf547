/*
 * Puts together the sentences that tell a user what was skipped in a file and why. For a whole
 * message, whatItIs picks the words by the header's kind, with otherKawai and otherMaker filling
 * in machine and maker, and skippedMessageNote sets the offset and first bytes before them. Stray
 * bytes get a single summary from their counts. The functions keep no state and take the header as
 * already identified from the same message.
 */
#include "librarian/import/skipped_notes.h"

#include <algorithm>

#include "librarian/base/byte_rules.h"
#include "midi/midi_status.h"

namespace vorquill::tool {
namespace {

using sysex::Kind;

constexpr std::size_t kBytesShown = 4;
constexpr int kFirstSharedId = 0x7D;  // non-commercial and universal ids, no makers

unsigned char byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

std::string hexDigits(int value) { return hexByte(static_cast<unsigned char>(value)).substr(2); }

// "F0 40 00 61 ...": how a notice shows a message it skips.
std::string opening(std::string_view message) {
  std::string shown;
  // Four bytes or fewer are shown whole; the dots appear only when something is left off.
  for (std::size_t k = 0; k < std::min(message.size(), kBytesShown); ++k) {
    shown += (k ? " " : "") + hexDigits(byteAt(message, k));
  }
  return shown + (message.size() > kBytesShown ? " ..." : "");
}

std::string otherKawai(const sysex::Header& header, std::string_view message) {
  // May be null for a machine without a known name; the note then gives the number alone.
  const char* machine = sysex::kawaiMachineName(header.machine);
  if (header.machine < 0 || header.machine == sysex::kK1Machine) {
    return "a Kawai message in a form the K1 does not use";
  }
  const int function = byteAt(message, sysex::kFunctionOffset);
  const bool dump = function == sysex::kOneDump || function == sysex::kBlockDump;
  return std::string("a Kawai ") + (machine ? std::string(machine) + " " : "") + (dump ? "dump" : "message") +
         " (machine " + hexDigits(header.machine) + "), not a K1 dump";
}

std::string otherMaker(const sysex::Header& header, std::string_view message) {
  if (header.maker == 0) {  // a three-byte id follows the 00
    // Three bytes stay under the limit of opening(), so no dots follow: F0 00 20 29 ... reads
    // "maker 00 20 29".
    return "a message of maker " + opening(message.substr(1, 3)) + ", not a K1 dump";
  }
  const char* maker = sysex::makerName(header.maker);
  if (maker == nullptr) return "a message of maker " + hexDigits(header.maker) + ", not a K1 dump";
  // U is left out on purpose of grammar: a name such as "Universal" takes "a".
  const bool vowel = std::string_view("AEIO").find(maker[0]) != std::string_view::npos;
  const bool noMaker = header.maker >= kFirstSharedId;
  return std::string(vowel ? "an " : "a ") + maker + " message (" + (noMaker ? "id " : "maker ") +
         hexDigits(header.maker) + "), not a K1 dump";
}

// What a whole message that holds nothing taken is, for its note.
std::string whatItIs(const sysex::Header& header, std::string_view message, const char* ofTheK1) {
  // In F0 F7 the end byte stands where the maker would, so this is asked before the kind is looked
  // at.
  if (header.maker == midi::kSysexEnd) return "an empty message";
  switch (header.kind) {
    case Kind::otherKawai: return otherKawai(header, message);
    case Kind::otherMaker: return otherMaker(header, message);
    case Kind::otherK1: return std::string("a ") + sysex::kindName(header.kind);
    case Kind::unknown:
    case Kind::notSysex: return "too short for any K1 message";
    default: break;
  }
  return std::string("a K1 ") + sysex::kindName(header.kind) + ofTheK1;
}

std::string byteCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace

std::string skippedMessageNote(std::size_t offset, const sysex::Header& header, std::string_view message,
                               const char* ofTheK1) {
  return "skipped the message at offset " + std::to_string(offset) + " (" + opening(message) +
         "): " + whatItIs(header, message, ofTheK1);
}

std::string skippedBytesNote(std::size_t skipped, std::size_t total, std::size_t firstAt) {
  // Comes before the comparison with `total`, so that a file of 0 bytes gives no note either.
  if (skipped == 0) return "";
  if (skipped == total) {
    return "holds no SysEx message: " +
           (skipped == 1 ? std::string("its one byte was") : "all its " + byteCount(skipped) + " were") + " skipped";
  }
  return "skipped " + byteCount(skipped) +
         " outside whole messages (stray bytes, realtime bytes, unfinished messages), the first at offset " +
         std::to_string(firstAt);
}

}  // namespace vorquill::tool
