#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace vorquill::tool {

// One line for the user. Notes tell what was skipped on purpose, warnings
// what works but may surprise, problems what was left out or is wrong.
struct Notice {
  enum class Kind { note, warning, problem };
  Kind kind;
  std::string text;
  std::string file = "";  // the file it is about, when one is
};

// The notices about one file. All are counted, the first few are kept and
// the rest make one line at the end, so that no file can flood the output
// or the memory, whatever it holds.
class NoticeList {
 public:
  static constexpr int kKept = 10;

  void add(Notice::Kind kind, std::string text) {
    addWith(kind, [&] { return std::move(text); });
  }
  // The text is made only for a notice that is kept.
  template <class MakeText>
  void addWith(Notice::Kind kind, MakeText makeText) {
    ++counts_[index(kind)];
    if (kept_ < kKept) {
      ++kept_;
      lines_.push_back({kind, makeText()});
    } else {
      ++hidden_[index(kind)];
    }
  }
  // Kept whatever came before: a file's one summary of a kind.
  void addSummary(Notice::Kind kind, std::string text) {
    ++counts_[index(kind)];
    lines_.push_back({kind, std::move(text)});
  }

  int count(Notice::Kind kind) const { return counts_[index(kind)]; }
  bool empty() const { return lines_.empty(); }
  // The kept notices in their order, then a line that counts the others.
  std::vector<Notice> lines() const;

 private:
  static int index(Notice::Kind kind) { return static_cast<int>(kind); }

  std::vector<Notice> lines_;
  int kept_ = 0;
  std::array<int, 3> counts_{};
  std::array<int, 3> hidden_{};
};

inline std::vector<Notice> NoticeList::lines() const {
  std::vector<Notice> all = lines_;
  static const char* const kNames[] = {"note", "warning", "problem"};
  std::vector<std::string> parts;
  int total = 0;
  Notice::Kind worst = Notice::Kind::note;
  for (int k = 2; k >= 0; --k) {
    if (hidden_[k] == 0) continue;
    if (parts.empty()) worst = static_cast<Notice::Kind>(k);
    parts.push_back(std::to_string(hidden_[k]) + " " + kNames[k] + (hidden_[k] == 1 ? "" : "s"));
    total += hidden_[k];
  }
  if (parts.size() == 1) {
    all.push_back({worst, parts[0].insert(parts[0].find(' '), " more") + " like the above not shown"});
  } else if (!parts.empty()) {
    std::string list;
    for (const std::string& part : parts) list += (list.empty() ? "" : ", ") + part;
    all.push_back({worst, std::to_string(total) + " more like the above not shown: " + list});
  }
  return all;
}

}  // namespace vorquill::tool
