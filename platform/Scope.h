// Small guards that undo a change when a scope ends, by return or by throw.
//   ScopedFlag: sets a flag for the scope and puts its old value back, so a
//     nested use or an exception never leaves it stuck.
//   ScopedCount: counts one more for the scope (nesting runs that may
//     overlap, such as open interruptions).
#pragma once

namespace qn {

class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag, bool value = true) : flag_(flag), old_(flag) { flag_ = value; }
  ~ScopedFlag() { flag_ = old_; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
  bool old_;
};

class ScopedCount {
 public:
  explicit ScopedCount(int& count) : count_(count) { ++count_; }
  ~ScopedCount() { --count_; }
  ScopedCount(const ScopedCount&) = delete;
  ScopedCount& operator=(const ScopedCount&) = delete;

 private:
  int& count_;
};

}  // namespace qn
