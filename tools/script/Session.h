// One played session: a host holding a QNDocManager on the headless
// platform, and a scripted user acting on the window through the controls'
// user actions. Everything the host sees, and everything the platform shows,
// is written to the output as it happens.
//
// Session.cpp runs the commands, the modal runs, the events and the
// platform's records; HostCommands.cpp, UserCommands.cpp and Dumps.cpp hold
// one kind of command each.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "component/QNDocManager.h"
#include "platform/ErrorService.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tools/script/Output.h"
#include "tools/script/Scenario.h"

namespace qn {
class frmDocManager;
class frmDocNew;
namespace controls {
class Form;
}
}  // namespace qn

namespace qn::script {

class Session {
 public:
  explicit Session(Output& out);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Plays the scenario once. The text of each top-level load goes to the
  // component itself, not a copy (a long message is held once), and is
  // gone from the scenario afterwards.
  void Run(Scenario& scenario);

 private:
  class Sink;
  class Recorder;

  // Session.cpp
  // spare, when given, is cmd's first word, which the command may take.
  void RunCommand(const Command& cmd, std::string* spare = nullptr);
  void OnModal(controls::Form& form);
  void RunBlock(const std::vector<Command>& block, const std::shared_ptr<frmDocManager>& window);
  void PlayNewDocument(frmDocNew& dialog);
  void OnEvent(DocManagerEvent id, Variant* argument);
  void OnRecord(const headless::Record& record);
  void Refused(const std::string& what, const std::string& why);
  void Failed(const std::string& what, const std::exception& e);

  // HostCommands.cpp
  void RunHost(const Command& cmd, std::string* spare = nullptr);
  void RunDisplay(const Command& cmd);

  // UserCommands.cpp
  void RunUser(const Command& cmd, frmDocManager* window);

  // Dumps.cpp
  void RunDump(const Command& cmd);

  Output& out_;
  std::shared_ptr<headless::HeadlessPlatform> platform_;
  headless::HeadlessPlatform::Installation installation_;
  std::unique_ptr<ScopedErrorService> errors_;
  std::unique_ptr<QNDocManager> manager_;
  std::shared_ptr<Sink> sink_;

  std::map<DocManagerEvent, std::vector<Command>> reactions_;
  // The user commands of the display under way, taken by the browser's
  // modal run (nullptr: a display with none, such as one in a reaction).
  const std::vector<Command>* pending_block_ = nullptr;
  // Queued answers as written, alongside the platform's own queues, so a
  // refused one can be named.
  std::deque<std::string> answer_texts_;
  std::deque<std::string> menu_texts_;
  std::deque<std::vector<NewDocStep>> newdocs_;  // by value: a reaction's copy may be gone
  // The time of the user's last typing in a list, for its type-ahead pause.
  std::chrono::milliseconds typed_at_{};
};

}  // namespace qn::script
